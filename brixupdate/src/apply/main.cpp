// brixupdate-apply: installs a staged update (see Entry.h).
#include <string>
#include <vector>

#include "base/sha256_module.h"
#include "brixupdate/src/apply/Entry.h"
#include "brixupdate/src/package/ZipLibrary.h"

int main(int argc, char** argv) {
  // The installer runs as a copy of itself alone: the libraries the program
  // opens as modules are linked here.
  brixupdate::useZipLibrary(brixupdate::linkedZipLibrary());
  talvoro::useSha256Module(talvoro::linkedSha256Module());
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return brixupdate::apply::run(args);
}
