// The toolkit's list beside a bare wxWidgets data view over
// wxDataViewVirtualListModel (a fixed-width text column, the plainest fast
// form), both over the same rows, side by side in one run on a virtual
// display. The bare view is measured twice: named for a screen reader, as
// every list is under one (its tree view then has GTK's accessible object,
// which hears of every row added or removed), and without that object.
//  - show: from making the control until its rows are first drawn;
//  - refresh: every row read again with the selection kept, until the
//    toolkit has nothing left to do;
//  - append: a page of 25 rows added at the end, likewise;
//  - select: each row in turn, the time per row.
// Each figure of the list is then printed as a ratio of the named bare
// view's (the goal) and of the unnamed one's.
// Without a display or a session bus the program runs itself again under
// xvfb-run and a session bus of its own.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/toolkit.h"
#include "bench/virtual_display.h"
#include "kit/virtual_list.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kPage = 25;

// The rows both controls show: ids and spoken lines of the length a feed has.
class Rows : public kit::ListSource {
 public:
  explicit Rows(std::size_t count) { grow(count); }
  void grow(std::size_t count) {
    while (ids.size() < count) {
      auto const n = std::to_string(ids.size());
      ids.push_back("p-" + n);
      texts.push_back("Ann Lee, Morning walk number " + n + ", 2 minutes, 3 reactions, 5 comments, yesterday");
    }
  }
  void shrink(std::size_t count) {
    ids.resize(count);
    texts.resize(count);
  }
  std::size_t rowCount() const override { return ids.size(); }
  std::string rowId(std::size_t row) const override { return ids[row]; }
  wxString rowText(std::size_t row) const override { return wxString::FromUTF8(texts[row]); }
  wxString cellText(std::size_t row, std::size_t) const override { return rowText(row); }

  std::vector<std::string> ids;
  std::vector<std::string> texts;
};

// One control under test.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual wxWindow* window() = 0;
  virtual GtkWidget* tree() = 0;
  virtual void refresh() = 0;
  virtual void append() = 0;
  virtual void select(std::size_t row) = 0;
};

class ListSubject : public Subject {
 public:
  ListSubject(wxWindow* parent, Rows& rows) : list(parent, rows, options()) {}
  wxWindow* window() override { return list.window(); }
  GtkWidget* tree() override { return static_cast<wxDataViewCtrl*>(list.window())->GtkGetTreeView(); }
  void refresh() override { list.refresh(true); }
  void append() override { list.appendRows(); }
  void select(std::size_t row) override { list.selectRow(row); }

 private:
  static kit::VirtualListOptions options() {
    kit::VirtualListOptions options;
    options.label = "Feed";
    return options;
  }
  kit::VirtualList list;
};

class BareModel : public wxDataViewVirtualListModel {
 public:
  explicit BareModel(Rows& source) : wxDataViewVirtualListModel(static_cast<unsigned>(source.rowCount())), rows(source) {}
  unsigned GetColumnCount() const override { return 1; }
  wxString GetColumnType(unsigned) const override { return "string"; }
  void GetValueByRow(wxVariant& value, unsigned row, unsigned) const override {
    value = row < rows.texts.size() ? wxString::FromUTF8(rows.texts[row]) : wxString();
  }
  bool SetValueByRow(wxVariant const&, unsigned, unsigned) override { return false; }

 private:
  Rows& rows;
};

