// Libraries the program opens when it first needs them, not at start: a
// module is a shared library with one entry point, looked for beside the
// running program (where it is installed) and then at its build path. A
// module is opened once for the process and never closed.
#pragma once

#include <string>

namespace talvoro {

// Where a module's entry was found, or why it was not.
struct ModuleLookup {
  void* address = nullptr;
  std::string failure;  // when address is null: what went wrong, for the log
};

// The address of `entry` in the module file `fileName`, opened now if it is
// not open yet, looked for beside the program and then at `buildPath`;
// logs nothing (the base library has no log). Any thread.
ModuleLookup findModuleEntry(std::string const& fileName, std::string const& buildPath, char const* entry);

// The address of `entry` in the module file `fileName`, opened now if it is
// not open yet; null, after a warning in the log, when neither place holds a
// module that opens and has the entry. Any thread.
void* moduleEntry(std::string const& fileName, std::string const& buildPath, char const* entry);

// What the module's entry, a function taking nothing, returns: its table of
// functions; null as above.
template <typename Table>
Table const* moduleTable(std::string const& fileName, std::string const& buildPath, char const* entry) {
  using Entry = Table const* (*)();
  auto const function = reinterpret_cast<Entry>(moduleEntry(fileName, buildPath, entry));
  return function != nullptr ? function() : nullptr;
}

}  // namespace talvoro
