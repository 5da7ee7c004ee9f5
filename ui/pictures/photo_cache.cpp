/*
 * Fetches avatar photos in the background and keeps the downloaded bytes on disk. A request on the
 * GUI thread is recorded, checked against the images base and queued; a worker then tries the
 * cache file, falls back to a download, and stores the new bytes if they decode. The pixels then
 * go back to the GUI thread. Worker code gets its own copy of the options or folder and touches no
 * member of the cache, and the stop token reaches into the transfer so that it can end early.
 */
#include "ui/pictures/photo_cache.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <spdlog/spdlog.h>

#include "base/files.h"
#include "platform/http/http.h"
#include "platform/webp/webp.h"
#include "ui/pictures/photo_rules.h"

namespace talvoro::ui {
namespace fs = std::filesystem;

// A 300 × 200 image uses the 200 × 200 area at x 50, y 0. A side of 0 gives an invalid image,
// which decodePhoto detects with IsOk.
wxImage squarePhoto(wxImage const& image, int side) {
  int const square = std::min(image.GetWidth(), image.GetHeight());
  if (square <= 0 || side <= 0) return {};
  wxRect const area((image.GetWidth() - square) / 2, (image.GetHeight() - square) / 2, square, square);
  return image.GetSubImage(area).Scale(side, side, wxIMAGE_QUALITY_HIGH);
}

Result<Pixels> decodePhoto(std::string_view bytes, int side) {
  if (bytes.empty()) return Error{0, "webp", "no photo bytes", {}};
  webp::Image const picture = TRY(webp::decode(bytes));
  // The pixels are left uncleared because the loop below writes each of them.
  wxImage image(picture.width, picture.height, false);
  if (!image.IsOk()) return Error{0, "webp", "cannot hold the photo", {}};
  if (picture.hasAlpha) image.InitAlpha();
  std::size_t const count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = image.GetAlpha();
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(rgb + i * 3, picture.rgba.data() + i * 4, 3);
    if (alpha) alpha[i] = picture.rgba[i * 4 + 3];
  }
  wxImage square = squarePhoto(image, side);
  if (!square.IsOk()) return Error{0, "webp", "cannot scale the photo", {}};
  // An opaque photo gets a full alpha plane here, so Pixels carries side × side alpha bytes either
  // way; InitAlpha must not run on an image that already has one.
  if (!square.HasAlpha()) square.InitAlpha();
  std::size_t const pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  Pixels out;
  out.size = side;
  out.rgb.assign(square.GetData(), square.GetData() + pixels * 3);
  out.alpha.assign(square.GetAlpha(), square.GetAlpha() + pixels);
  return out;
}

PhotoCache::PhotoCache(Options options_, Arrived arrived_)
    : options(std::move(options_)), arrived(std::move(arrived_)) {
  std::error_code ignored;  // without a folder photos are fetched but not kept
  fs::create_directories(options.folder, ignored);
  executor = std::make_unique<Executor>(options.poster, options.workers);
  executor->post([folder = options.folder] { prune(folder); });
}

PhotoCache::~PhotoCache() = default;

fs::path PhotoCache::fileFor(std::string const& address) const { return options.folder / photoFileName(address); }

bool PhotoCache::request(std::string const& address) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // Recorded before the address check, so a refused address is logged once and a failed one is not
  // tried again in this run.
  if (!requested.insert(address).second) return false;
  if (checkPhotoAddress(options.imagesUrl, address) != PhotoAddress::allowed) {
    spdlog::warn("avatars: not loading a photo from {}", address);
    return false;
  }
  executor->run(
      stopping.token(),
      [shared = std::make_shared<Options const>(options), stop = stopping.token(), address] {
        return fetch(*shared, stop, address);
      },
      [this, address](Result<Pixels> photo) {
        if (photo) arrived(address, std::move(photo).value());
      });
  return true;
}

