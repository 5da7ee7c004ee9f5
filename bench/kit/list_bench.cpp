// The toolkit's list beside a bare wxWidgets data view over
// wxDataViewVirtualListModel (a fixed-width text column, the plainest fast
// form), both over the same rows in the same window, on a virtual display.
// The bare view is measured twice: named for a screen reader the way the
// list names itself, as every list is under one (its tree view then has
// GTK's accessible object, which hears of every row added or removed), and
// without that object.
//  - show: from making the control until it has drawn its rows and the
//    toolkit has nothing left to do;
//  - refresh: every row read again with the selection kept, likewise;
//  - append: a page of 25 rows added at the end, likewise;
//  - select: each row in turn, the time per row.
// The toolkit's loop runs as in the program, GLib dispatching by priority,
// so work queued behind a drawing (and the drawing it causes) is counted.
// A busy machine makes single runs swing, so every case is measured many
// times with the sides taking turns (bare, list, unnamed bare, then the next
// order), each time as wall time and as the CPU time of the process, which
// a busy machine changes far less. The runs happen in several processes,
// each a round; with TALVORO_BENCH_BEFORE naming the Release build folder
// of an earlier revision (built with this benchmark), that revision's list
// runs in rounds between ours, so a change is measured before and after at
// once. Printed per case: the minimum and the median of each side, and the
// list's ratios to the named bare view (the goal: at most 1.2) and to the
// unnamed one, with the machine's load.
// Without a display or a session bus the program runs itself again under
// xvfb-run and a session bus of its own.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/toolkit.h"
#include "bench/virtual_display.h"
#include "kit/virtual_list.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kPage = 25;
constexpr long kSizes[] = {10000, 100000};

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
    // The first row, at the top, is in view already.
    if (rows.rowCount() > 0) ctrl->Select(model->GetItem(0));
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

// The sides, in the order they are printed.
enum Side : int { Bare = 0, List = 1, Unnamed = 2 };
constexpr Side kSides[] = {Bare, List, Unnamed};
char const* nameOf(Side side) {
  return side == Bare ? "bare, named" : side == List ? "list" : "bare, unnamed";
}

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

// What a measurement reads: wall time, the process's CPU time (every
// thread, GTK's accessibility bus included) and the toolkit thread's own.
struct Stamp {
  Clock::time_point wall;
  double cpu = 0, thread = 0;
};

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Stamp now() { return {Clock::now(), cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), cpuSeconds(CLOCK_THREAD_CPUTIME_ID)}; }

// One measurement, and how often the control drew in it.
struct Sample {
  double wall = 0, cpu = 0, thread = 0;
  double draws = 0;
};

// The drawings of the control under test.
struct Drawings {
  int count = 0;
  Clock::time_point last;
};
Drawings drawings;

gboolean onDraw(GtkWidget*, cairo_t*, gpointer) {
  ++drawings.count;
  drawings.last = Clock::now();
  return FALSE;
}

Stamp runUntilQuiet();

// Runs the toolkit until it is quiet and measures from `begin`: the wall
// time until the control's last drawing (the toolkit may still run timers
// of its own that nobody sees), the CPU time until quiet.
Sample measureFrom(Stamp const& begin, double per = 1) {
  int const before = drawings.count;
  Stamp const end = runUntilQuiet();
  int const drawn = drawings.count - before;
  Clock::time_point const seen = drawn > 0 ? drawings.last : end.wall;
  return {std::chrono::duration<double>(seen - begin.wall).count() / per, (end.cpu - begin.cpu) / per,
          (end.thread - begin.thread) / per, static_cast<double>(drawn)};
}

// A subject of the given side, laid out in the frame.
std::unique_ptr<Subject> make(Side side, Rows& rows) {
  std::unique_ptr<Subject> subject;
  if (side == List) {
    subject = std::make_unique<ListSubject>(panel(), rows);
  } else {
    subject = std::make_unique<BareSubject>(panel(), rows, side == Bare);
  }
  g_signal_connect_after(subject->tree(), "draw", G_CALLBACK(onDraw), nullptr);
  panel()->GetSizer()->Add(subject->window(), 1, wxEXPAND);
  panel()->Layout();
  return subject;
}

