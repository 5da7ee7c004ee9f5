// Which decoder a source gets, and the demuxer its name suggests.
#include <memory>
#include <string>

#include "audio/stream_decoder.h"

namespace talvoro::audio {
namespace {

// Changes ASCII letters only, so the result doesn't depend on the locale and the bytes of UTF-8
// names stay as they are.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// The last dot may belong to a directory, as in "a.b/file"; the "extension" is then ".b/file",
// matches nothing and leads to the platform decoder.
std::unique_ptr<StreamDecoder> makeStreamDecoder(std::string const& source, NetworkOptions const& network) {
  bool const remote = source.find("://") != std::string::npos;
  auto const dot = source.rfind('.');
  std::string const extension = dot == std::string::npos ? std::string() : lower(source.substr(dot));
  if (!remote && (extension == ".opus" || extension == ".ogg")) return makeOpusFileDecoder();
  return makePlatformDecoder(network);
}

std::string typeHint(std::string const& source) {
  std::string const path = source.substr(0, source.find_first_of("?#"));
  auto const dot = path.rfind('.');
  // A slash after the last dot means the dot sits in a host or directory name, so "a.mp3/file"
  // gives no hint.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
  std::string const extension = lower(path.substr(dot));
  if (extension == ".m4a" || extension == ".mp4" || extension == ".m4b") return "mov";
  if (extension == ".aac") return "aac";
  if (extension == ".mp3") return "mp3";
  if (extension == ".wav") return "wav";
  if (extension == ".caf") return "caf";
  return {};
}

}  // namespace talvoro::audio
