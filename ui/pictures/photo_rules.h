// The decisions behind avatars and profile photos, free of the GUI: which
// photo addresses may be fetched, where a photo is cached, how the cache is
// trimmed, which photo actions are offered and how their failures are worded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"

namespace talvoro::ui {

// The largest photo download, in bytes.
inline constexpr std::int64_t kMaxPhotoBytes = 2'097'152;
// The cache is trimmed at start when it holds more than this …
inline constexpr std::int64_t kCacheLimit = 104'857'600;
// … down to at most this, oldest use first.
inline constexpr std::int64_t kCacheTarget = 52'428'800;

// The cache file name of a photo address: "%016llx.webp" of a 64-bit FNV-1a
// hash of its bytes. Only hexadecimal digits come from the address.
std::string photoFileName(std::string_view address);

enum class PhotoAddress {
  allowed,
  noImagesBase,  // the deployment has no images host: nothing is fetched
  outside,       // not under the images base
};

// Whether `address` lies under `imagesBase`: it begins with the base, byte for
// byte, at a path boundary, and the rest names a plain file below it (no "."
// or ".." segments, plain or percent-encoded; no encoded or back slashes; no
// blanks or control characters). A query or fragment may follow.
PhotoAddress checkPhotoAddress(std::string_view imagesBase, std::string_view address);

struct CachedFile {
  std::filesystem::path path;
  std::filesystem::file_time_type used;  // modification time = last use
  std::int64_t size = 0;
};

// Trims a cache of these files when it holds more than `limit` bytes:
// removes files least recently used first (`remove` says whether the file is
// gone) until at most `target` bytes remain or none is left. Gives the bytes
// that remain, or nothing when no trim was needed.
std::optional<std::int64_t> trimCache(std::vector<CachedFile> files, std::int64_t limit, std::int64_t target,
                                      std::function<bool(std::filesystem::path const&)> const& remove);

// Photo files a person may choose: extension (lower case, with the dot) and
// content type.
struct PhotoType {
  char const* extension;
  char const* contentType;
};
inline constexpr PhotoType kPhotoTypes[7] = {
    {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"},  {".webp", "image/webp"},
    {".gif", "image/gif"},  {".heic", "image/heic"}, {".heif", "image/heif"},
};
inline constexpr std::int64_t kMaxChosenPhotoBytes = 10'485'760;

// "Photos (*;*.jpg;…)|*;*.jpg;…" for the open-file dialog.
std::string photoFileFilter();
// The content type for a file path by its extension (any case); none when
// the extension is not one of kPhotoTypes.
std::optional<std::string> photoContentType(std::string const& pathUtf8);

inline constexpr char kNotAPhoto[] =
    "This file isn't a photo we can use. Choose a JPEG, PNG, WebP, HEIC or GIF.";
inline constexpr char kPhotoUnreadable[] = "That photo couldn't be opened. Choose a different one.";
inline constexpr char kPhotoTooLarge[] = "This photo is too large. Choose one under 10 MB.";

// Why a chosen file is refused, from what is known of it: its path, its size
// (none when it could not be read) and, once read, the bytes read. Empty when
// the file is fine so far.
std::optional<std::string> chosenPhotoProblem(std::string const& pathUtf8, std::optional<std::int64_t> size,
                                              std::optional<std::int64_t> bytesRead = std::nullopt);

// Whether a view offers the photo menu at all.
bool photoMenuShown(std::string const& status, bool flag);

enum class PhotoAction { change, editDescription, remove, pausedNotice };

struct PhotoMenuItem {
  PhotoAction action;
  std::string label;  // UTF-8, with mnemonic
  bool enabled = true;

  friend bool operator==(PhotoMenuItem const&, PhotoMenuItem const&) = default;
};

// The items of the photo menu, in order.
std::vector<PhotoMenuItem> photoMenuItems(std::string const& status, bool hasPhoto);

// The text to show and announce when a photo change fails: the service's own
// words for its photo and request errors, the caller's fallback otherwise.
std::string photoFailure(Error const& error, std::string const& fallback);

// A photo description as entered: white space trimmed at both ends.
std::string trimDescription(std::string const& text);

}  // namespace talvoro::ui