namespace {

std::string readAll(fs::path const& path) {
  std::error_code error;
  auto const size = fs::file_size(path, error);
  // Only downloads up to the cap were ever stored.
  if (error || size > static_cast<std::uintmax_t>(kMaxPhotoBytes)) return {};
  return readFileBytes(path).value_or(std::string{});
}

void store(fs::path const& file, std::string const& bytes) {
  fs::path partial = file;
  partial += ".partial";
  bool written = false;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // Closing flushes the last buffered bytes, so a full disk may show up only now; the test for
      // failure must come after it.
      out.close();
      written = !out.fail();
    }
  }
  std::error_code error;
  // The rename puts the finished file in place in one step, so readAll does not meet a
  // half-written photo under the final name.
  if (written) fs::rename(partial, file, error);
  if (!written || error) fs::remove(partial, error);
}

}  // namespace

Result<Pixels> PhotoCache::fetch(Options const& options, CancelToken const& stop, std::string const& address) {
  fs::path const file = options.folder / photoFileName(address);
  std::string const cached = readAll(file);
  std::error_code ignored;
  if (!cached.empty()) {
    auto photo = decodePhoto(cached, options.side);
    if (photo) {
      // prune deletes the files with the oldest write time first, so a hit renews it; otherwise
      // photos in daily use would go by their download date.
      fs::last_write_time(file, fs::file_time_type::clock::now(), ignored);
      return photo;
    }
  }
  // A damaged or oversized file goes; so does a left-over one that could not be read.
  if (fs::exists(file, ignored)) fs::remove(file, ignored);
  auto body = TRY(download(options, stop, address));
  auto photo = decodePhoto(body, options.side);
  // Only bytes that decoded are stored, and unscaled, so a later run with another side can reuse
  // them.
  if (photo) store(file, body);
  return photo;
}

Result<std::string> PhotoCache::download(Options const& options, CancelToken const& stop,
                                         std::string const& address) {
  http::Request request;
  request.url = address;
  request.timeout = options.timeout;
  // The check in request covers this address alone, and a redirect could lead outside the images
  // base. Any answer but 200 becomes an error below.
  request.followRedirects = false;
  std::string body;
  bool tooLarge = false;
  request.progress = [stop](http::Progress const& progress) {
    return !stop.cancelled() && progress.downloaded <= kMaxPhotoBytes;
  };
  request.onBody = [&, stop](std::string_view chunk) {
    if (stop.cancelled()) return false;
    // Tested before appending, so body never grows past the limit; a photo of exactly the limit is
    // kept.
    if (static_cast<std::int64_t>(body.size() + chunk.size()) > kMaxPhotoBytes) {
      tooLarge = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  http::Client& client = options.client ? *options.client : http::defaultClient();
  http::Response const response = client.perform(request);
  if (response.ok() && response.status == 200) return body;
  std::string const why = tooLarge ? "larger than 2097152 bytes" : response.error;
  if (!stop.cancelled()) spdlog::info("avatars: {} -> {} {}", address, response.status, why);
  return Error{response.status, "download", why, {}};
}

void PhotoCache::prune(fs::path const& folder) {
  std::vector<CachedFile> files;
  std::error_code error;
  // An error of the iteration itself ends the scan, while one on a single file just skips that
  // file.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code fileError;
    if (!fs::is_regular_file(it->path(), fileError)) continue;  // follows links
    auto const size = fs::file_size(it->path(), fileError);
    if (fileError) continue;
    auto const used = fs::last_write_time(it->path(), fileError);
    if (fileError) continue;
    files.push_back({it->path(), used, static_cast<std::int64_t>(size)});
  }
  auto const remaining = trimCache(std::move(files), kCacheLimit, kCacheTarget, [](fs::path const& path) {
    std::error_code removeError;
    return fs::remove(path, removeError) && !removeError;
  });
  if (remaining) spdlog::info("avatars: photo cache trimmed to {} bytes", *remaining);
}

}  // namespace talvoro::ui
