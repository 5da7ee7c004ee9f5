/*
 * Tests the pictures of people as they are drawn: letter circles, round photos, the image list
 * used by rows, the picture on a page, the photo menu and the dialogs around choosing a photo. A
 * face first gets its letter; its photo is downloaded from a local image server in the background,
 * and a change signal then lets the views redraw. Downloads need real time, so tests pump GUI
 * events for them, while the delay before the signal follows a clock that they move by hand. Tests
 * that open windows or menus create a frame first.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/settings.h>
#include <wx/textdlg.h>

#include <atomic>
#include <thread>

#include "kit/platform_helpers.h"
#include "tests/kit/gui_app.h"
#include "tests/platform/webp/webp_sample.h"
#include "tests/support/manual_time.h"
#include "tests/support/temp_dir.h"
#include "tools/localservice/image_server.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/page_picture.h"

namespace talvoro::ui {
namespace {

using kit::testing::Frame;
using kit::testing::pump;
using kit::testing::pumpUntil;
using talvoro::testing::TempDir;
using namespace std::chrono_literals;

// Avatars are made inside the tests and hold a pointer to `time`, so they must end before the
// fixture does; as locals of the test bodies they do.
class AvatarsTest : public ::testing::Test {
 protected:
  std::unique_ptr<Avatars> make(std::string base) {
    Avatars::Settings settings;
    settings.folder = dir / "photos";
    // With this clock the wait before the change signal passes only when a test advances it.
    settings.time = &time;
    return std::make_unique<Avatars>(std::move(base), settings);
  }

  TempDir dir;
  talvoro::testing::ManualTime time;
  localservice::ImageServer images;
};

// Packs a pixel as 0xRRGGBB so that it compares with a colour constant: red 226, green 232, blue
// 240 gives 0xe2e8f0.
std::uint32_t pixelAt(wxImage const& image, int x, int y) {
  return (static_cast<std::uint32_t>(image.GetRed(x, y)) << 16) |
         (static_cast<std::uint32_t>(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y);
}

TEST_F(AvatarsTest, LetterAvatarsAreSharedByKey) {
  auto avatars = make(images.url());
  bool const dark = wxSystemSettings::GetAppearance().IsDark();
  Face const sam{"u1", "sam lee", "sam", ""};
  int const first = avatars->rowImage(sam);
  EXPECT_EQ(avatars->rowImage(sam), first);
  // Asking twice for the same face must not add a second image to the list.
  EXPECT_EQ(avatars->imageList()->GetImageCount(), 1);
  EXPECT_EQ(avatars->scale(), 2.0);

  // The colours depend on the appearance of the system that runs the test, so the expected text is
  // built from the same settings and not from fixed values.
  auto const colours = letterColours("u1", true, dark, kit::highContrast());
  char expected[40];
  std::snprintf(expected, sizeof expected, "letter %06x %06x S", colours.background, colours.foreground);
  EXPECT_EQ(avatars->look(sam), expected);

  // Nobody: a plain circle in the nobody colour, whatever the name.
  Face const nobody{"", "Somebody", "x", ""};
  // The text ends where the letter would be: a face without an id has none, even if it has a name.
  EXPECT_TRUE(avatars->look(nobody).ends_with(" "));
  wxImage const circle = avatars->draw(nobody, 64);
  ASSERT_TRUE(circle.HasAlpha());
  EXPECT_EQ(circle.GetAlpha(0, 0), 0);    // outside the circle
  EXPECT_EQ(circle.GetAlpha(32, 32), 255);
  // High contrast brings colours of its own, so the fixed ones are compared only without it.
  if (!kit::highContrast()) {
    EXPECT_EQ(pixelAt(circle, 32, 32), dark ? 0x334155u : 0xe2e8f0u);
  }

  // The blank image is transparent and made once.
  int const blank = blankImage(avatars.get());
  EXPECT_EQ(blankImage(avatars.get()), blank);
  EXPECT_NE(blank, first);
  wxImage const blankPicture = avatars->imageList()->GetBitmap(blank).ConvertToImage();
  EXPECT_EQ(blankPicture.GetWidth(), 64);
  // A bitmap may come back without an alpha channel, which is accepted; if it has one, the middle
  // must be clear.
  EXPECT_TRUE(!blankPicture.HasAlpha() || blankPicture.GetAlpha(32, 32) == 0);

  // Without an Avatars object both helpers give -1, an index that stands for no image.
  EXPECT_EQ(faceImage(nullptr, sam), -1);
  EXPECT_EQ(blankImage(nullptr), -1);
}

TEST_F(AvatarsTest, GroupFacesTintByTheirHexadecimalId) {
  Face const group = groupFace(255, "Night Owls", std::nullopt);
  // The last two arguments are dark and high contrast. They are fixed here, so the result does not
  // depend on the system.
  auto const colours = letterColours("ff", true, false, false);
  auto const again = letterColours(group.id, true, false, false);
  EXPECT_EQ(colours.background, again.background);
  EXPECT_EQ(letterFor(group.name, group.handle), "N");
  // Without a full name the letter comes from the handle, in upper case.
  EXPECT_EQ(letterFor(std::nullopt, "kim"), "K");
  // Light and dark rows differ for the same tint.
  EXPECT_NE(letterColours("ff", true, true, false).background, colours.background);
  // With false as the second argument the colours are those of the nobody circle, as the same
  // light background shows.
  EXPECT_EQ(letterColours("ff", false, false, false).background, 0xe2e8f0u);
  EXPECT_EQ(letterColours("ff", false, true, false).foreground, 0xcbd5e1u);
}

TEST_F(AvatarsTest, ThePhotoReplacesTheLetterOnceItArrives) {
  images.put("u1.webp", talvoro::testing::solidWebp(40, 20, {250, 0, 0, 255}));
  auto avatars = make(images.url());
  int changes = 0;
  auto connection = avatars->changed.connect([&] { ++changes; });
  Face const sam{"u1", "Sam", "sam", images.url() + "u1.webp"};
  int const letter = avatars->rowImage(sam);
  // Asks for twenty rows while the photo may still be on its way; they share one letter image and,
  // as checked below, one download.
  for (int row = 0; row < 20; ++row) EXPECT_EQ(avatars->rowImage(sam), letter);
  ASSERT_TRUE(pumpUntil([&] { return avatars->hasPhoto(sam.photo); }));
  // The change is told a moment after the photo arrives, once for photos
  // that arrive together.
  time.advance(99ms);
  // The signal is due 100 ms after the arrival: 99 ms bring nothing and the next one brings it. A
  // further second shows that it is not repeated.
  EXPECT_EQ(changes, 0);
  time.advance(1ms);
  EXPECT_EQ(changes, 1);
  time.advance(1s);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(images.requests().size(), 1u);  // one download for every row

  EXPECT_EQ(avatars->look(sam), "photo " + sam.photo);
  int const photo = avatars->rowImage(sam);
  EXPECT_NE(photo, letter);
  wxImage const row = avatars->imageList()->GetBitmap(photo).ConvertToImage();
  EXPECT_EQ(row.GetWidth(), 64);
  // The source has red 250; the bound leaves room for losses in encoding and scaling.
  EXPECT_GT(row.GetRed(32, 32), 240);
  EXPECT_EQ(row.GetAlpha(0, 0), 0);  // round

  // Without its photo the face keeps its letter.
  EXPECT_EQ(avatars->rowImage(letterOnly(sam)), letter);

  // The picture is drawn at twice its size.
  wxBitmap const picture = avatars->picture(sam, 96);
  EXPECT_EQ(picture.GetScaleFactor(), 2.0);
  // 96 units at a scale of 2 are 192 pixels.
  EXPECT_EQ(picture.ConvertToImage().GetWidth(), 192);
}

TEST_F(AvatarsTest, WithoutAnImagesAddressNoPhotoIsFetched) {
  images.put("u1.webp", talvoro::testing::solidWebp(8, 8, {250, 0, 0, 255}));
  auto avatars = make("");
  Face const sam{"u1", "Sam", "sam", images.url() + "u1.webp"};
  avatars->rowImage(sam);
  // Waits in real time, so that a download started by mistake would have a chance to reach the
  // server.
  pump(200ms);
  EXPECT_TRUE(images.requests().empty());
  EXPECT_TRUE(avatars->look(sam).starts_with("letter "));
}

TEST(RoundPhotoTest, CornersAreClearAndTheMiddleOpaque) {
  // A plain image without alpha and smaller than the result, so both the scaling and the new alpha
  // channel come from roundPhoto().
  wxImage square(10, 10);
  wxImage const round = roundPhoto(square, 64);
  ASSERT_TRUE(round.HasAlpha());
  EXPECT_EQ(round.GetWidth(), 64);
  EXPECT_EQ(round.GetAlpha(0, 0), 0);
  EXPECT_EQ(round.GetAlpha(63, 63), 0);
  EXPECT_EQ(round.GetAlpha(32, 32), 255);
  // Coverage at the edge's middle: 32.5 - |(32.5, 0.5) - (32, 32)| = 0.996.
  EXPECT_EQ(round.GetAlpha(32, 0), 254);
}

TEST_F(AvatarsTest, ThePagePictureRedrawsOnlyWhenItsLookChanges) {
  images.put("u1.webp", talvoro::testing::solidWebp(8, 8, {0, 0, 250, 255}));
  Frame frame;
  auto avatars = make(images.url());
  PagePicture picture(frame.get(), *avatars);
  // The picture stays hidden until it has a face to show.
  EXPECT_FALSE(picture.window()->IsShown());
  Face const sam{"u1", "Sam", "sam", images.url() + "u1.webp"};
  picture.show(sam);
  EXPECT_TRUE(picture.window()->IsShown());
  EXPECT_EQ(picture.loads(), 1);
  picture.show(sam);
  // Showing the same face again changes nothing in its look, so no new bitmap is loaded.
  EXPECT_EQ(picture.loads(), 1);
  // The photo arrives: the panel redraws by itself.
  ASSERT_TRUE(pumpUntil([&] { return avatars->hasPhoto(sam.photo); }));
  time.advance(100ms);
  // The second load comes from the change signal alone, as show() has not been called since the
  // photo arrived.
  EXPECT_EQ(picture.loads(), 2);
  picture.show(sam);
  EXPECT_EQ(picture.loads(), 2);
  picture.show(Face{"u2", "Kim", "kim", ""});
  EXPECT_EQ(picture.loads(), 3);
}

TEST(PhotoMenuGuiTest, TheMenuHoldsTheItemsAndRunsTheirActions) {
  Frame frame;
  std::vector<std::string> ran;
  PhotoMenuOptions options{"open", true, [&] { ran.push_back("change"); }, [&] { ran.push_back("describe"); },
                           [&] { ran.push_back("remove"); }};
  auto menu = makePhotoMenu(options);
  ASSERT_EQ(menu->GetMenuItemCount(), 3u);
  EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), wxString::FromUTF8("&Change photo\u2026"));
  EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabel(), wxString::FromUTF8("&Remove photo\u2026"));
  // The items are run out of order, so an action tied to the wrong item would show in the list.
  for (int position : {2, 0, 1}) {
    wxCommandEvent click(wxEVT_MENU, menu->FindItemByPosition(position)->GetId());
    menu->ProcessEvent(click);
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"remove", "change", "describe"}));

  // The actions may be left empty here, as the only item is the disabled notice.
  auto paused = makePhotoMenu({"paused", false, {}, {}, {}});
  ASSERT_EQ(paused->GetMenuItemCount(), 1u);
  EXPECT_EQ(paused->FindItemByPosition(0)->GetItemLabel(), "Photo uploads are paused. Try again later.");
  EXPECT_FALSE(paused->FindItemByPosition(0)->IsEnabled());
}

TEST(ChosenPhotoFileTest, ReadsOrRefusesTheFile) {
  TempDir dir;
  talvoro::testing::writeFile(dir / "PHOTO.JPG", "jpeg bytes");
  auto ok = readChosenPhoto((dir / "PHOTO.JPG").string());
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().contentType, "image/jpeg");
  EXPECT_EQ(ok.value().data, "jpeg bytes");

  talvoro::testing::writeFile(dir / "empty.png", "");
  talvoro::testing::writeFile(dir / "a.bmp", "bmp");
  std::filesystem::path const exact = dir / "exact.webp";
  std::filesystem::path const large = dir / "large.webp";
  talvoro::testing::writeFile(exact, "");
  // Grows the empty file to exactly the limit, and the next one to a byte more, without writing
  // the contents.
  std::filesystem::resize_file(exact, 10'485'760);
  talvoro::testing::writeFile(large, "");
  std::filesystem::resize_file(large, 10'485'761);
  struct Case {
    std::filesystem::path path;
    char const* message;
  } const refused[] = {
      {dir / "empty.png", kPhotoUnreadable},
      {dir / "missing.png", kPhotoUnreadable},
      {dir / "a.bmp", kNotAPhoto},
      {large, kPhotoTooLarge},
  };
  // The messages tell the reasons apart: an empty file and a missing one are both unreadable, a
  // wrong type is no photo, and only the last is too large.
  for (auto const& c : refused) {
    auto chosen = readChosenPhoto(c.path.string());
    ASSERT_FALSE(chosen.ok()) << c.path;
    EXPECT_EQ(chosen.error().message, c.message) << c.path;
  }
  auto atLimit = readChosenPhoto(exact.string());
  ASSERT_TRUE(atLimit.ok());
  EXPECT_EQ(atLimit.value().data.size(), 10'485'760u);
}

TEST(PhotoDescriptionTest, OkGivesTheTrimmedTextAndCancelNothing) {
  Frame frame;
  auto answer = [&](int button, wxString const& text) {
    // ShowModal blocks the test, so the answer is queued before the dialog opens and runs inside
    // its event loop; answer() must therefore come before the call that asks. Button and text are
    // captured by copy because this code runs after answer() has returned.
    wxTheApp->CallAfter([=] {
      for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxTextEntryDialog*>(window);
        // The list of top-level windows also holds the frame, so only a text dialog that is really
        // running is answered.
        if (!dialog || !dialog->IsModal()) continue;
        EXPECT_EQ(dialog->GetTitle(), "Photo description");
        // The text is set for Cancel too, to show that it is then dropped.
        dialog->SetValue(text);
        dialog->EndModal(button);
      }
    });
  };
  answer(wxID_OK, "  A dog on a beach \n");
  EXPECT_EQ(askPhotoDescription(frame.get(), "Describe the photo", "old"), "A dog on a beach");
  answer(wxID_CANCEL, "ignored");
  // Cancel gives no value at all, neither the typed text nor the old description, so a caller can
  // tell it from an empty description.
  EXPECT_EQ(askPhotoDescription(frame.get(), "Describe the photo", "old"), std::nullopt);
}

}  // namespace
}  // namespace talvoro::ui
