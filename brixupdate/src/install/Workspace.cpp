#include "brixupdate/src/install/Workspace.h"

#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Text.h"

namespace brixupdate {

namespace {

std::filesystem::path normalised(std::filesystem::path const& path) {
  auto lexical = path.lexically_normal();
  if (!lexical.has_filename() && lexical.has_parent_path()) lexical = lexical.parent_path();
  return lexical;
}

bool goodPiece(std::string_view piece) {
  if (piece.empty() || piece == "." || piece == "..") return false;
  return piece.find_first_of(std::string_view(":\\\0", 3)) == std::string_view::npos;
}

}  // namespace

Workspace Workspace::forInstall(std::filesystem::path const& install, Layout layout) {
  auto const path = normalised(install);
  Workspace w;
  w.layout = layout;
  if (layout == Layout::bundle) {
    w.target = path.parent_path();
    w.bundle = toUtf8(path.filename());
    w.folder = w.target / pathFromUtf8("." + w.bundle + ".brixupdate");
  } else {
    w.target = path;
    w.folder = path / ".brixupdate";
  }
  return w;
}

std::optional<Workspace> Workspace::fromWork(std::filesystem::path const& work) {
  auto const path = normalised(work);
  std::string const name = toUtf8(path.filename());
  std::string_view constexpr suffix = ".brixupdate";
  if (name == suffix) return Workspace{Layout::folder, path.parent_path(), path, {}};
  if (name.size() >= 13 && name.starts_with('.') && name.ends_with(suffix)) {
    std::string inner = name.substr(1, name.size() - 1 - suffix.size());
    if (inner.size() >= 5 && inner.ends_with(".app"))
      return Workspace{Layout::bundle, path.parent_path(), path, std::move(inner)};
  }
  return std::nullopt;
}

std::filesystem::path Workspace::installDir() const {
  return layout == Layout::bundle ? target / pathFromUtf8(bundle) : target;
}

std::filesystem::path Workspace::root(Root which, std::string_view id) const {
  switch (which) {
    case Root::target:
      return target;
    case Root::stage:
      return stage(id);
    case Root::backup:
      return backup(id);
    case Root::replaced:
      return replaced(id);
  }
  return {};
}

std::filesystem::path Workspace::attempt(std::string_view id) const {
  if (!isValidId(id)) return {};
  return folder / "stage" / pathFromUtf8(id);
}

std::filesystem::path Workspace::stage(std::string_view id) const {
  auto const base = attempt(id);
  return base.empty() ? base : base / "new";
}

std::filesystem::path Workspace::replaced(std::string_view id) const {
  auto const base = attempt(id);
  return base.empty() ? base : base / "replaced";
}

std::filesystem::path Workspace::progress(std::string_view id) const {
  auto const base = attempt(id);
  return base.empty() ? base : base / "progress";
}

std::filesystem::path Workspace::backup(std::string_view id) const {
  if (!isValidId(id)) return {};
  return folder / "backup" / pathFromUtf8(id);
}

std::filesystem::path Workspace::run(std::string_view id) const {
  if (!isValidId(id)) return {};
  return folder / "run" / pathFromUtf8(id);
}

std::filesystem::path Workspace::downloads() const { return folder / "downloads"; }
std::filesystem::path Workspace::trash() const { return folder / "trash"; }
std::filesystem::path Workspace::logs() const { return folder / "logs"; }
std::filesystem::path Workspace::lock() const { return folder / "lock"; }
std::filesystem::path Workspace::journal() const { return folder / "journal.json"; }
std::filesystem::path Workspace::history() const { return folder / "history.json"; }

Result<std::filesystem::path> Workspace::resolve(Root which, std::string_view id, std::string_view relative) const {
  auto path = root(which, id);
  if (which != Root::target && path.empty())
    return Error{ErrorCode::invalidArgument, "unsafe attempt id in the update journal: \"" + std::string(id) + "\""};
  std::string_view rest = relative;
  for (;;) {
    auto const slash = rest.find('/');
    auto const piece = rest.substr(0, slash);
    if (!goodPiece(piece))
      return Error{ErrorCode::invalidArgument,
                   "unsafe path in the update journal: \"" + std::string(relative) + "\""};
    path /= pathFromUtf8(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return path;
}

std::string topLevelOf(std::string_view relative) {
  return std::string(relative.substr(0, relative.find('/')));
}

}  // namespace brixupdate
