#include "brixupdate/src/package/PackagePath.h"

#include <algorithm>

#include "brixupdate/src/core/Text.h"

namespace brixupdate {
namespace {

constexpr std::size_t kMaxName = 4096;
constexpr std::size_t kMaxComponents = 128;
constexpr std::uint64_t kMaxComponentUnits = 255;
constexpr std::size_t kQuotedPrefix = 64;

Error unsafe(std::string_view name, std::string_view problem) {
  return Error{ErrorCode::unsafePackage,
               "package entry \"" + std::string(name) + "\" " + std::string(problem)};
}

}  // namespace

std::string PackagePath::text() const {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

std::filesystem::path PackagePath::under(std::filesystem::path const& root) const {
  std::filesystem::path out = root;
  for (auto const& part : parts) out /= pathFromUtf8(part);
  return out;
}

bool isDeviceName(std::string_view component) {
  std::string stem = foldCase(component.substr(0, component.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem.size() < 3) return false;
  for (char const* name : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (stem == name) return true;
  }
  if (!stem.starts_with("com") && !stem.starts_with("lpt")) return false;
  std::string_view const rest = std::string_view(stem).substr(3);
  if (rest.size() == 1) return rest[0] >= '0' && rest[0] <= '9';
  // Superscript one, two and three.
  return rest == "\xc2\xb9" || rest == "\xc2\xb2" || rest == "\xc2\xb3";
}

std::optional<std::string> componentProblem(std::string_view component) {
  if (component == "." || component == "..") return "climbs with \"" + std::string(component) + "\"";
  if (component.empty()) return std::string("has an empty path component");
  for (char ch : component) {
    auto const c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return std::string("contains a control character");
    if (c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|') {
      return std::string("contains '") + ch + "', which Windows forbids";
    }
    if (c == '/' || c == '\\') return std::string("contains a path separator");
    if (c == ':') return std::string("contains ':' (a drive letter or an alternate data stream)");
  }
  if (component.back() == '.' || component.back() == ' ') {
    return std::string("has a component ending in '.' or a space, which Windows strips");
  }
  if (utf16Length(component) > kMaxComponentUnits) return std::string("has a component longer than 255 characters");
  if (isDeviceName(component)) return "uses the Windows device name \"" + std::string(component) + "\"";
  return std::nullopt;
}

Result<PackagePath> checkPackagePath(std::string_view name) {
  if (name.empty()) return unsafe(name, "is empty");
  if (name.size() > kMaxName) return unsafe(name.substr(0, kQuotedPrefix), "is longer than 4096 bytes");
  if (!isValidUtf8(name)) return unsafe(name, "is not valid UTF-8");
  std::string copy(name);
  std::replace(copy.begin(), copy.end(), '\\', '/');
  if (copy.front() == '/') return unsafe(name, "is an absolute path");
  if (copy.find(':') != std::string::npos) {
    return unsafe(name, "contains ':' (a drive letter or an alternate data stream)");
  }
  PackagePath path;
  if (copy.back() == '/') {
    path.isDirectory = true;
    copy.pop_back();
  }
  std::size_t start = 0;
  while (true) {
    if (path.parts.size() == kMaxComponents) return unsafe(name, "is nested more than 128 levels deep");
    std::size_t const at = copy.find('/', start);
    std::string_view const part = std::string_view(copy).substr(
        start, at == std::string::npos ? std::string::npos : at - start);
    if (auto problem = componentProblem(part)) return unsafe(name, *problem);
    path.parts.emplace_back(part);
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (foldCase(path.parts.front()) == ".brixupdate") return unsafe(name, "uses the reserved name .brixupdate");
  return path;
}

}  // namespace brixupdate
