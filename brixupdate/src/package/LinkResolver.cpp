#include "brixupdate/src/package/LinkResolver.h"

#include <optional>

#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/package/PackagePath.h"

namespace brixupdate {

// One case-folded name component of the package; `target` is set when the
// path down to this node is a link.
struct LinkResolver::Node {
  std::unordered_map<std::string, std::unique_ptr<Node>> children;
  std::optional<std::string> target;

  Node const* child(std::string_view folded) const {
    auto const found = children.find(std::string(folded));
    return found == children.end() ? nullptr : found->second.get();
  }
};

namespace {

constexpr std::size_t kMaxTarget = 1024;
constexpr int kMaxSteps = 40;
// How many components pass between two looks at the stop token.
constexpr std::size_t kStopEvery = 4096;

constexpr std::string_view kLoop = "resolves through more than 40 links (a loop)";

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t const at = text.find('/', start);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

Error linkError(std::string const& name, std::string_view problem) {
  return Error{ErrorCode::unsafePackage, "link \"" + name + "\" " + std::string(problem)};
}

// What is wrong with a link's target as a whole, or nothing.
std::optional<std::string> targetProblem(std::string_view target) {
  if (target.empty()) return "has an empty target";
  if (target.size() > kMaxTarget) return "has a target longer than 1024 bytes";
  if (!isValidUtf8(target)) return "has a target that is not UTF-8";
  if (target.front() == '/') return "points to an absolute path";
  if (target.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) {
    return "has a target with ':', '\\' or NUL";
  }
  return std::nullopt;
}

}  // namespace

// A folder reached while following targets: its tree node (null once the
// path leaves every link's name), the folder above it and its depth below the
// package's root. Places are shared, so taking over where a link leads costs
// nothing however deep it is.
struct LinkResolver::Place {
  mutable std::shared_ptr<Place const> up;
  Node const* node = nullptr;
  std::size_t depth = 0;

  // Lets go of the folders above one at a time: a path thousands of folders
  // deep must not be freed by as many nested calls.
  ~Place() {
    std::shared_ptr<Place const> next = std::move(up);
    while (next && next.use_count() == 1) next = std::move(next->up);
  }
};

// Follows targets with every link's own outcome worked out once, so a link
// reached again (a chain that many links point onto) costs one look-up.
//
// Following a target is the same wherever the walk comes from: a link is a
// tree node, so the folder it sits in, and with it where its target leads, is
// fixed. What the walk through a link adds is counted as the links it passed
// ("attempts"): reaching link X after `steps` links fails as a loop exactly
// when steps + X's attempts reach the limit, as following X's target in place
// would have found.
class LinkResolver::Walk {
 public:
  explicit Walk(Node const* root) : root(std::make_shared<Place const>(Place{nullptr, root, 0})) {}

  struct Outcome {
    bool ok = false;
    PlacePtr place;       // where the target leads, when ok
    std::string problem;  // what is wrong, when not
    // Links passed while following the target (one that failed included);
    // kMaxSteps + 1 for a loop.
    int attempts = 0;
  };

  // Follows `target` from the folder `from`. `nesting` counts the links being
  // followed around this one.
  Outcome follow(PlacePtr from, std::string_view target, int nesting) {
    if (auto problem = targetProblem(target)) return failed(std::move(*problem), 0);
    PlacePtr here = std::move(from);
    int steps = 0;
    std::size_t start = 0;
    while (start <= target.size()) {
      std::size_t end = target.find('/', start);
      if (end == std::string_view::npos) end = target.size();
      std::string_view const part = target.substr(start, end - start);
      start = end + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (here->depth == 1) return failed("points outside the bundle", steps);
        here = here->up;
        continue;
      }
      if (auto problem = componentProblem(part)) return failed("has a target that " + *problem, steps);
      Node const* node = here->node ? here->node->child(foldCase(part)) : nullptr;
      if (!node || !node->target) {
        here = std::make_shared<Place const>(Place{here, node, here->depth + 1});
        continue;
      }
      Outcome const& through = linkAt(node, here, nesting + 1);
      if (steps + through.attempts >= kMaxSteps) return failed(std::string(kLoop), kMaxSteps + 1);
      if (!through.ok) return failed(through.problem, steps + 1 + through.attempts);
      steps += 1 + through.attempts;
      here = through.place;
    }
    Outcome out;
    out.ok = true;
    out.place = std::move(here);
    out.attempts = steps;
    return out;
  }

