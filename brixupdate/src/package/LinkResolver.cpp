#include "brixupdate/src/package/LinkResolver.h"

#include <deque>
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

// Puts the target's components in front of the queue, or names its problem.
std::optional<std::string> expand(std::string_view target, std::deque<std::string>& queue) {
  if (target.empty()) return "has an empty target";
  if (target.size() > kMaxTarget) return "has a target longer than 1024 bytes";
  if (!isValidUtf8(target)) return "has a target that is not UTF-8";
  if (target.front() == '/') return "points to an absolute path";
  if (target.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) {
    return "has a target with ':', '\\' or NUL";
  }
  auto parts = split(target);
  queue.insert(queue.begin(), parts.begin(), parts.end());
  return std::nullopt;
}

}  // namespace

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
  for (auto const& [name, target] : links) {
    if (stop.stop_requested()) return cancelled();
    if (linkUnder(name)) return linkError(name, "lies under another symbolic link");
    auto resolved = resolve(name, target);
    if (!resolved) return resolved;
  }
  return Unit{};
}

Result<Unit> LinkResolver::resolve(std::string const& name, std::string const& target) const {
  std::vector<std::string> base = split(name);
  base.pop_back();
  if (base.empty()) return linkError(name, "is not inside the bundle");
  // nodes[i] is the tree node of base[0..i], or null once the path leaves
  // every link's name.
  std::vector<Node const*> nodes;
  nodes.reserve(base.size());
  for (auto const& part : base) {
    Node const* parent = nodes.empty() ? root.get() : nodes.back();
    nodes.push_back(parent ? parent->child(foldCase(part)) : nullptr);
  }
  std::deque<std::string> queue;
  if (auto problem = expand(target, queue)) return linkError(name, *problem);
  int steps = 0;
  while (!queue.empty()) {
    std::string const part = std::move(queue.front());
    queue.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (base.size() == 1) return linkError(name, "points outside the bundle");
      base.pop_back();
      nodes.pop_back();
      continue;
    }
    if (auto problem = componentProblem(part)) return linkError(name, "has a target that " + *problem);
    Node const* parent = nodes.back();
    Node const* node = parent ? parent->child(foldCase(part)) : nullptr;
    if (!node || !node->target) {
      base.push_back(part);
      nodes.push_back(node);
      continue;
    }
    if (steps == kMaxSteps) return linkError(name, "resolves through more than 40 links (a loop)");
    ++steps;
    if (auto problem = expand(*node->target, queue)) return linkError(name, *problem);
  }
  return Unit{};
}

}  // namespace brixupdate
