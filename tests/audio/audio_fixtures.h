// Paths of the audio fixtures made at build time and of the damaged and
// unusual sounds kept in tests/audio/files, and small readers.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace talvoro::testing {

inline std::string fixture(std::string const& name) {
  char const* dir = std::getenv("TALVORO_AUDIO_FIXTURES");
  return std::string(dir ? dir : ".") + "/" + name;
}

inline std::string fixtureBytes(std::string const& name) {
  std::ifstream in(fixture(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string sampleFile(std::string const& name) {
  return std::string(TALVORO_AUDIO_FILES) + "/" + name;
}

inline std::string sampleBytes(std::string const& name) {
  std::ifstream in(sampleFile(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace talvoro::testing
