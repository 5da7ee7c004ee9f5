// The photo side of the avatar cache: downloads photos under the images base
// address on three workers, keeps the downloaded bytes in a cache folder, and
// hands decoded square photos to the GUI thread. Needs no display.
#pragma once

#include <wx/image.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "base/executor.h"
#include "base/sequence_checker.h"

namespace talvoro::http {
class Client;
}

namespace talvoro::ui {

// A decoded photo on its way from a worker to the GUI thread.
struct Pixels {
  int size = 0;                     // side in pixels; 0: nothing decoded
  std::vector<std::uint8_t> rgb;    // size × size × 3, rows top to bottom
  std::vector<std::uint8_t> alpha;  // size × size, 255 opaque
};

// The centred square of the shorter side, scaled to side × side.
wxImage squarePhoto(wxImage const& image, int side);

// WebP bytes (no other format) as a side × side photo with opacity.
Result<Pixels> decodePhoto(std::string_view bytes, int side);

class PhotoCache {
 public:
  struct Options {
    std::string imagesUrl;         // only addresses below it are fetched
    std::filesystem::path folder;  // the cache folder; created when missing
    http::Client* client = nullptr;  // null: the program's HTTP client
    Executor::Poster poster;       // hands deliveries to the GUI thread
    std::chrono::milliseconds timeout{20000};
    int side = 192;
    std::size_t workers = 3;
  };
  // Called on the GUI thread for each photo that could be decoded.
  using Arrived = std::function<void(std::string const& address, Pixels pixels)>;

  PhotoCache(Options options, Arrived arrived);
  // Stops: transfers in progress end at their next callback, queued ones are
  // dropped, and nothing is delivered any more.
  ~PhotoCache();
  PhotoCache(PhotoCache const&) = delete;
  PhotoCache& operator=(PhotoCache const&) = delete;

  // GUI thread. Queues the photo unless it was asked for before in this run
  // (whatever came of it) or lies outside the images base. Gives whether it
  // was queued.
  bool request(std::string const& address);

  std::filesystem::path fileFor(std::string const& address) const;

 private:
  // Worker side: hold only what they are given.
  static Result<Pixels> fetch(Options const& options, CancelToken const& stop, std::string const& address);
  static Result<std::string> download(Options const& options, CancelToken const& stop, std::string const& address);
  static void prune(std::filesystem::path const& folder);

  Options options;
  Arrived arrived;
  std::set<std::string> requested;
  std::unique_ptr<Executor> executor;  // its workers stop before the members above go
  // Last, so it goes first: transfers in progress end at their next callback
  // before the workers are joined.
  CancelScope stopping;
  TALVORO_SEQUENCE_CHECKER(sequence);  // requests: GUI thread only
};

}  // namespace talvoro::ui