gboolean markTimedOut(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

// Runs the toolkit's loop the way the program does, GLib dispatching by
// priority (GTK draws before the toolkit's idle work, which delivers its
// queued calls), until nothing happened for longer than three frames.
// Returns when the last thing happened, so the wait for quiet is not
// counted, and a drawing that comes a frame late is.
Stamp runUntilQuiet() {
  constexpr guint kQuietMs = 50;
  Stamp last = now();
  auto const limit = Clock::now() + 20s;
  while (Clock::now() < limit) {
    bool quiet = false;
    guint const timer = g_timeout_add(kQuietMs, markTimedOut, &quiet);
    g_main_context_iteration(nullptr, TRUE);
    if (quiet) {
      if (!g_main_context_pending(nullptr)) return last;
      continue;
    }
    g_source_remove(timer);
    last = now();
  }
  std::fprintf(stderr, "bench: the toolkit never came to rest\n");
  return last;
}

void done(std::unique_ptr<Subject>& subject) {
  subject.reset();
  runUntilQuiet();
}

// What a round prints of each measurement, read back by the driver.
void print(char const* figure, long rows, Side side, Sample const& sample) {
  std::printf("sample %s %ld %d %.9f %.9f %.9f %.0f\n", figure, rows, static_cast<int>(side), sample.wall,
              sample.cpu, sample.thread, sample.draws);
}

std::vector<Sample> show(Side side, Rows& rows) {
  Stamp const begin = now();
  auto subject = make(side, rows);
  Sample const sample = measureFrom(begin);
  if (sample.draws == 0) std::fprintf(stderr, "bench: a list of %zu rows was never drawn\n", rows.rowCount());
  done(subject);
  return {sample};
}

// A shown list with its middle row selected, refreshed a few times.
std::vector<Sample> refresh(Side side, Rows& rows) {
  auto subject = make(side, rows);
  runUntilQuiet();
  subject->select(rows.rowCount() / 2);
  runUntilQuiet();
  std::vector<Sample> samples;
  for (int i = 0; i < 3; ++i) {
    Stamp const begin = now();
    subject->refresh();
    samples.push_back(measureFrom(begin));
  }
  done(subject);
  return samples;
}

std::vector<Sample> append(Side side, Rows& rows) {
  std::size_t const count = rows.rowCount();
  auto subject = make(side, rows);
  runUntilQuiet();
  std::vector<Sample> samples;
  for (int i = 0; i < 5; ++i) {
    rows.grow(rows.rowCount() + kPage);
    Stamp const begin = now();
    subject->append();
    samples.push_back(measureFrom(begin));
  }
  done(subject);
  rows.shrink(count);
  return samples;
}

// The time per row of selecting every row in turn.
std::vector<Sample> selectEach(Side side, Rows& rows) {
  auto subject = make(side, rows);
  runUntilQuiet();
  Stamp const begin = now();
  for (std::size_t row = 0; row < rows.rowCount(); ++row) subject->select(row);
  Sample const sample = measureFrom(begin, static_cast<double>(rows.rowCount()));
  done(subject);
  return {sample};
}

struct Figure {
  char const* name;
  std::vector<Sample> (*measure)(Side, Rows&);
  int turns;  // per size and round
  double unit;  // seconds per printed unit
  char const* unitName;
};

Figure const kFigures[] = {
    {"show", show, 6, 1e-3, "ms"},
    {"refresh", refresh, 3, 1e-3, "ms"},
    {"append", append, 2, 1e-3, "ms"},
    {"select", selectEach, 1, 1e-6, "us"},
};

bool wanted(std::string const& only, char const* figure) {
  if (only.empty()) return true;
  std::istringstream names(only);
  for (std::string name; std::getline(names, name, ',');) {
    if (name == figure) return true;
  }
  return false;
}

// One round: every wanted figure at each size, the sides taking turns and
// starting with another side each turn, each measurement printed.
int measureRound(std::string const& only) {
  wxEventLoop loop;
  if (!talvoro::bench::startToolkit("kit_list_bench", loop)) return 1;
  {
    // The first control of a process pays for loading fonts and themes: not
    // counted on either side.
    Rows rows(100);
    for (Side side : kSides) {
      auto subject = make(side, rows);
      runUntilQuiet();
      done(subject);
    }
  }
  for (Figure const& figure : kFigures) {
    if (!wanted(only, figure.name)) continue;
    for (long size : kSizes) {
      Rows rows(static_cast<std::size_t>(size));
      for (int turn = 0; turn < figure.turns; ++turn) {
        for (int k = 0; k < 3; ++k) {
          Side const side = kSides[(turn + k) % 3];
          for (Sample const& sample : figure.measure(side, rows)) print(figure.name, size, side, sample);
        }
      }
      std::fflush(stdout);
    }
  }
  talvoro::bench::stopToolkit();
  return 0;
}

// The driver: rounds in child processes, read back and summed up.

double loadNow() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t const middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double minimum(std::vector<double> const& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Runs one round of `program`; its measurements are added to `into`.
using Key = std::tuple<std::string, long, int>;  // figure, rows, side
using Samples = std::map<Key, std::vector<Sample>>;

bool runRound(std::string const& program, std::string const& only, Samples& into) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string round = "--round", figures = "--figures=" + only;
  std::string path = program;
  char* argv[] = {path.data(), round.data(), figures.data(), nullptr};
  pid_t child = 0;
  int const failed = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (failed != 0) {
    close(out[0]);
    return false;
  }
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::istringstream lines(text);
  int measured = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string tag, figure;
    long rows = 0;
    int side = 0;
    Sample sample;
    if (fields >> tag >> figure >> rows >> side >> sample.wall >> sample.cpu >> sample.thread >> sample.draws &&
        tag == "sample") {
      into[{figure, rows, side}].push_back(sample);
      ++measured;
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && measured > 0;
}

struct Revision {
  std::string label, program;
  Samples samples;
  int rounds = 0;
};

std::vector<double> pick(std::vector<Sample> const& samples, double Sample::*field) {
  std::vector<double> values;
  for (Sample const& sample : samples) values.push_back(sample.*field);
  return values;
}

void summarize(std::vector<Revision> const& revisions, std::string const& only, double loadLow, double loadHigh) {
  std::printf("\nThe list beside the bare data view: minimum and median of each side, in wall time and in the\n"
              "process's CPU time (the toolkit thread's own in brackets), and the median number of times the\n"
              "control drew; load %.1f-%.1f on %u cores.\n",
              loadLow, loadHigh, std::thread::hardware_concurrency());
  struct Field {
    double Sample::*field;
    char const* name;
  };
  Field const fields[] = {{&Sample::wall, "wall"}, {&Sample::cpu, "cpu"}};
  std::vector<std::string> ratios;
  for (Figure const& figure : kFigures) {
    if (!wanted(only, figure.name)) continue;
    for (long size : kSizes) {
      std::printf("\n%s, %ld rows (%s; min / median)\n", figure.name, size, figure.unitName);
      for (Revision const& revision : revisions) {
        for (Side side : kSides) {
          auto const found = revision.samples.find({figure.name, size, side});
          if (found == revision.samples.end()) continue;
          auto const& samples = found->second;
          auto const thread = pick(samples, &Sample::thread);
          std::printf("  %-7s %-14s wall %8.3f %8.3f   cpu %8.3f %8.3f  [%8.3f %8.3f]  drawn %2.0f  (%zu runs)\n",
                      revision.label.c_str(), nameOf(side), minimum(pick(samples, &Sample::wall)) / figure.unit,
                      median(pick(samples, &Sample::wall)) / figure.unit,
                      minimum(pick(samples, &Sample::cpu)) / figure.unit,
                      median(pick(samples, &Sample::cpu)) / figure.unit, minimum(thread) / figure.unit,
                      median(thread) / figure.unit, median(pick(samples, &Sample::draws)), samples.size());
        }
        auto const list = revision.samples.find({figure.name, size, List});
        if (list == revision.samples.end()) continue;
        for (Side against : {Bare, Unnamed}) {
          auto const bare = revision.samples.find({figure.name, size, against});
          if (bare == revision.samples.end()) continue;
          std::string line;
          char text[160];
          for (Field const& field : fields) {
            double const lowBare = minimum(pick(bare->second, field.field));
            double const midBare = median(pick(bare->second, field.field));
            if (lowBare <= 0 || midBare <= 0) continue;
            // Each list run has the bare run of its own turn beside it.
            std::vector<double> paired;
            for (std::size_t i = 0; i < std::min(list->second.size(), bare->second.size()); ++i) {
              if (bare->second[i].*field.field > 0) paired.push_back(list->second[i].*field.field / bare->second[i].*field.field);
            }
            std::snprintf(text, sizeof text, "   %s %5.2f %5.2f %5.2f", field.name,
                          minimum(pick(list->second, field.field)) / lowBare,
                          median(pick(list->second, field.field)) / midBare, median(paired));
            line += text;
          }
          std::snprintf(text, sizeof text, "  %-7s %-8s %6ld rows, list / %-14s", revision.label.c_str(),
                        figure.name, size, nameOf(against));
          ratios.push_back(text + line);
        }
      }
    }
  }
  std::printf("\nRatios of the list to the bare view: of the minimums, of the medians, and the median of each\n"
              "run's ratio to the bare run of its turn (goal against the named view: at most 1.2):\n");
  for (auto const& line : ratios) std::printf("%s\n", line.c_str());
  for (Revision const& revision : revisions) {
    auto const shown = revision.samples.find({"show", 100000, List});
    if (shown == revision.samples.end()) continue;
    std::printf("  %-7s 100000 rows shown in %.0f ms, median (goal: under 1000 ms)\n", revision.label.c_str(),
                median(pick(shown->second, &Sample::wall)) * 1e3);
  }
}

int drive(int rounds, std::string const& only) {
  std::vector<Revision> revisions;
  if (char const* before = std::getenv("TALVORO_BENCH_BEFORE"); before != nullptr && *before != 0) {
    auto const program = std::filesystem::path(before) / "bench/kit/kit_list_bench";
    if (std::filesystem::exists(program)) {
      revisions.push_back({"before", program.string(), {}, 0});
    } else {
      std::fprintf(stderr, "bench: no %s; measuring this revision alone\n", program.c_str());
    }
  }
  revisions.push_back({revisions.empty() ? "" : "after", std::filesystem::canonical("/proc/self/exe").string(), {}, 0});
  double loadLow = loadNow(), loadHigh = loadLow;
  for (int r = 0; r < rounds; ++r) {
    // Before and after take turns at going first.
    for (std::size_t i = 0; i < revisions.size(); ++i) {
      Revision& revision = revisions[(i + static_cast<std::size_t>(r)) % revisions.size()];
      if (runRound(revision.program, only, revision.samples)) {
        ++revision.rounds;
      } else {
        std::fprintf(stderr, "bench: a round of %s failed\n", revision.program.c_str());
      }
      double const load = loadNow();
      loadLow = std::min(loadLow, load);
      loadHigh = std::max(loadHigh, load);
    }
  }
  summarize(revisions, only, loadLow, loadHigh);
  for (Revision const& revision : revisions) {
    if (revision.rounds == 0) return 1;
  }
  return 0;
}

}  // namespace

// Options: --rounds=N (rounds per revision, 4 unless given),
// --figures=show,refresh,... (all unless given).
int main(int argc, char** argv) {
  talvoro::bench::onVirtualDisplay(argc, argv, TALVORO_BENCH_DBUS_SESSION);
  bool inRound = false;
  int rounds = 4;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string const arg = argv[i];
    if (arg == "--round") {
      inRound = true;
    } else if (arg.starts_with("--rounds=")) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else if (arg.starts_with("--figures=")) {
      only = arg.substr(10);
    }
  }
  return inRound ? measureRound(only) : drive(rounds, only);
}
