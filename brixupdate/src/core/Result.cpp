/*
 * Gives every error code its fixed spelling and turns a failed system call into an error record.
 * The error number picks one of a few codes, and the message joins the operation, the path and the
 * system's own text. The number is passed in rather than read here, so a caller must capture errno
 * before another call can overwrite it.
 */
#include "brixupdate/src/core/Result.h"

#include <cerrno>
#include <cstring>

#include "brixupdate/src/core/Text.h"

namespace brixupdate {

char const* toString(ErrorCode code) {
  switch (code) {
    case ErrorCode::network: return "network";
    case ErrorCode::httpStatus: return "http-status";
    case ErrorCode::cancelled: return "cancelled";
    case ErrorCode::invalidManifest: return "invalid-manifest";
    case ErrorCode::unsupportedFormat: return "unsupported-format";
    case ErrorCode::wrongApp: return "wrong-app";
    case ErrorCode::noPackage: return "no-package";
    case ErrorCode::badSignature: return "bad-signature";
    case ErrorCode::tooLarge: return "too-large";
    case ErrorCode::sizeMismatch: return "size-mismatch";
    case ErrorCode::hashMismatch: return "hash-mismatch";
    case ErrorCode::unsafePackage: return "unsafe-package";
    case ErrorCode::corruptPackage: return "corrupt-package";
    case ErrorCode::notWritable: return "not-writable";
    case ErrorCode::needsElevation: return "needs-elevation";
    case ErrorCode::elevationDeclined: return "elevation-declined";
    case ErrorCode::diskFull: return "disk-full";
    case ErrorCode::busy: return "busy";
    case ErrorCode::inUse: return "in-use";
    case ErrorCode::notFound: return "not-found";
    case ErrorCode::helperMissing: return "helper-missing";
    case ErrorCode::launchFailed: return "launch-failed";
    case ErrorCode::invalidArgument: return "invalid-argument";
    // Shares the final return with values outside the enumeration, so the function answers with a
    // valid string for those too.
    case ErrorCode::io: break;
  }
  return "io";
}

namespace {

// Several error numbers fold into one code, so the finer difference survives only in the message:
// EACCES and EROFS both become notWritable. A number not listed, such as EIO, becomes io.
ErrorCode codeOf(std::int32_t errnum) {
  switch (errnum) {
    case EPERM:
    case EACCES:
    case EROFS: return ErrorCode::notWritable;
    case ENOENT:
    case ENOTDIR: return ErrorCode::notFound;
    case EBUSY:
    case ETXTBSY: return ErrorCode::inUse;
    case ENOSPC: return ErrorCode::diskFull;
    default: return ErrorCode::io;
  }
}

// Returns a string of its own, because the text may live in the local buffer, which is gone after
// the return.
std::string systemText(std::int32_t errnum) {
  char buffer[256] = {};
  // The GNU form returns the text, which may or may not live in the buffer.
  return ::strerror_r(errnum, buffer, sizeof buffer);
}

}  // namespace

Error posixError(std::int32_t errnum, std::string const& what, std::filesystem::path const& path) {
  return Error{codeOf(errnum), what + " " + toUtf8(path) + ": " + systemText(errnum)};
}

}  // namespace brixupdate
