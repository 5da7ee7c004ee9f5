/*
 * Draws a person's face as a round photo if its pixels have arrived, and otherwise as a coloured
 * disc with a letter. Lists get an index into a shared set of row bitmaps, while pages get a
 * bitmap of the size they ask for. Both ways request the photo from the cache and return at once
 * with what can be drawn now. A later delivery is stored by arrived(), and `changed` fires shortly
 * after, so that users can ask again and receive the photo.
 */
#include "ui/pictures/avatars.h"

#include <wx/app.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "format/bubble.h"
#include "kit/platform_helpers.h"
#include "kit/wx_time.h"

namespace talvoro::ui {
namespace {

// Both colours are packed as 0xRRGGBB.
struct Pair {
  std::uint32_t background;
  std::uint32_t foreground;
};

// Per appearance (light, dark), eight background and foreground pairs.
constexpr Pair kTints[2][8] = {
    {{0xdcfce7, 0x166534}, {0xd1fae5, 0x065f46}, {0xccfbf1, 0x115e59}, {0xcffafe, 0x155e75},
     {0xe0f2fe, 0x075985}, {0xdbeafe, 0x1e40af}, {0xe0e7ff, 0x3730a3}, {0xede9fe, 0x5b21b6}},
    {{0x14532d, 0xdcfce7}, {0x064e3b, 0xd1fae5}, {0x134e4a, 0xccfbf1}, {0x164e63, 0xcffafe},
     {0x0c4a6e, 0xe0f2fe}, {0x1e3a8a, 0xdbeafe}, {0x312e81, 0xe0e7ff}, {0x4c1d95, 0xede9fe}},
};
// For a face without a letter: light appearance first, dark second, as in the table above.
constexpr Pair kNobody[2] = {{0xe2e8f0, 0x475569}, {0x334155, 0xcbd5e1}};

struct Letter {
  wxString text;
  std::uint32_t background = 0;
  std::uint32_t foreground = 0;
};

// Red is the highest byte: 0xdcfce7 becomes 220, 252, 231. rgbOf() is the reverse and drops any
// transparency.
wxColour colourOf(std::uint32_t rgb) { return wxColour((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

std::uint32_t rgbOf(wxColour const& c) {
  return (static_cast<std::uint32_t>(c.Red()) << 16) | (static_cast<std::uint32_t>(c.Green()) << 8) | c.Blue();
}

// A face without an id gets no letter even if it has a name, and so takes the neutral colours. The
// appearance is read on each call, so a switch to dark gives new colours the next time.
Letter letterOf(Face const& face) {
  Letter letter;
  if (!face.id.empty()) letter.text = letterFor(face.name, face.handle);
  auto const colours = letterColours(face.id, !letter.text.empty(), wxSystemSettings::GetAppearance().IsDark(),
                                     kit::highContrast());
  letter.background = colours.background;
  letter.foreground = colours.foreground;
  return letter;
}

wxBitmap scaledBitmap(wxImage const& image, double scale) { return wxBitmap(image, -1, scale); }

}  // namespace

// High contrast comes first and ignores the person: everybody gets the system's window and text
// colours.
LetterColours letterColours(std::string const& id, bool hasLetter, bool dark, bool highContrast) {
  if (highContrast) {
    return {rgbOf(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)),
            rgbOf(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT))};
  }
  int const row = dark ? 1 : 0;
  if (!hasLetter) return {kNobody[row].background, kNobody[row].foreground};
  // The clamp keeps the column inside the eight pairs, whatever number comes back.
  int const tint = std::clamp(format::avatarTint(id), 0, 7);
  return {kTints[row][tint].background, kTints[row][tint].foreground};
}

// Without an Avatars object the result is -1, meaning no image.
int faceImage(Avatars* avatars, Face const& face) { return avatars ? avatars->rowImage(face) : -1; }

int blankImage(Avatars* avatars) { return avatars ? avatars->blankRow() : -1; }

wxString letterFor(std::optional<std::string> const& name, std::string_view handle) {
  return wxString::FromUTF8(format::avatarInitial(name, handle)).Upper();
}

wxImage drawLetter(wxString const& text, std::uint32_t background, std::uint32_t foreground, int side) {
  wxImage image(side, side, true);
  image.InitAlpha();
  // InitAlpha() starts out opaque, so the alpha is cleared to keep the corners around the disc
  // transparent.
  std::memset(image.GetAlpha(), 0, static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
  if (!gc) return image;
  gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
  gc->SetPen(*wxTRANSPARENT_PEN);
  gc->SetBrush(wxBrush(colourOf(background)));
  gc->DrawEllipse(0, 0, side, side);
  if (!text.empty()) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // The letter is 0.45 of the side, so 18 pixels for a side of 40. The minimum of 1 matters for
    // tiny sides, where rounding would give 0.
    font.SetPixelSize(wxSize(0, std::max(1, static_cast<int>(std::lround(side * 0.45)))));
    font.SetNumericWeight(500);
    gc->SetFont(font, colourOf(foreground));
    double width = 0;
    double height = 0;
    gc->GetTextExtent(text, &width, &height);
    gc->DrawText(text, (side - width) * 0.5, (side - height) * 0.5);
  }
  gc.reset();  // writes the drawing into the image
  return image;
}

wxImage roundPhoto(wxImage const& image, int side) {
  wxImage round = image.Scale(side, side, wxIMAGE_QUALITY_HIGH);
  if (!round.HasAlpha()) round.InitAlpha();
  unsigned char* alpha = round.GetAlpha();
  double const r = side * 0.5;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      double const d = std::hypot(x + 0.5 - r, y + 0.5 - r);
      // Fades the rim over about one pixel, measured from the pixel's centre. With a side of 40, r
      // is 20: a distance of 19.5 or less gives 1, 20 gives a half, and 20.5 or more gives 0.
      // Multiplying by the existing alpha keeps the photo's own transparency.
      double const cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
      unsigned char& a = alpha[static_cast<std::size_t>(y) * side + x];
      a = static_cast<unsigned char>(std::lround(a * cover));
    }
  }
  return round;
}

