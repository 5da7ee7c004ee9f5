#include "brixupdate/src/install/Elevation.h"

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Version.h"

namespace brixupdate {

namespace {

constexpr char const* kInstallName = "brixupdate.json";
constexpr std::int32_t kInstallDepth = 4;

}  // namespace

bool safeRelative(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t const at = path.find('/', start);
    std::string_view const part =
        path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (part.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) return false;
    if (at == std::string_view::npos) return true;
    start = at + 1;
  }
}

Error bad(std::string_view name, std::string_view detail) {
  return Error{ErrorCode::invalidArgument, std::string(name) + ": " + std::string(detail)};
}

void Fields::problem(std::string message) {
  if (recorded.empty()) recorded = std::move(message);
}

std::string Fields::string(std::string const& key, bool required) {
  auto const it = object.find(key);
  if (it != object.end() && it->is_string()) return it->get<std::string>();
  if (it == object.end() && !required) return {};
  problem(key + " must be a string");
  return {};
}

std::vector<std::string> Fields::strings(std::string const& key) {
  auto const it = object.find(key);
  if (it == object.end()) return {};
  std::vector<std::string> out;
  bool ok = it->is_array();
  if (ok) {
    for (auto const& item : *it) {
      if (!item.is_string()) {
        ok = false;
        break;
      }
      out.push_back(item.get<std::string>());
    }
  }
  if (!ok) {
    problem(key + " must be an array of strings");
    return {};
  }
  return out;
}

std::uint64_t Fields::integer(std::string const& key, std::uint64_t fallback, std::uint64_t max) {
  auto const it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_number_unsigned()) {
    auto const value = it->get<std::uint64_t>();
    if (value <= max) return value;
  }
  problem(key + " must be an integer from 0 to " + std::to_string(max));
  return fallback;
}

Result<InstallConfig> parseInstallConfig(std::string_view text) {
  auto parsed = parseStrictJson(text, kInstallDepth);
  if (!parsed) return bad(kInstallName, parsed.error().message);
  json const& root = parsed.value();
  if (!root.is_object()) return bad(kInstallName, "not a version 1 install description");
  auto const marker = root.find("brixupdate_install");
  if (marker == root.end() || !marker->is_number() || *marker != json(1)) {
    return bad(kInstallName, "not a version 1 install description");
  }

  Fields fields(root, kInstallName);
  InstallConfig config;
  config.app = fields.string("app", true);
  config.version = fields.string("version", true);
  config.executable = fields.string("executable", true);
  config.platforms = fields.strings("platforms");
  config.preserve = fields.strings("preserve");
  for (auto const& text : fields.strings("publicKeys")) {
    if (auto key = parsePublicKey(text)) {
      config.publicKeys.push_back(*key);
    } else {
      fields.problem("public key \"" + text + "\" is not 32 bytes of base64");
    }
  }
  if (fields.failed()) return bad(kInstallName, fields.firstProblem());
  if (!isValidId(config.app)) return bad(kInstallName, "app is not a valid id");
  if (!Version::parse(config.version)) return bad(kInstallName, "version is not a valid version");
  if (config.publicKeys.empty()) return bad(kInstallName, "publicKeys is empty");
  if (!safeRelative(config.executable)) {
    return bad(kInstallName, "executable must be a relative path inside the install folder");
  }
  for (auto const& platform : config.platforms) {
    if (!isValidId(platform)) return bad(kInstallName, "platform \"" + platform + "\" is not a valid name");
  }
  for (auto const& path : config.preserve) {
    if (!safeRelative(path)) {
      return bad(kInstallName, "preserve path \"" + path + "\" must be relative and inside the install folder");
    }
  }
  return config;
}

std::string toJson(InstallConfig const& config) {
  OrderedJson doc = OrderedJson::object();
  doc["brixupdate_install"] = 1;
  doc["app"] = config.app;
  doc["version"] = config.version;
  OrderedJson keys = OrderedJson::array();
  for (auto const& key : config.publicKeys) keys.push_back(toBase64(key));
  doc["publicKeys"] = std::move(keys);
  doc["executable"] = config.executable;
  doc["platforms"] = config.platforms;
  doc["preserve"] = config.preserve;
  return writeJsonFile(doc);
}

}  // namespace brixupdate