class BareSubject : public Subject {
 public:
  BareSubject(wxWindow* parent, Rows& source, bool named) : rows(source) {
    ctrl = new wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_NO_HEADER);
    model = new BareModel(rows);
    ctrl->AssociateModel(model);
    model->DecRef();
    ctrl->AppendTextColumn("Items", 0, wxDATAVIEW_CELL_INERT, 16);
    if (named) atk_object_set_name(gtk_widget_get_accessible(ctrl->GtkGetTreeView()), "Feed");
    if (rows.rowCount() > 0) select(0);
  }
  ~BareSubject() override { ctrl->Destroy(); }
  wxWindow* window() override { return ctrl; }
  GtkWidget* tree() override { return ctrl->GtkGetTreeView(); }
  void refresh() override {
    wxDataViewItem const item = ctrl->GetSelection();
    unsigned const row = item.IsOk() ? model->GetRow(item) : 0;
    model->Reset(static_cast<unsigned>(rows.rowCount()));
    if (row < rows.rowCount()) select(row);
  }
  void append() override {
    while (model->GetCount() < rows.rowCount()) model->RowAppended();
  }
  void select(std::size_t row) override {
    wxDataViewItem const item = model->GetItem(static_cast<unsigned>(row));
    ctrl->Select(item);
    ctrl->EnsureVisible(item);
  }

 private:
  Rows& rows;
  wxDataViewCtrl* ctrl = nullptr;
  BareModel* model = nullptr;
};

enum Kind : int { Unnamed = 0, List = 1, Bare = 2 };

using talvoro::bench::settle;

wxPanel* panel() {
  static wxPanel* const shown = [] {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "List bench", wxDefaultPosition, wxSize(800, 600));
    auto* inside = new wxPanel(frame);
    inside->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->Show();
    settle();
    return inside;
  }();
  return shown;
}

gboolean onDraw(GtkWidget*, cairo_t*, gpointer drawn) {
  *static_cast<bool*>(drawn) = true;
  return FALSE;
}

// A subject of the given kind, laid out in the frame; `drawn` turns true
// once its rows were drawn.
std::unique_ptr<Subject> make(Kind kind, Rows& rows, bool& drawn) {
  drawn = false;
  std::unique_ptr<Subject> subject;
  if (kind == List) {
    subject = std::make_unique<ListSubject>(panel(), rows);
  } else {
    subject = std::make_unique<BareSubject>(panel(), rows, kind == Bare);
  }
  g_signal_connect_after(subject->tree(), "draw", G_CALLBACK(onDraw), &drawn);
  panel()->GetSizer()->Add(subject->window(), 1, wxEXPAND);
  panel()->Layout();
  return subject;
}

void waitUntil(bool const& done) {
  auto const limit = Clock::now() + 20s;
  while (!done && Clock::now() < limit) {
    settle();
    if (!done) std::this_thread::sleep_for(100us);
  }
}

void done(std::unique_ptr<Subject>& subject) {
  subject.reset();
  settle();
}

double seconds(Clock::time_point begin) { return std::chrono::duration<double>(Clock::now() - begin).count(); }

void BM_Show(benchmark::State& state) {
  Rows rows(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    bool drawn = false;
    auto const begin = Clock::now();
    auto subject = make(static_cast<Kind>(state.range(0)), rows, drawn);
    waitUntil(drawn);
    state.SetIterationTime(seconds(begin));
    if (!drawn) state.SkipWithError("never drawn");
    done(subject);
  }
}

void BM_Refresh(benchmark::State& state) {
  Rows rows(static_cast<std::size_t>(state.range(1)));
  bool drawn = false;
  auto subject = make(static_cast<Kind>(state.range(0)), rows, drawn);
  waitUntil(drawn);
  subject->select(rows.rowCount() / 2);
  settle();
  for (auto _ : state) {
    auto const begin = Clock::now();
    subject->refresh();
    settle();
    state.SetIterationTime(seconds(begin));
  }
  done(subject);
}

void BM_AppendPage(benchmark::State& state) {
  std::size_t const count = static_cast<std::size_t>(state.range(1));
  Rows rows(count);
  bool drawn = false;
  auto subject = make(static_cast<Kind>(state.range(0)), rows, drawn);
  waitUntil(drawn);
  for (auto _ : state) {
    rows.grow(rows.rowCount() + kPage);
    auto const begin = Clock::now();
    subject->append();
    settle();
    state.SetIterationTime(seconds(begin));
  }
  done(subject);
}

