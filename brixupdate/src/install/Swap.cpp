#include "brixupdate/src/install/Swap.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "brixupdate/src/core/Text.h"

namespace brixupdate {

namespace {

constexpr std::uint64_t kProgressCap = 1048576;

// Cuts at every "/", keeping empty pieces.
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> pieces;
  for (;;) {
    auto const slash = path.find('/');
    pieces.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return pieces;
}

std::string join(std::vector<std::string> const& pieces, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < pieces.size(); ++i) {
    if (i > 0) out += '/';
    out += pieces[i];
  }
  return out;
}

// The entry of `names` that is `name`: the same bytes, or else the first
// with the same case-folded form.
std::optional<std::string> pick(std::vector<std::string> const& names, std::string const& name) {
  for (auto const& candidate : names)
    if (candidate == name) return candidate;
  auto const folded = foldCase(name);
  for (auto const& candidate : names)
    if (foldCase(candidate) == folded) return candidate;
  return std::nullopt;
}

// Follows `pieces` down from `base`, each piece matched as `pick` does.
// The names found, as far as they go (all of them when the path is there).
std::vector<std::string> findCaseless(FileSystem& files, std::filesystem::path base,
                                      std::vector<std::string> const& pieces) {
  std::vector<std::string> found;
  for (auto const& piece : pieces) {
    auto listed = files.list(base);
    if (!listed.ok()) break;
    auto match = pick(listed.value(), piece);
    if (!match) break;
    base /= pathFromUtf8(*match);
    found.push_back(std::move(*match));
  }
  return found;
}

// The workspace folder and the write probes, which no swap moves.
bool isWorkspaceName(std::string const& name) {
  return foldCase(name) == ".brixupdate" || name.starts_with(kProbePrefix);
}

void placeExecutable(std::vector<std::string>& names, std::string const& top, bool first) {
  auto const folded = foldCase(top);
  auto it = std::find_if(names.begin(), names.end(), [&](std::string const& n) { return foldCase(n) == folded; });
  if (it == names.end()) return;
  std::string name = std::move(*it);
  names.erase(it);
  if (first)
    names.insert(names.begin(), std::move(name));
  else
    names.push_back(std::move(name));
}

Result<std::vector<Move>> planBundle(FileSystem& files, Workspace const& workspace, std::string_view id) {
  std::vector<Move> moves;
  auto const name = pathFromUtf8(workspace.bundle);
  auto const stage = workspace.stage(id);
  if (stage.empty() || workspace.bundle.empty() || !files.exists(stage / name))
    return Error{ErrorCode::notFound, "the staged bundle " + workspace.bundle + " is missing"};
  if (files.exists(workspace.target / name)) moves.push_back({Root::target, Root::backup, workspace.bundle});
  moves.push_back({Root::stage, Root::target, workspace.bundle});
  return moves;
}

Result<std::vector<Move>> planFolder(FileSystem& files, Workspace const& workspace, std::string_view id,
                                     std::vector<std::string> const& preserve, std::string_view executable) {
  auto installed = TRY(files.list(workspace.target));
  auto const stage = workspace.stage(id);
  auto staged = stage.empty() ? Result<std::vector<std::string>>(Error{ErrorCode::notFound, "no staging folder"})
                              : files.list(stage);
  if (!staged.ok())
    return Error{ErrorCode::notFound, "the staged update is missing: " + staged.error().message};

  // The preserved paths the install has, in the install's own letter case.
  auto sorted = preserve;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> kept;
  for (auto const& wanted : sorted) {
    TRY(workspace.resolve(Root::target, id, wanted));
    auto const folded = foldCase(wanted);
    bool const covered = std::any_of(kept.begin(), kept.end(), [&](std::string const& k) {
      auto const fk = foldCase(k);
      return folded == fk || folded.starts_with(fk + "/");
    });
    if (covered) continue;
    auto const pieces = split(wanted);
    auto const found = findCaseless(files, workspace.target, pieces);
    if (found.size() != pieces.size()) continue;
    kept.push_back(join(found, found.size()));
  }

  // Nothing moves in an install folder that holds what isn't ours.
  if (auto foreign = foreignEntries(installed, staged.value(), preserve, executable); !foreign.empty())
    return foreignEntriesError(foreign);

  // What the new tree brings in, one name per case-folded form.
  std::vector<std::string> incoming;
  for (auto const& name : staged.value()) {
    auto const folded = foldCase(name);
    if (std::none_of(incoming.begin(), incoming.end(), [&](std::string const& n) { return foldCase(n) == folded; }))
      incoming.push_back(name);
  }

  std::vector<Move> moves;
  std::vector<std::string> preservedTop;
  for (auto const& k : kept) {
    auto const pieces = split(k);
    // The update's counterpart of the preserved path, found without regard
    // to letter case: a file where the path needs a folder is a conflict,
    // and a counterpart of the whole path is set aside before the user's
    // copy takes its place.
    auto const counterpart = findCaseless(files, stage, pieces);
    for (std::size_t depth = 1; depth <= counterpart.size() && depth < pieces.size(); ++depth) {
      auto const ancestor = join(counterpart, depth);
      if (!files.isDirectory(stage / pathFromUtf8(ancestor)))
        return Error{ErrorCode::invalidArgument,
                     "the preserved path " + k + " conflicts with the update's file " + ancestor};
    }
    bool const shipped = counterpart.size() == pieces.size();
    if (shipped) moves.push_back({Root::stage, Root::replaced, join(counterpart, counterpart.size())});
    moves.push_back({Root::target, Root::stage, k});
    if (pieces.size() == 1) {
      preservedTop.push_back(k);
      // The update's own top-level copy is set aside: the user's copy, under
      // the install's name, comes in instead.
      if (shipped) std::erase(incoming, counterpart.front());
    }
    // The user's copy lies in the new tree under the install's first name;
    // it comes in even when the update's name differs only in case.
    if (std::find(incoming.begin(), incoming.end(), pieces.front()) == incoming.end())
      incoming.push_back(pieces.front());
  }

  std::vector<std::string> outgoing;
  for (auto const& name : installed) {
    if (isWorkspaceName(name)) continue;
    if (std::find(preservedTop.begin(), preservedTop.end(), name) != preservedTop.end()) continue;
    outgoing.push_back(name);
  }
  std::sort(incoming.begin(), incoming.end());

  auto const top = topLevelOf(executable);
  auto const foldedTop = foldCase(top);
  if (std::none_of(incoming.begin(), incoming.end(), [&](std::string const& n) { return foldCase(n) == foldedTop; }))
    return Error{ErrorCode::notFound, "the update has no " + std::string(executable)};
  placeExecutable(outgoing, top, false);
  placeExecutable(incoming, top, true);

  for (auto const& name : outgoing) moves.push_back({Root::target, Root::backup, name});
  for (auto const& name : incoming) moves.push_back({Root::stage, Root::target, name});
  return moves;
}

}  // namespace

