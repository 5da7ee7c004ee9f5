#include "brixupdate/src/install/Journal.h"

#include <array>
#include <utility>

#include "brixupdate/src/core/StrictJson.h"

namespace brixupdate {

namespace {

using ordered = OrderedJson;

constexpr std::array<std::pair<JournalState, std::string_view>, 6> kStates{{
    {JournalState::staged, "staged"},
    {JournalState::swapping, "swapping"},
    {JournalState::swapped, "swapped"},
    {JournalState::confirmed, "confirmed"},
    {JournalState::rollingBack, "rolling-back"},
    {JournalState::rolledBack, "rolled-back"},
}};

constexpr std::array<std::pair<Root, std::string_view>, 4> kRoots{{
    {Root::target, "target"},
    {Root::stage, "stage"},
    {Root::backup, "backup"},
    {Root::replaced, "replaced"},
}};

template <typename Value, std::size_t N>
std::optional<Value> lookup(std::array<std::pair<Value, std::string_view>, N> const& table, std::string_view name) {
  for (auto const& [value, text] : table)
    if (text == name) return value;
  return std::nullopt;
}

std::string rootName(Root root) {
  for (auto const& [value, text] : kRoots)
    if (value == root) return std::string(text);
  return {};
}

// Reads members of one object and remembers the first problem met.
class Reader {
 public:
  explicit Reader(json const& object) : object(object) {}

  std::int64_t integer(char const* key, std::int64_t fallback) {
    auto const it = object.find(key);
    if (it == object.end()) return fallback;
    if (it->is_number_integer()) {
      return it->is_number_unsigned() ? static_cast<std::int64_t>(it->get<std::uint64_t>()) : it->get<std::int64_t>();
    }
    problem(std::string(key) + " must be an integer");
    return fallback;
  }

  std::string string(char const* key, bool required) {
    auto const it = object.find(key);
    if (it == object.end()) {
      if (required) problem(std::string(key) + " is missing");
      return {};
    }
    if (!it->is_string()) {
      problem(std::string(key) + " must be a string");
      return {};
    }
    return it->get<std::string>();
  }

  std::vector<std::string> strings(char const* key) {
    auto const it = object.find(key);
    if (it == object.end()) return {};
    if (!it->is_array()) {
      problem(std::string(key) + " must be an array");
      return {};
    }
    std::vector<std::string> items;
    for (auto const& item : *it) {
      if (!item.is_string()) {
        problem(std::string(key) + " must hold strings");
        return {};
      }
      items.push_back(item.get<std::string>());
    }
    return items;
  }

  void problem(std::string text) {
    if (first.empty()) first = std::move(text);
  }
  std::string const& found() const { return first; }