// The time per row of selecting every row in turn.
void BM_SelectEachRow(benchmark::State& state) {
  Rows rows(static_cast<std::size_t>(state.range(1)));
  bool drawn = false;
  auto subject = make(static_cast<Kind>(state.range(0)), rows, drawn);
  waitUntil(drawn);
  for (auto _ : state) {
    auto const begin = Clock::now();
    for (std::size_t row = 0; row < rows.rowCount(); ++row) subject->select(row);
    settle();
    state.SetIterationTime(seconds(begin) / static_cast<double>(rows.rowCount()));
  }
  done(subject);
}

void sides(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"list", "rows"});
  for (long rows : {10000L, 100000L}) {
    bench->Args({Bare, rows});
    bench->Args({List, rows});
    bench->Args({Unnamed, rows});
  }
}

// Each figure is the median of three repetitions: the machine may be busy.
BENCHMARK(BM_Show)->Apply(sides)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_Refresh)->Apply(sides)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_AppendPage)
    ->Apply(sides)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3);
BENCHMARK(BM_SelectEachRow)
    ->Apply(sides)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2)
    ->Repetitions(3);

// Prints the runs as usual and keeps each figure's median for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (auto const& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      // "BM_Show/list:1/rows:10000": the figure, the side and the size.
      std::string const name = run.benchmark_name();
      auto const first = name.find('/');
      auto const side = name.find("list:", first);
      auto const size = name.find("/rows:");
      if (first == std::string::npos || side == std::string::npos || size == std::string::npos) continue;
      Key const key{name.substr(3, first - 3), std::stol(name.substr(size + 6))};
      char const kind = name[side + 5];
      (kind == '1' ? list : kind == '2' ? bare : unnamed)[key] = run.GetAdjustedRealTime();
      units[key.figure] = benchmark::GetTimeUnitString(run.time_unit);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nThe list beside the bare data view (list / named bare view, goal: at most 1.2;"
                " list / unnamed bare view):\n");
    for (auto const& [key, time] : list) {
      auto const named = bare.find(key);
      auto const plain = unnamed.find(key);
      if (named == bare.end() || plain == unnamed.end() || named->second <= 0 || plain->second <= 0) continue;
      char const* unit = units[key.figure].c_str();
      std::printf("  %-14s %7ld rows: %6.2f  %6.2f  (%.3f %s against %.3f and %.3f %s)\n", key.figure.c_str(),
                  key.rows, time / named->second, time / plain->second, time, unit, named->second, plain->second,
                  unit);
    }
    auto const shown = list.find(Key{"Show", 100000});
    if (shown != list.end()) {
      std::printf("  100000 rows shown in %.0f ms (goal: under 1000 ms)\n", shown->second);
    }
  }

 private:
  struct Key {
    std::string figure;
    long rows;
    bool operator<(Key const& other) const {
      return figure != other.figure ? figure < other.figure : rows < other.rows;
    }
  };
  std::map<Key, double> list;
  std::map<Key, double> bare;
  std::map<Key, double> unnamed;
  std::map<std::string, std::string> units;
};

}  // namespace

int main(int argc, char** argv) {
  talvoro::bench::onVirtualDisplay(argc, argv, TALVORO_BENCH_DBUS_SESSION);
  benchmark::Initialize(&argc, argv);
  wxEventLoop loop;
  if (!talvoro::bench::startToolkit("kit_list_bench", loop)) return 1;
  {
    // The first control of a run pays for loading fonts and themes: not
    // counted on either side.
    Rows rows(100);
    bool drawn = false;
    for (Kind kind : {Bare, List, Unnamed}) {
      auto subject = make(kind, rows, drawn);
      waitUntil(drawn);
      done(subject);
    }
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  talvoro::bench::stopToolkit();
  return 0;
}