std::filesystem::path defaultPhotoFolder() {
  wxString const cache = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Cache);
  // Falls back to a fixed name when there is no application object.
  wxString const app = wxTheApp ? wxTheApp->GetAppName() : wxString("talvoro");
  return std::filesystem::path(cache.utf8_string()) / app.utf8_string() / "photos";
}

Avatars::Avatars(std::string imagesUrl_, Settings settings)
    : imagesUrl(std::move(imagesUrl_)), bitmaps(rowSize, rowSize, false, 1),
      changeTimer(settings.time != nullptr ? *settings.time : kit::toolkitTime(), [this] { changed.emit(); }) {
  PhotoCache::Options options;
  options.imagesUrl = imagesUrl;
  options.folder = settings.folder.empty() ? defaultPhotoFolder() : settings.folder;
  options.client = settings.client;
  options.timeout = settings.timeout;
  options.side = photoSize;
  // Deliveries queue on this object's own events: they go with it.
  options.poster = [this](Executor::Task task) { CallAfter(std::move(task)); };
  cache = std::make_unique<PhotoCache>(std::move(options),
                                       [this](std::string const& address, Pixels pixels) {
                                         arrived(address, std::move(pixels));
                                       });
}

// The cache goes first, while the other members still exist, because its deliveries call back into
// this object.
Avatars::~Avatars() { cache.reset(); }

void Avatars::request(std::string const& address) { cache->request(address); }

// Builds a key for what draw() would paint now, so both must choose between photo and letter by
// the same test. People with equal letter and colours share a key. Once a photo arrives, the key
// changes and the old letter image is no longer picked for that face.
std::string Avatars::look(Face const& face) const {
  if (!face.photo.empty() && photos.count(face.photo)) return "photo " + face.photo;
  Letter const letter = letterOf(face);
  char colours[40];
  std::snprintf(colours, sizeof colours, "letter %06x %06x ", static_cast<unsigned>(letter.background),
                static_cast<unsigned>(letter.foreground));
  return colours + letter.text.utf8_string();
}

wxImage Avatars::draw(Face const& face, int side) const {
  if (!face.photo.empty()) {
    auto const found = photos.find(face.photo);
    if (found != photos.end()) return roundPhoto(found->second, side);
  }
  Letter const letter = letterOf(face);
  return drawLetter(letter.text, letter.background, letter.foreground, side);
}

// Draws only on the first use of a key. The index belongs to the look and not to the person, so a
// row must ask again after `changed`.
int Avatars::rowImage(Face const& face) {
  if (!face.photo.empty()) request(face.photo);
  std::string const key = look(face);
  auto const found = indexByKey.find(key);
  if (found != indexByKey.end()) return found->second;
  int const index = bitmaps.Add(wxBitmap(draw(face, rowSize)));
  indexByKey.emplace(key, index);
  return index;
}

int Avatars::blankRow() {
  // Made on first use; a negative index means not made yet.
  if (blankIndex < 0) {
    wxImage blank(rowSize, rowSize, true);
    blank.InitAlpha();
    std::memset(blank.GetAlpha(), 0, static_cast<std::size_t>(rowSize) * static_cast<std::size_t>(rowSize));
    blankIndex = bitmaps.Add(wxBitmap(blank));
  }
  return blankIndex;
}

wxBitmap Avatars::picture(Face const& face, int side) {
  if (!face.photo.empty()) request(face.photo);
  // Drawn at twice the size for sharp display on dense screens: a side of 48 gives 96 pixels that
  // still count as 48.
  return scaledBitmap(draw(face, side * 2), 2.0);
}

void Avatars::arrived(std::string const& address, Pixels pixels) {
  int const side = pixels.size;
  std::size_t const count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  // Checked before copying, since the copies below trust these lengths. A side of 2 needs 12
  // colour bytes and 4 alpha bytes; anything else is dropped and the letter stays.
  if (side <= 0 || pixels.rgb.size() != count * 3 || pixels.alpha.size() != count) return;
  wxImage image(side, side, false);
  std::memcpy(image.GetData(), pixels.rgb.data(), pixels.rgb.size());
  image.InitAlpha();
  std::memcpy(image.GetAlpha(), pixels.alpha.data(), pixels.alpha.size());
  photos[address] = image;
  // The first arrival starts the wait and others within 100 ms join it, so a burst of photos
  // causes one `changed`. The running timer is not restarted, so a steady stream cannot put the
  // signal off.
  if (!changeTimer.running()) changeTimer.startOnce(std::chrono::milliseconds(100));
}

}  // namespace talvoro::ui
