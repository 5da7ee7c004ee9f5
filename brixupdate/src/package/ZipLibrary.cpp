// Which zip library table the package reader uses: the linked one the
// installer names, or the module the main program opens on first use.
#include "brixupdate/src/package/ZipLibrary.h"

#include <atomic>
#include <string>

#include "base/module.h"

namespace brixupdate {
namespace {

std::atomic<ZipLibrary const*> given{nullptr};

struct Opened {
  ZipLibrary const* library = nullptr;
  std::string failure;
};

Opened const& opened() {
  static Opened const module = [] {
    auto const found = talvoro::findModuleEntry(kZipModuleFile, BRIXUPDATE_ZIP_MODULE, kZipModuleEntry);
    if (found.address == nullptr) return Opened{nullptr, found.failure};
    auto const* library = reinterpret_cast<ZipLibrary const* (*)()>(found.address)();
    return Opened{library, library != nullptr ? "" : "no table"};
  }();
  return module;
}

}  // namespace

ZipLibrary const* zipLibrary() {
  if (ZipLibrary const* library = given.load()) return library;
  return opened().library;
}

std::string zipLibraryFailure() { return given.load() != nullptr ? "" : opened().failure; }

void useZipLibrary(ZipLibrary const& library) { given.store(&library); }

}  // namespace brixupdate
