// What every list source does with a row it no longer has (the list shrank
// and the control has not been told yet): each read gives nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kit/virtual_list.h"

namespace talvoro::testing {

struct PastTheEnd {
  char const* name;
  std::size_t rows;   // rows the source holds
  std::size_t asked;  // the row read
};

inline std::vector<PastTheEnd> const& pastTheEndReads() {
  static std::vector<PastTheEnd> const cases = {{"empty list", 0, 0}, {"one past the end", 2, 2}, {"far past", 2, 40}};
  return cases;
}

// Every read of row `asked` gives nothing.
inline void expectNoRow(kit::ListSource const& source, std::size_t asked, std::string const& name) {
  EXPECT_EQ(source.rowId(asked), "") << name;
  EXPECT_EQ(source.rowText(asked).utf8_string(), "") << name;
  EXPECT_EQ(source.cellText(asked, 0).utf8_string(), "") << name;
  EXPECT_EQ(source.cellText(asked, 1).utf8_string(), "") << name;
  EXPECT_EQ(source.rowImage(asked), -1) << name;
}

}  // namespace talvoro::testing
