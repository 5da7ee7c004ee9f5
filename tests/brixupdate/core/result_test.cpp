/*
 * Checks the error layer that the updater's calls return through: the text form of ErrorCode, the
 * translation of errno values by posixError, and Result, which holds a value or an Error. The
 * first two tests walk tables and print the failing number, so a wrong row can be found without a
 * debugger.
 */
#include "brixupdate/src/core/Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace brixupdate {
namespace {

TEST(ErrorCodeTest, SpelledNames) {
  struct Case {
    int value;
    char const* name;
  };
  // The values are written as numbers to pin the numbering as well as the names. 23 is the real
  // "io"; 24, 200 and -1 lie outside the named range and must fall back to "io" too.
  Case const cases[] = {
      {0, "network"},          {1, "http-status"},        {2, "cancelled"},
      {3, "invalid-manifest"}, {4, "unsupported-format"}, {5, "wrong-app"},
      {6, "no-package"},       {7, "bad-signature"},      {8, "too-large"},
      {9, "size-mismatch"},    {10, "hash-mismatch"},     {11, "unsafe-package"},
      {12, "corrupt-package"}, {13, "not-writable"},      {14, "needs-elevation"},
      {15, "elevation-declined"}, {16, "disk-full"},      {17, "busy"},
      {18, "in-use"},          {19, "not-found"},         {20, "helper-missing"},
      {21, "launch-failed"},   {22, "invalid-argument"},  {23, "io"},
      {24, "io"},              {200, "io"},               {-1, "io"},
  };
  for (auto const& c : cases) {
    EXPECT_STREQ(toString(static_cast<ErrorCode>(c.value)), c.name) << c.value;
  }
}

TEST(PosixErrorTest, MapsErrorNumbersToCodes) {
  struct Case {
    int errnum;
    ErrorCode code;
  };
  // Errors with no closer code, such as EEXIST and EDQUOT, end as io, and so does 0. EDQUOT
  // doesn't count as diskFull, although ENOSPC does.
  Case const cases[] = {
      {EPERM, ErrorCode::notWritable}, {EACCES, ErrorCode::notWritable}, {EROFS, ErrorCode::notWritable},
      {ENOENT, ErrorCode::notFound},   {ENOTDIR, ErrorCode::notFound},   {EBUSY, ErrorCode::inUse},
      {ETXTBSY, ErrorCode::inUse},     {ENOSPC, ErrorCode::diskFull},    {EEXIST, ErrorCode::io},
      {0, ErrorCode::io},              {EIO, ErrorCode::io},             {EDQUOT, ErrorCode::io},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(posixError(c.errnum, "can't open", "/x").code, c.code) << c.errnum;
  }
}

TEST(PosixErrorTest, MessageIsActionPathAndSystemText) {
  Error const e = posixError(ENOENT, "can't read", "/tmp/a b/journal.json");
  EXPECT_EQ(e.code, ErrorCode::notFound);
  EXPECT_EQ(e.message, std::string("can't read /tmp/a b/journal.json: ") + std::strerror(ENOENT));

  Error const utf8 = posixError(EACCES, "can't write", "/tmp/\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(utf8.message, std::string("can't write /tmp/\xc3\xa9t\xc3\xa9: ") + std::strerror(EACCES));
}

TEST(ResultTest, HoldsValueOrError) {
  Result<std::string> good(std::string("v"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), "v");
  Result<std::string> bad(Error{ErrorCode::busy, "held"});
  ASSERT_FALSE(bad.ok());
  Error moved = std::move(bad).error();
  // The extra parentheses are needed because the preprocessor would split the macro argument at
  // the comma inside the braces.
  EXPECT_EQ(moved, (Error{ErrorCode::busy, "held"}));
  Result<Unit> unit(Unit{});
  EXPECT_TRUE(unit.ok());
}

}  // namespace
}  // namespace brixupdate
