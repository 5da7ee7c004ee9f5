// The rows a list holds are read on the GUI thread, where they change: a
// worker that read them would race the view writing them.
#include "kit/list_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kit {
namespace {

class Names : public ListRows<std::string> {
 protected:
  std::string id(std::string const& row) const override { return row; }
  std::string text(std::string const& row) const override { return "Name " + row; }
};

TEST(ListRowsDeathTest, AReadFromAnotherThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> const people{"ann", "bo"};
  EXPECT_DEATH(
      {
        Names names;
        names.items = people;
        EXPECT_EQ(names.rowText(1), "Name bo");  // the control reads it here first
        std::thread([&] { (void)names.rowCount(); }).join();
      },
      "used on another thread");
}

}  // namespace
}  // namespace kit
