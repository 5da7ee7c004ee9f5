// The game screens' helpers at the toolkit's edge: the rows of their lists
// (an id and a line each), a server's text on a control, and whether the
// focus sits in a window.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <string>

#include "kit/list_rows.h"
#include "kit/utf8.h"
#include "ui/games/table_rules.h"

namespace talvoro::ui {

// A list source over plain rows: the table's zones, seats and information,
// and the Games screen's lists.
class TableRows : public kit::ListRows<Row> {
 protected:
  std::string id(Row const& row) const override { return row.id; }
  std::string text(Row const& row) const override { return row.text; }
};

// A server's text on a control: its ampersands are no mnemonics.
inline wxString controlText(std::string const& text) { return kit::fromUtf8(escapeAmpersands(text)); }

}  // namespace talvoro::ui
