// Seals every file below a folder into a sound pack under this build's key.
// Entry names are the files' paths relative to the folder, with "/".
//
//   soundpack OUTPUT.pak FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "audio/sound_pack.h"

// Exits with 2 for wrong arguments, 1 when listing, reading or writing fails or there is nothing
// to seal, and 0 once the pack is written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.pak FOLDER\n", argv[0]);
    return 2;
  }
  std::filesystem::path const output = argv[1];
  std::filesystem::path const folder = argv[2];
  std::map<std::string, std::vector<unsigned char>> files;
  std::error_code error;
  // The error_code overloads end the loop on a listing failure instead of throwing, so the check
  // after the loop can report it.
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened has its fail bit set without the end-of-file bit, which stops
    // the run before anything is written.
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "soundpack: can't read %s\n", it->path().c_str());
      return 1;
    }
    // With FOLDER `sounds`, the file `sounds/ui/open.wav` becomes the entry `ui/open.wav`.
    files[it->path().lexically_relative(folder).generic_string()] = std::move(bytes);
  }
  // Tested before the empty check, so a folder that can't be listed isn't reported as having no
  // files.
  if (error) {
    std::fprintf(stderr, "soundpack: can't list %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  if (files.empty()) {
    std::fprintf(stderr, "soundpack: no files in %s\n", folder.c_str());
    return 1;
  }
  if (!talvoro::audio::writeSoundPack(output, talvoro::audio::appSoundPackKey(), files)) {
    std::fprintf(stderr, "soundpack: can't write %s\n", output.c_str());
    return 1;
  }
  std::printf("soundpack: %zu sounds sealed into %s\n", files.size(), output.c_str());
  return 0;
}
