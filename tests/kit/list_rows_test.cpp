// The one shape every list's rows are declared in: ids by the record's key or
// by place, records owned, lent or made on request, in stored order or not.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "kit/list_rows.h"

namespace kit {
namespace {

struct Record {
  std::string key;
  std::string name;
};

class Keyed : public ListRows<Record> {
 public:
  bool backwards = false;

 protected:
  std::size_t stored(std::size_t row) const override { return backwards ? items.size() - 1 - row : row; }
  std::string id(Record const& record) const override { return record.key; }
  std::string text(Record const& record) const override { return record.name + " (" + record.key + ")"; }
  std::string cell(Record const& record, std::size_t column) const override {
    return column == 0 ? record.name : column == 1 ? record.key : std::string();
  }
};

class Lent : public PlacedRows<Record, RowsIn<std::vector<Record>>> {
 protected:
  std::string text(Record const& record) const override { return record.name; }
};

class Made : public PlacedRows<Record, RowsThrough<Record>> {
 protected:
  std::string text(Record const& record) const override { return record.name; }
};

// Each row's id, line and first two cells, in the order the list shows them.
struct Shown {
  std::vector<std::string> ids, lines, first, second;
  bool operator==(Shown const&) const = default;
};

Shown shown(ListSource const& source) {
  Shown out;
  for (std::size_t row = 0; row < source.rowCount(); ++row) {
    out.ids.push_back(source.rowId(row));
    out.lines.push_back(source.rowText(row).utf8_string());
    out.first.push_back(source.cellText(row, 0).utf8_string());
    out.second.push_back(source.cellText(row, 1).utf8_string());
  }
  return out;
}

TEST(ListRows, EachShapeReadsItsRowsAndNothingPastTheEnd) {
  std::vector<Record> records = {{"a", "Ann"}, {"b", "Bo"}, {"c", "Cy"}};
  Keyed owned;
  owned.items = records;
  Keyed reversed;
  reversed.items = records;
  reversed.backwards = true;
  Keyed empty;
  empty.backwards = true;  // the last-first place of no row is never asked for
  Lent lent;
  lent.items.of = &records;
  Lent unlent;
  Made made;
  made.items.count = [&] { return records.size(); };
  made.items.at = [&](std::size_t place) { return records[place]; };
  Made halfMade;  // counted but with no way to read a row yet
  halfMade.items.count = [&] { return records.size(); };
  // Lent records change where they are: the list reads the owner's rows, not
  // a copy or a view of storage the owner has since replaced.
  records.push_back({"d", "Di"});

  struct Case {
    char const* name;
    ListSource const& source;
    Shown expected;
  };
  Shown const placed = {{"0", "1", "2", "3"}, {"Ann", "Bo", "Cy", "Di"}, {"Ann", "Bo", "Cy", "Di"}, {"", "", "", ""}};
  for (auto const& c : std::vector<Case>{
           {"owned, keyed by record",
            owned,
            {{"a", "b", "c"}, {"Ann (a)", "Bo (b)", "Cy (c)"}, {"Ann", "Bo", "Cy"}, {"a", "b", "c"}}},
           {"owned, shown last first",
            reversed,
            {{"c", "b", "a"}, {"Cy (c)", "Bo (b)", "Ann (a)"}, {"Cy", "Bo", "Ann"}, {"c", "b", "a"}}},
           {"owned, none", empty, {}},
           {"lent, keyed by place", lent, placed},
           {"not lent yet", unlent, {}},
           {"made on request, keyed by place", made, placed},
           {"no way to make a row yet", halfMade, {}},
       }) {
    EXPECT_EQ(shown(c.source), c.expected) << c.name;
    // The control may ask for a row the list no longer has.
    std::size_t const count = c.source.rowCount();
    for (std::size_t const asked : {count, count + 1, count + 40}) {
      EXPECT_EQ(c.source.rowId(asked), "") << c.name << ", row " << asked;
      EXPECT_EQ(c.source.rowText(asked), "") << c.name << ", row " << asked;
      EXPECT_EQ(c.source.cellText(asked, 0), "") << c.name << ", row " << asked;
      EXPECT_EQ(c.source.rowImage(asked), -1) << c.name << ", row " << asked;
    }
  }
}

// The rows are read on the GUI thread, where they change: a worker that read
// them would race the view writing them.
TEST(ListRowsDeathTest, AReadFromAnotherThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Keyed rows;
        rows.items.push_back((Record{"a1", "Ann"}));
        rows.items.push_back((Record{"b2", "Bo"}));
        EXPECT_EQ(rows.rowText(1), "Bo (b2)");  // the control reads it here first
        std::thread([&] { (void)rows.rowCount(); }).join();
      },
      "used on another thread");
}

}  // namespace
}  // namespace kit