std::vector<std::string> foreignEntries(std::vector<std::string> const& installed,
                                        std::vector<std::string> const& shipped,
                                        std::vector<std::string> const& preserve, std::string_view executable) {
  std::vector<std::string> known{foldCase(topLevelOf(executable)), foldCase(kResourcesFolder)};
  for (auto const& name : shipped) known.push_back(foldCase(name));
  for (auto const& path : preserve) known.push_back(foldCase(topLevelOf(path)));
  std::vector<std::string> foreign;
  for (auto const& name : installed) {
    if (isWorkspaceName(name)) continue;
    if (std::find(known.begin(), known.end(), foldCase(name)) == known.end()) foreign.push_back(name);
  }
  return foreign;
}

Error foreignEntriesError(std::vector<std::string> const& foreign) {
  std::string names;
  for (auto const& name : foreign) names += (names.empty() ? "" : ", ") + name;
  return Error{ErrorCode::notWritable, "the install folder holds entries that don't belong to this app (" + names +
                                           "); it updates itself only in a folder of its own"};
}

Result<std::vector<Move>> planSwap(FileSystem& files, Workspace const& workspace, std::string_view id,
                                   std::vector<std::string> const& preserve, std::string_view executable) {
  if (workspace.layout == Layout::bundle) return planBundle(files, workspace, id);
  return planFolder(files, workspace, id, preserve, executable);
}

