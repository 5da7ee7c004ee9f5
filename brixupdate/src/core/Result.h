// The update library's own failure vocabulary: a value-or-error result, the
// empty value, the error record with its closed list of codes, and the
// progress record handed to progress callbacks. No failure leaves the library
// as an exception.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "base/result.h"

namespace brixupdate {

using Unit = talvoro::Unit;

enum class ErrorCode : std::int32_t {
  network = 0,
  httpStatus = 1,
  cancelled = 2,
  invalidManifest = 3,
  unsupportedFormat = 4,
  wrongApp = 5,
  noPackage = 6,
  badSignature = 7,
  tooLarge = 8,
  sizeMismatch = 9,
  hashMismatch = 10,
  unsafePackage = 11,
  corruptPackage = 12,
  notWritable = 13,
  needsElevation = 14,
  elevationDeclined = 15,
  diskFull = 16,
  busy = 17,
  inUse = 18,
  notFound = 19,
  helperMissing = 20,
  launchFailed = 21,
  invalidArgument = 22,
  io = 23,
};

// The code's spelled name ("http-status", "unsafe-package", ...); any value
// outside the list reads "io".
char const* toString(ErrorCode code);

struct Error {
  ErrorCode code = ErrorCode::io;
  std::string message;

  // The answer of work that threw instead of answering.
  static Error thrown(std::string what) { return Error{ErrorCode::io, std::move(what)}; }

  friend bool operator==(Error const&, Error const&) = default;
};

// Exactly one of a value (alternative 0) or an Error (alternative 1).
template <typename T>
using Result = talvoro::Result<T, Error>;

struct Progress {
  enum class Stage : std::int32_t { download = 0, verify = 1, extract = 2 };

  Stage stage = Stage::download;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// The error of a failed system call: the code follows from the error number,
// the message reads "<what> <path>: <system text>".
Error posixError(std::int32_t errnum, std::string const& what, std::filesystem::path const& path);

}  // namespace brixupdate
