#include "brixupdate/src/package/LinkResolver.h"

#include <deque>
#include <optional>

#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/package/PackagePath.h"

namespace brixupdate {
namespace {

constexpr std::size_t kMaxTarget = 1024;
constexpr int kMaxSteps = 40;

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

std::string join(std::vector<std::string> const& parts, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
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

void LinkResolver::addLink(std::string const& name, std::string const& target) {
  links[name] = target;
  foldedLinks[foldCase(name)] = target;
}

void LinkResolver::addEntry(std::string const& name) { entries.push_back(name); }

Result<Unit> LinkResolver::check() const {
  auto underLink = [&](std::string const& name) {
    auto const parts = split(name);
    for (std::size_t n = 1; n < parts.size(); ++n) {
      if (foldedLinks.contains(foldCase(join(parts, n)))) return true;
    }
    return false;
  };
  for (auto const& name : entries) {
    if (underLink(name)) {
      return Error{ErrorCode::unsafePackage, "package entry \"" + name + "\" lies under a symbolic link"};
    }
  }
  for (auto const& [name, target] : links) {
    if (underLink(name)) return linkError(name, "lies under another symbolic link");
    auto resolved = resolve(name, target);
    if (!resolved) return resolved;
  }
  return Unit{};
}

Result<Unit> LinkResolver::resolve(std::string const& name, std::string const& target) const {
  std::vector<std::string> base = split(name);
  base.pop_back();
  if (base.empty()) return linkError(name, "is not inside the bundle");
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
      continue;
    }
    if (auto problem = componentProblem(part)) return linkError(name, "has a target that " + *problem);
    base.push_back(part);
    auto const found = foldedLinks.find(foldCase(join(base, base.size())));
    if (found == foldedLinks.end()) continue;
    base.pop_back();
    if (steps == kMaxSteps) return linkError(name, "resolves through more than 40 links (a loop)");
    ++steps;
    if (auto problem = expand(found->second, queue)) return linkError(name, *problem);
  }
  return Unit{};
}

}  // namespace brixupdate