Swapper::Swapper(FileSystem& files, Workspace workspace, std::string id, RetryPolicy retry, SleepFn sleep, LogFn log)
    : files(files),
      workspace(std::move(workspace)),
      id(std::move(id)),
      retry(retry),
      sleep(std::move(sleep)),
      logFn(std::move(log)) {}

void Swapper::log(std::string const& line) const {
  if (logFn) logFn(line);
}

Result<Unit> Swapper::moveWithRetry(std::filesystem::path const& from, std::filesystem::path const& to,
                                    std::string_view label) {
  std::int32_t attempt = 1;
  auto delay = retry.retryDelayMs;
  for (;;) {
    auto moved = files.move(from, to);
    if (moved.ok()) return moved;
    Error error = std::move(moved.error());
    bool const busy = error.code == ErrorCode::inUse || error.code == ErrorCode::notWritable;
    if (busy && attempt < retry.retryAttempts) {
      log("retrying " + std::string(label) + " after: " + error.message);
      if (sleep) sleep(delay);
      delay = std::min(delay * 2, retry.retryMaxDelayMs);
      ++attempt;
      continue;
    }
    std::string const what = busy ? " is in use or locked by another program" : " couldn't be moved";
    return Error{error.code, std::string(label) + what + " (" + error.message + ")"};
  }
}

Result<Unit> Swapper::apply(std::vector<Move> const& moves) {
  if (moves.empty()) return Unit{};
  auto const progress = workspace.progress(id);
  if (progress.empty())
    return Error{ErrorCode::invalidArgument, "unsafe attempt id in the update journal: \"" + id + "\""};
  for (auto const& move : moves) {
    auto from = TRY(workspace.resolve(move.from, id, move.path));
    auto to = TRY(workspace.resolve(move.to, id, move.path));
    auto moved = moveWithRetry(from, to, move.path);
    if (!moved.ok()) {
      log("swap stopped: " + moved.error().message);
      return moved;
    }
    if (auto noted = files.appendDurable(progress, "+"); !noted.ok()) return noted;
  }
  return Unit{};
}

Result<Unit> Swapper::undo(std::vector<Move> const& moves) {
  auto const progress = workspace.progress(id);
  std::uint64_t done = 0;
  bool read = false;
  if (!progress.empty()) {
    auto bytes = files.readFile(progress, kProgressCap);
    if (bytes.ok()) {
      done = bytes.value().size();
      read = true;
    } else if (bytes.error().code != ErrorCode::notFound) {
      return std::move(bytes.error());
    }
  }
  auto const count = static_cast<std::size_t>(std::min<std::uint64_t>(done + 1, moves.size()));

  std::optional<Error> first;
  for (std::size_t i = count; i-- > 0;) {
    auto const& move = moves[i];
    auto from = workspace.resolve(move.from, id, move.path);
    auto to = workspace.resolve(move.to, id, move.path);
    if (!from.ok() || !to.ok()) {
      if (!first) first = !from.ok() ? from.error() : to.error();
      continue;
    }
    if (files.exists(to.value()) && !files.exists(from.value())) {
      auto back = moveWithRetry(to.value(), from.value(), move.path);
      if (!back.ok()) {
        log("undo couldn't restore " + move.path + ": " + back.error().message);
        if (!first) first = back.error();
      }
    }
  }
  if (first) return std::move(*first);
  if (read) (void)files.removeAll(progress);
  return Unit{};
}

}  // namespace brixupdate
