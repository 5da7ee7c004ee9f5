/*
 * Checks, mostly with tables of cases, the rules that decide about photos without a window or a
 * network: file names in the cache, which addresses may be fetched, which cached files to delete,
 * which chosen files can be uploaded, what the photo menu offers, which error text is shown, and
 * how records become faces. Inputs go straight into plain functions and the results are compared
 * whole. Deleting files is passed in as a function, so the trimming rule runs without touching a
 * disk. Many rows sit on either side of a limit, so moving a comparison by one shows up here.
 */
#include <gtest/gtest.h>

#include <map>

#include "ui/pictures/face.h"
#include "ui/pictures/photo_rules.h"

namespace talvoro::ui {
namespace {

TEST(PhotoFileNameTest, HashesTheAddressIntoAFixedName) {
  // Fixed results pin the hash itself: if it changed, photos already in a cache folder would no
  // longer be found under their names. An empty address also gets a name.
  EXPECT_EQ(photoFileName("abc"), "e16801510db89efd.webp");
  EXPECT_EQ(photoFileName(""), "14650fb0739d0383.webp");
  // Nothing of the address reaches the name but hexadecimal digits.
  for (char const* address : {"../../etc/passwd", "/abs/path", "a/b\\c", "x\ny"}) {
    std::string const name = photoFileName(address);
    ASSERT_EQ(name.size(), 21u) << address;
    // The name is 16 hexadecimal digits and the five characters of ".webp", 21 in all, so the
    // first character that is no digit is the dot at index 16. Slashes, dots and line breaks of
    // the address cannot steer where the file goes.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 16u) << address;
  }
}

TEST(PhotoAddressTest, OnlyPlainFilesUnderTheImagesBase) {
  std::string const base = "https://img.example.com/avatars/";
  // The rows divide on small differences. A segment that is exactly "." or ".." is refused, also
  // when written with percent escapes, but "..x.webp" is an ordinary name. An escaped space is
  // allowed, while an escaped slash, backslash or zero byte and an unfinished escape are not. The
  // base alone names no file, so it counts as outside. An empty base has its own result, which
  // comes before any look at the address.
  struct Case {
    char const* base;
    char const* address;
    PhotoAddress want;
  } const cases[] = {
      {base.c_str(), "https://img.example.com/avatars/u/1.webp", PhotoAddress::allowed},
      {base.c_str(), "https://img.example.com/avatars/1.webp?v=3", PhotoAddress::allowed},
      {base.c_str(), "https://img.example.com/avatars/1.webp#top", PhotoAddress::allowed},
      {base.c_str(), "https://img.example.com/avatars/a%20b.webp", PhotoAddress::allowed},
      {base.c_str(), "https://img.example.com/avatars/..x.webp", PhotoAddress::allowed},
      // Other hosts, schemes, ports and folders.
      {base.c_str(), "https://evil.example.com/avatars/1.webp", PhotoAddress::outside},
      {base.c_str(), "http://img.example.com/avatars/1.webp", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com:444/avatars/1.webp", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/other/1.webp", PhotoAddress::outside},
      {base.c_str(), "HTTPS://IMG.EXAMPLE.COM/avatars/1.webp", PhotoAddress::outside},
      {base.c_str(), "file:///etc/passwd", PhotoAddress::outside},
      {base.c_str(), "", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/", PhotoAddress::outside},
      // Paths that climb out of the base or hide a separator.
      {base.c_str(), "https://img.example.com/avatars/../secret", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/u/../../x", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/./1.webp", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/%2e%2e/secret", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/.%2E/secret", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/..%2fsecret", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/a%2Fb", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/a%5cb", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/a\\..\\b", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/a%00.webp", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/a%2", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars//1.webp", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/a b.webp", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/1.webp?x=\r\nHost: evil", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/..", PhotoAddress::outside},
      {base.c_str(), "https://img.example.com/avatars/..?x", PhotoAddress::outside},
      // A base without a trailing slash still ends at a path boundary.
      {"https://img.example.com", "https://img.example.com/1.webp", PhotoAddress::allowed},
      {"https://img.example.com", "https://img.example.com.evil.org/1.webp", PhotoAddress::outside},
      {"https://img.example.com", "https://img.example.com@evil.org/1.webp", PhotoAddress::outside},
      {"https://img.example.com", "https://img.example.com:8080/1.webp", PhotoAddress::outside},
      {"https://img.example.com/av", "https://img.example.com/avatars/1.webp", PhotoAddress::outside},
      // No images host: nothing at all.
      {"", "https://img.example.com/avatars/1.webp", PhotoAddress::noImagesBase},
      {"", "", PhotoAddress::noImagesBase},
  };
  // Prints the base and the address, as many rows share the same base and expected result.
  for (auto const& c : cases) EXPECT_EQ(checkPhotoAddress(c.base, c.address), c.want) << c.base << " | " << c.address;
}

TEST(TrimCacheTest, OldestFilesGoUntilTheTargetIsReached) {
  using namespace std::chrono_literals;
  auto const t0 = std::filesystem::file_time_type::clock::now();
  // Ages are in hours before one common moment, so a larger number means an older file, and the
  // order in the list does not matter.
  auto file = [&](char const* name, int age, std::int64_t size) {
    return CachedFile{name, t0 - std::chrono::hours(age), size};
  };
  struct Case {
    char const* name;
    std::vector<CachedFile> files;
    std::vector<std::string> failing;  // deletions that fail
    // Empty when the total is within the limit and nothing had to be trimmed; otherwise the bytes
    // that are left afterwards.
    std::optional<std::int64_t> remaining;
    std::vector<std::string> deleted;
  } const cases[] = {
      {"at the limit: untouched", {file("a", 3, 60), file("b", 1, 40)}, {}, std::nullopt, {}},
      {"one byte over: oldest first down to the target",
       {file("new", 1, 30), file("old", 9, 41), file("mid", 5, 30)}, {}, 30, {"old", "mid"}},
      {"stops as soon as the target is met", {file("a", 4, 60), file("b", 3, 20), file("c", 2, 21)}, {}, 41, {"a"}},
      {"a failed deletion counts nothing", {file("a", 4, 60), file("b", 3, 30), file("c", 2, 11)}, {"a"}, 60,
       {"b", "c"}},
      {"all files go when needed", {file("a", 2, 80), file("b", 1, 80)}, {}, 0, {"a", "b"}},
  };
  for (auto const& c : cases) {
    std::vector<std::string> deleted;
    // The limit is 100 and the target 50. In the second case 30 + 41 + 30 = 101 is over the limit;
    // without "old" 60 remain, without "mid" 30, and "new" stays. In the case with a failed
    // deletion the total stays at 101 after "a", then falls to 71 and 60, so the result can end
    // above the target when no files are left to try.
    auto const remaining = trimCache(c.files, 100, 50, [&](std::filesystem::path const& path) {
      std::string const name = path.string();
      // A failure is reported to the trim and not noted as deleted, so both the order of attempts
      // and the count of bytes are tested.
      if (std::find(c.failing.begin(), c.failing.end(), name) != c.failing.end()) return false;
      deleted.push_back(name);
      return true;
    });
    EXPECT_EQ(remaining, c.remaining) << c.name;
    EXPECT_EQ(deleted, c.deleted) << c.name;
  }
}

TEST(ChosenPhotoTest, TypesAndSizes) {
  // The pattern begins with a plain star, so the file dialog also lists files that are no photos.
  // That is why the type has to be checked again after the choice.
  EXPECT_EQ(photoFileFilter(),
            "Photos (*;*.jpg;*.jpeg;*.png;*.webp;*.gif;*.heic;*.heif)|*;*.jpg;*.jpeg;*.png;*.webp;*.gif;*.heic;*.heif");
  struct Case {
    char const* path;
    std::optional<std::string> type;
  } const types[] = {
      {"/home/a/PHOTO.JPG", "image/jpeg"}, {"x.jpeg", "image/jpeg"}, {"x.Png", "image/png"},
      {"x.webp", "image/webp"},            {"x.gif", "image/gif"},   {"x.HEIC", "image/heic"},
      {"x.heif", "image/heif"},            {"x.bmp", std::nullopt},  {"jpg", std::nullopt},
      {"x.jpg.exe", std::nullopt},         {"x", std::nullopt},
  };
  // Only the last extension counts, in upper or lower case: "x.jpg.exe" has no photo type, and
  // neither has "jpg", which has no dot.
  for (auto const& c : types) EXPECT_EQ(photoContentType(c.path), c.type) << c.path;

  // 10 * 1024 * 1024 bytes; a photo of exactly this size is still accepted.
  std::int64_t const max = 10'485'760;
  struct Problem {
    char const* path;
    // The size known before reading, and the bytes actually read. An empty `read` beside a known
    // size means that the file has not been read yet, so the same rule serves before and after
    // reading. The type is judged first: "a.bmp" is refused although its sizes are fine.
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> read;
    std::optional<std::string> want;
  } const problems[] = {
      {"a.bmp", 10, 10, kNotAPhoto},
      {"a.png", std::nullopt, std::nullopt, kPhotoUnreadable},
      {"a.png", max, std::nullopt, std::nullopt},
      {"a.png", max, max, std::nullopt},
      {"a.png", max + 1, std::nullopt, kPhotoTooLarge},
      {"a.png", 0, 0, kPhotoUnreadable},
      {"a.png", 5, max + 1, kPhotoTooLarge},  // grew while being read
  };
  // A size that is not known is printed as -1.
  for (auto const& c : problems)
    EXPECT_EQ(chosenPhotoProblem(c.path, c.size, c.read), c.want) << c.path << " " << c.size.value_or(-1);
}

TEST(PhotoMenuTest, ItemsFollowTheUploadStatusAndThePhoto) {
  using A = PhotoAction;
  // The last field says whether the item can be chosen. "Change" and "Add" share one action and
  // differ only in the label, depending on whether there is a photo already.
  PhotoMenuItem const change{A::change, "&Change photo\u2026", true};
  PhotoMenuItem const add{A::change, "&Add photo\u2026", true};
  PhotoMenuItem const describe{A::editDescription, "&Edit photo description\u2026", true};
  PhotoMenuItem const remove{A::remove, "&Remove photo\u2026", true};
  // A notice and not a command, so it is disabled.
  PhotoMenuItem const paused{A::pausedNotice, "Photo uploads are paused. Try again later.", false};
  struct Case {
    char const* status;
    bool hasPhoto;
    std::vector<PhotoMenuItem> want;
  } const cases[] = {
      {"open", true, {change, describe, remove}},
      {"open", false, {add}},
      {"paused", false, {paused}},
      {"paused", true, {describe, remove, paused}},
      {"closed", true, {describe, remove}},
      {"closed", false, {}},
      {"Open", false, {}},
  };
  // Only "open" offers a new photo, but an existing one can still be described or removed while
  // uploads are paused or closed. The paused notice comes last. The status is compared exactly, so
  // "Open" gives an empty menu.
  for (auto const& c : cases) EXPECT_EQ(photoMenuItems(c.status, c.hasPhoto), c.want) << c.status << c.hasPhoto;

  struct Shown {
    char const* status;
    bool flag;
    bool want;
  } const shown[] = {
      {"open", false, true}, {"paused", false, true}, {"closed", false, false},
      {"closed", true, true}, {"", false, false},     {"OPEN", false, false},
  };
  // The flag makes the difference for "closed": the menu is hidden without it and shown with it.
  // "open" and "paused" show the menu even when it is false.
  for (auto const& c : shown) EXPECT_EQ(photoMenuShown(c.status, c.flag), c.want) << c.status << c.flag;
}

TEST(PhotoFailureTest, TheServiceWordsOnlyForItsOwnRefusals) {
  struct Case {
    Error error;
    char const* want;
  } const cases[] = {
      {{413, "http_413", "Too large", {}}, "Too large"},
      {{400, "VALIDATION_ERROR", "Description is too long", {}}, "Description is too long"},
      {{500, "AVATAR_PROCESSING", "Photo could not be processed", {}}, "Photo could not be processed"},
      {{499, "x", "", {}}, "fallback"},
      {{0, "network", "Could not connect", {}}, "fallback"},
      {{0, "parse", "Bad answer", {}}, "fallback"},
      {{500, "http_500", "Server error", {}}, "fallback"},
      {{399, "http_399", "odd", {}}, "fallback"},
  };
  // The service's message is used for statuses from 400 up, but not when it is empty and not for a
  // 500 with the general code "http_500". The same status with a code of its own, as in the
  // processing case, keeps its message. Status 0 means that no answer came from the service, so
  // the fallback is shown; 399 lies just below the range.
  for (auto const& c : cases) EXPECT_EQ(photoFailure(c.error, "fallback"), c.want) << c.error.code;
  EXPECT_EQ(trimDescription("  \t A dog \n"), "A dog");
  // A description of nothing but white space becomes empty.
  EXPECT_EQ(trimDescription(" \n "), "");
}

TEST(FaceTest, FromRecordsAndGroups) {
  sdk::models::Profile profile;
  profile.id = "u1";
  profile.full_name = "Sam Lee";
  profile.username = "sam";
  profile.avatar_url = "https://img/1.webp";
  EXPECT_EQ(faceOf(profile), (Face{"u1", "Sam Lee", "sam", "https://img/1.webp"}));
  sdk::models::ConversationParticipant participant;
  participant.user_id = "u2";
  participant.username = "kim";
  // A missing full name stays absent and does not become an empty string, while a missing photo
  // becomes an empty address.
  EXPECT_EQ(faceOf(participant), (Face{"u2", std::nullopt, "kim", ""}));

  // The number turns into lower-case hexadecimal without padding, so 255 is "ff".
  EXPECT_EQ(groupFace(255, "Night Owls", std::nullopt), (Face{"ff", "Night Owls", "", ""}));
  // A negative number is written as its unsigned 64-bit pattern, which makes -1 sixteen times "f".
  EXPECT_EQ(groupFace(-1, "G", "p").id, "ffffffffffffffff");
  // Only the photo is cleared; id and names stay, so the face keeps the letter and colours it
  // would have without a photo.
  EXPECT_EQ(letterOnly(Face{"u1", "A", "a", "p"}), (Face{"u1", "A", "a", ""}));
  // Absent and empty names differ.
  EXPECT_NE((Face{"u", std::nullopt, "h", ""}), (Face{"u", std::string(), "h", ""}));
}

}  // namespace
}  // namespace talvoro::ui