 private:
  json const& object;
  std::string first;
};

json const* member(json const& object, char const* key) {
  auto const it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Error damaged(std::string const& problem) {
  return Error{ErrorCode::io, "the update journal is damaged: " + problem};
}

}  // namespace

std::string toString(JournalState state) {
  for (auto const& [value, text] : kStates)
    if (value == state) return std::string(text);
  return {};
}

bool isTerminal(JournalState state) {
  return state == JournalState::confirmed || state == JournalState::rolledBack;
}

std::string toJson(Journal const& journal) {
  ordered out = ordered::object();
  out["journal"] = 1;
  out["id"] = journal.id;
  out["app"] = journal.app;
  out["from"] = journal.from;
  out["to"] = journal.to;
  out["state"] = toString(journal.state);
  out["layout"] = journal.layout == Layout::bundle ? "bundle" : "folder";
  out["executable"] = journal.executable;
  out["package"] = journal.package;
  out["preserve"] = journal.preserve;
  ordered relaunch = ordered::object();
  relaunch["args"] = journal.relaunchArgs;
  relaunch["cwd"] = journal.relaunchCwd;
  out["relaunch"] = std::move(relaunch);
  ordered timeouts = ordered::object();
  timeouts["exitMs"] = journal.exitMs.count();
  timeouts["confirmMs"] = journal.confirmMs.count();
  timeouts["retryAttempts"] = journal.retry.retryAttempts;
  timeouts["retryDelayMs"] = journal.retry.retryDelayMs.count();
  timeouts["retryMaxDelayMs"] = journal.retry.retryMaxDelayMs.count();
  out["timeouts"] = std::move(timeouts);
  ordered moves = ordered::array();
  for (auto const& move : journal.moves) {
    ordered item = ordered::object();
    item["from"] = rootName(move.from);
    item["to"] = rootName(move.to);
    item["path"] = move.path;
    moves.push_back(std::move(item));
  }
  out["moves"] = std::move(moves);
  if (journal.outcome) {
    ordered outcome = ordered::object();
    outcome["result"] = journal.outcome->result;
    outcome["reason"] = journal.outcome->reason;
    outcome["detail"] = journal.outcome->detail;
    out["outcome"] = std::move(outcome);
  }
  out["reported"] = journal.reported;
  if (!journal.lastError.empty()) out["lastError"] = journal.lastError;
  return writeJsonFile(out);
}

Result<Journal> parseJournal(std::string_view text) {
  auto parsed = parseStrictJson(text, 8);
  if (!parsed.ok()) return damaged(parsed.error().message);
  json const& root = parsed.value();
  if (!root.is_object()) return damaged("not an object");
  {
    Reader version(root);
    if (version.integer("journal", 0) != 1) return damaged("unknown journal version");
  }

  Journal journal;
  Reader r(root);
  journal.id = r.string("id", true);
  journal.app = r.string("app", true);
  journal.from = r.string("from", true);
  journal.to = r.string("to", true);
  if (auto const state = lookup(kStates, r.string("state", true))) {
    journal.state = *state;
  } else {
    r.problem("unknown state");
  }
  auto const layout = r.string("layout", true);
  journal.layout = layout == "bundle" ? Layout::bundle : Layout::folder;
  if (layout != "folder" && layout != "bundle") r.problem("unknown layout");
  journal.executable = r.string("executable", true);
  journal.package = r.string("package", false);
  journal.preserve = r.strings("preserve");
  journal.lastError = r.string("lastError", false);

  if (auto const* relaunch = member(root, "relaunch"); relaunch && relaunch->is_object()) {
    Reader inner(*relaunch);
    journal.relaunchArgs = inner.strings("args");
    journal.relaunchCwd = inner.string("cwd", false);
    if (!inner.found().empty()) r.problem("relaunch." + inner.found());
  }

  if (auto const* timeouts = member(root, "timeouts"); timeouts && timeouts->is_object()) {
    Reader inner(*timeouts);
    journal.exitMs = std::chrono::milliseconds(inner.integer("exitMs", journal.exitMs.count()));
    journal.confirmMs = std::chrono::milliseconds(inner.integer("confirmMs", journal.confirmMs.count()));
    journal.retry.retryAttempts = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(inner.integer("retryAttempts", journal.retry.retryAttempts)));
    journal.retry.retryDelayMs =
        std::chrono::milliseconds(inner.integer("retryDelayMs", journal.retry.retryDelayMs.count()));
    journal.retry.retryMaxDelayMs =
        std::chrono::milliseconds(inner.integer("retryMaxDelayMs", journal.retry.retryMaxDelayMs.count()));
    if (!inner.found().empty()) r.problem("timeouts." + inner.found());
  }

  if (auto const* moves = member(root, "moves")) {
    if (!moves->is_array()) {
      r.problem("moves must be an array");
    } else {
      for (auto const& item : *moves) {
        if (!item.is_object()) {
          r.problem("a move must be an object");
          break;
        }
        Reader inner(item);
        auto const from = lookup(kRoots, inner.string("from", true));
        auto const to = lookup(kRoots, inner.string("to", true));
        auto path = inner.string("path", true);
        if (!from || !to || !inner.found().empty() || path.empty()) {
          r.problem("a move is malformed");
          break;
        }
        journal.moves.push_back(Move{*from, *to, std::move(path)});
      }
    }
  }

  if (auto const* outcome = member(root, "outcome"); outcome && outcome->is_object()) {
    Reader inner(*outcome);
    JournalOutcome read;
    read.result = inner.string("result", true);
    read.reason = inner.string("reason", false);
    read.detail = inner.string("detail", false);
    journal.outcome = std::move(read);
    if (!inner.found().empty()) r.problem("outcome." + inner.found());
  }

  if (auto const* reported = member(root, "reported"); reported && reported->is_boolean())
    journal.reported = reported->get<bool>();

  if (!r.found().empty()) return damaged(r.found());
  return journal;
}

}  // namespace brixupdate
