// Full repaints of game tables on a virtual display: a card table of four
// zones holding 52 cards, and a 100-square board with 20 snakes, ladders and
// arrows. Each repaint lays every canvas out again and paints it into a
// bitmap through the graphics context. Printed: milliseconds per full
// repaint (median and worst of 200) for each table.
// Goal: under 16 ms per full repaint.
// Without a display or a session bus the program runs itself again under
// xvfb-run and a session bus of its own.
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/virtual_display.h"
#include "ui/games/table_canvas.h"

namespace {

using Clock = std::chrono::steady_clock;
using talvoro::ui::TableCanvas;
namespace games = talvoro::games;

constexpr int kRounds = 200;

std::vector<TableCanvas::ZoneLook> cardTable() {
  static char const* const ranks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
  static char const suits[] = {'S', 'H', 'D', 'C'};
  std::vector<TableCanvas::ZoneLook> zones;
  for (int z = 0; z < 4; ++z) {
    TableCanvas::ZoneLook look;
    look.zone.id = "hand" + std::to_string(z);
    look.zone.label = "Hand " + std::to_string(z + 1);
    look.plan.arrange = z == 3 ? games::Arrangement::Pile : games::Arrangement::Spread;
    look.surface = games::Surface::Felt;
    look.onSurface = true;
    look.surfaceFirst = z == 0;
    look.surfaceLast = z == 3;
    look.actionable = z == 0;
    for (int r = 0; r < 13; ++r) {
      games::Piece p;
      p.id = std::string(ranks[r]) + suits[z];
      p.kind = "card";
      p.label = p.id;
      p.value = p.id;
      p.faceUp = z != 3;
      p.selectable = r % 2 == 0;
      look.zone.pieces.push_back(std::move(p));
    }
    look.chosen = {"AS", "5S"};
    zones.push_back(std::move(look));
  }
  return zones;
}

TableCanvas::ZoneLook boardTable() {
  TableCanvas::ZoneLook look;
  look.zone.id = "board";
  look.zone.label = "Board";
  look.plan.arrange = games::Arrangement::Board;
  look.plan.board = games::BoardLayout{};
  look.plan.board->valueCaption = true;
  look.plan.board->links = {{"snake", games::LinkKind::Snake}, {"ladder", games::LinkKind::Ladder}};
  look.surface = games::Surface::Board;
  look.onSurface = true;
  look.surfaceFirst = look.surfaceLast = true;
  for (int i = 0; i < 100; ++i) {
    games::Piece p;
    p.id = "s" + std::to_string(i);
    p.kind = "square";
    p.label = "Square " + std::to_string(i + 1);
    p.value = i + 1;
    if (i % 5 == 2) {
      int const target = i < 50 ? i + 37 : i - 41;
      p.to = "s" + std::to_string(target);
      p.token = i % 3 == 0 ? "snake" : i % 3 == 1 ? "ladder" : "arrow";
    }
    if (i == 7) p.seats = {1, 2};
    look.zone.pieces.push_back(std::move(p));
  }
  look.seatNames = {{1, "Ann"}, {2, "Bo"}};
  return look;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void repaint(std::vector<TableCanvas*> const& canvases, std::vector<TableCanvas::ZoneLook> const& looks) {
  for (std::size_t i = 0; i < canvases.size(); ++i) {
    canvases[i]->showZone(looks[i]);
    wxSize const size(canvases[i]->GetClientSize().x, canvases[i]->laidOut().height);
    wxBitmap bitmap(size.x, std::max(size.y, 1), 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) canvases[i]->paintOn(*gc, size);
  }
}

void measure(char const* name, wxFrame* frame, std::vector<TableCanvas::ZoneLook> const& looks) {
  std::vector<TableCanvas*> canvases;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    auto* canvas = new TableCanvas(frame, TableCanvas::Kind::Zone);
    canvas->SetSize(900, 400);
    canvases.push_back(canvas);
  }
  repaint(canvases, looks);  // fonts and caches warm up
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    auto const start = Clock::now();
    repaint(canvases, looks);
    times.push_back(ms(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  std::printf("%s: %.2f ms median, %.2f ms worst per full repaint (goal under 16 ms)\n", name, times[times.size() / 2],
              times.back());
  for (auto* canvas : canvases) canvas->Destroy();
}

}  // namespace

int main(int argc, char** argv) {
  talvoro::bench::onVirtualDisplay(argc, argv, TALVORO_BENCH_DBUS_SESSION);
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "tables", wxDefaultPosition, wxSize(960, 800));
  frame->Show();
  measure("card table, four zones of 52 cards", frame, cardTable());
  measure("board of 100 squares with 20 links", frame, {boardTable()});
  frame->Destroy();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
