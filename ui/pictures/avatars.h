// The program's one avatar provider: letter avatars drawn at once, photos
// fetched in the background through the photo cache, one shared image list
// for every list row, and a `changed` signal when photos arrive.
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/imaglist.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/timer.h"
#include "kit/virtual_list.h"
#include "ui/pictures/face.h"
#include "ui/pictures/photo_cache.h"

namespace talvoro::ui {

class Avatars;

// The image-list index of the face; -1 without a provider.
int faceImage(Avatars* avatars, Face const& face);
// The index of the blank image that keeps rows without a face aligned; -1
// without a provider.
int blankImage(Avatars* avatars);

// The initial of a letter avatar, upper-cased.
wxString letterFor(std::optional<std::string> const& name, std::string_view handle);
// A circle of `background` with the initial in `foreground` (0xRRGGBB).
wxImage drawLetter(wxString const& text, std::uint32_t background, std::uint32_t foreground, int side);
// The image scaled to side × side inside a round, anti-aliased mask.
wxImage roundPhoto(wxImage const& image, int side);

// The colours of a letter avatar; from the system's colours in high contrast.
struct LetterColours {
  std::uint32_t background = 0;
  std::uint32_t foreground = 0;
};
LetterColours letterColours(std::string const& id, bool hasLetter, bool dark, bool highContrast);

// The cache folder: the user's cache folder (XDG), the program's folder, "photos".
std::filesystem::path defaultPhotoFolder();

class Avatars : public wxEvtHandler, public kit::ListImages {
 public:
  // Where photos come from and go; tests give their own.
  struct Settings {
    std::filesystem::path folder;    // empty: defaultPhotoFolder()
    http::Client* client = nullptr;  // null: the program's HTTP client
    std::chrono::milliseconds timeout{20000};
    TimeSource* time = nullptr;      // null: the toolkit's timers
  };

  explicit Avatars(std::string imagesUrl) : Avatars(std::move(imagesUrl), Settings{}) {}
  Avatars(std::string imagesUrl, Settings settings);
  ~Avatars() override;

  int rowImage(Face const& face);
  int blankRow();
  wxBitmap picture(Face const& face, int side);

  wxImageList* imageList() override { return &bitmaps; }
  double scale() const override { return 2.0; }

  void request(std::string const& address);
  // The image key: what would be drawn for the face now.
  std::string look(Face const& face) const;
  wxImage draw(Face const& face, int side) const;
  // Whether the photo of that address has arrived.
  bool hasPhoto(std::string const& address) const { return photos.count(address) != 0; }

 private:
  void arrived(std::string const& address, Pixels pixels);

  std::string imagesUrl;
  int rowSize = 64;
  int photoSize = 192;
  wxImageList bitmaps;
  std::map<std::string, int> indexByKey;
  int blankIndex = -1;
  std::map<std::string, wxImage> photos;
  // Photos that arrive together bring one `changed`.
  Timer changeTimer;
  std::unique_ptr<PhotoCache> cache;  // last: its workers stop first
};

}  // namespace talvoro::ui
