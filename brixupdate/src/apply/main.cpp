// brixupdate-apply: installs a staged update (see Entry.h).
#include <string>
#include <vector>

#include "brixupdate/src/apply/Entry.h"
#include "brixupdate/src/package/ZipLibrary.h"

int main(int argc, char** argv) {
  // The installer runs as a copy of itself alone: its zip library is linked.
  brixupdate::useZipLibrary(brixupdate::linkedZipLibrary());
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return brixupdate::apply::run(args);
}