  // The folder that holds `name`, or null when the name is at the top level.
  PlacePtr folderOf(std::string_view name) const {
    PlacePtr here = root;
    for (std::size_t at = name.find('/'); at != std::string_view::npos; at = name.find('/')) {
      Node const* node = here->node ? here->node->child(foldCase(name.substr(0, at))) : nullptr;
      here = std::make_shared<Place const>(Place{here, node, here->depth + 1});
      name.remove_prefix(at + 1);
    }
    return here->depth == 0 ? nullptr : here;
  }

 private:
  static Outcome failed(std::string problem, int attempts) {
    Outcome out;
    out.problem = std::move(problem);
    out.attempts = attempts;
    return out;
  }

  // The outcome of following the link at `node`, which sits in `folder`.
  Outcome const& linkAt(Node const* node, PlacePtr const& folder, int nesting) {
    auto [entry, fresh] = outcomes.try_emplace(node);
    if (!fresh) {
      // Reached again while its own target is still being followed: the
      // walk goes round for ever.
      if (!entry->second) entry->second = failed(std::string(kLoop), kMaxSteps + 1);
      return *entry->second;
    }
    // More links deep than the limit allows: the outermost walk passes more
    // than the limit whatever lies further and fails as a loop, which ends
    // the check, so stop here rather than nest further.
    if (nesting > kMaxSteps) return *(entry->second = failed(std::string(kLoop), kMaxSteps + 1));
    Outcome out = follow(folder, *node->target, nesting);
    auto& stored = outcomes[node];
    stored = std::move(out);
    return *stored;
  }

  PlacePtr root;
  // A link's outcome; an empty one while its target is being followed.
  std::unordered_map<Node const*, std::optional<Outcome>> outcomes;
};

LinkResolver::LinkResolver() : root(std::make_unique<Node>()) {}

LinkResolver::~LinkResolver() = default;

void LinkResolver::addLink(std::string const& name, std::string const& target) {
  links[name] = target;
  Node* node = root.get();
  for (auto const& part : split(foldCase(name))) {
    auto& next = node->children[part];
    if (!next) next = std::make_unique<Node>();
    node = next.get();
  }
  // A later link of the same folded name replaces the earlier one.
  node->target = target;
}

void LinkResolver::addEntry(std::string const& name) { entries.push_back(name); }

// The first proper ancestor of `name` that is a link, or none.
LinkResolver::Node const* LinkResolver::linkUnder(std::string_view name) const {
  std::string const folded = foldCase(name);
  std::string_view rest = folded;
  Node const* node = root.get();
  for (std::size_t at = rest.find('/'); at != std::string_view::npos; at = rest.find('/')) {
    node = node->child(rest.substr(0, at));
    if (!node) return nullptr;
    if (node->target) return node;
    rest.remove_prefix(at + 1);
  }
  return nullptr;
}

Result<Unit> LinkResolver::check(std::stop_token const& stop) const {
  auto const cancelled = [] { return Error{ErrorCode::cancelled, "cancelled"}; };
  std::size_t seen = 0;
  for (auto const& name : entries) {
    if (++seen % kStopEvery == 0 && stop.stop_requested()) return cancelled();
    if (linkUnder(name)) {
      return Error{ErrorCode::unsafePackage, "package entry \"" + name + "\" lies under a symbolic link"};
    }
  }
  Walk walk(root.get());
  for (auto const& [name, target] : links) {
    if (stop.stop_requested()) return cancelled();
    if (linkUnder(name)) return linkError(name, "lies under another symbolic link");
    auto resolved = resolveWith(walk, name, target);
    if (!resolved) return resolved;
  }
  return Unit{};
}

Result<Unit> LinkResolver::resolve(std::string const& name, std::string const& target) const {
  Walk walk(root.get());
  return resolveWith(walk, name, target);
}

Result<Unit> LinkResolver::resolveWith(Walk& walk, std::string const& name, std::string const& target) const {
  PlacePtr folder = walk.folderOf(name);
  if (!folder) return linkError(name, "is not inside the bundle");
  auto const outcome = walk.follow(std::move(folder), target, 0);
  if (!outcome.ok) return linkError(name, outcome.problem);
  return Unit{};
}

}  // namespace brixupdate
