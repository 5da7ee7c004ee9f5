#include "brixupdate/src/install/Elevation.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <system_error>

#include "base/user_folders.h"
#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Sha256.h"
#include "brixupdate/src/core/Text.h"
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


namespace {

constexpr char const* kRequestName = "the update request";
constexpr std::int32_t kRequestDepth = 4;
constexpr std::uint64_t kMaxSize = 9007199254740991ull;  // 2^53 - 1
constexpr std::uint64_t kMaxWaitMs = 3600000;

bool isAttemptId(std::string_view id) {
  return id.size() == 16 &&
         id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::string toJson(ElevationRequest const& request) {
  OrderedJson doc = OrderedJson::object();
  doc["brixupdate_request"] = 1;
  doc["id"] = request.id;
  doc["repair"] = request.repair;
  doc["version"] = request.update.version;
  doc["notes"] = request.update.notes;
  doc["platform"] = request.update.platform;
  doc["url"] = request.update.url;
  doc["size"] = request.update.size;
  doc["sha256"] = toHex(request.update.sha256);
  doc["signature"] = toBase64(request.update.signature);
  doc["package"] = toUtf8(request.package);
  doc["install"] = toUtf8(request.install);
  doc["userWorkspace"] = toUtf8(request.userWorkspace);
  doc["executable"] = request.executable;
  doc["relaunchArgs"] = request.relaunchArgs;
  doc["relaunchCwd"] = request.relaunchCwd;
  doc["exitMs"] = request.exitMs.count();
  doc["confirmMs"] = request.confirmMs.count();
  return writeJsonFile(doc);
}

Result<ElevationRequest> parseElevationRequest(std::string_view text) {
  auto parsed = parseStrictJson(text, kRequestDepth);
  if (!parsed) return bad(kRequestName, parsed.error().message);
  json const& root = parsed.value();
  auto const marker = root.is_object() ? root.find("brixupdate_request") : root.end();
  if (!root.is_object() || marker == root.end() || !marker->is_number() || *marker != json(1)) {
    return bad(kRequestName, "not a version 1 request");
  }

  Fields fields(root, kRequestName);
  ElevationRequest request;
  request.id = fields.string("id", true);
  if (auto const repair = root.find("repair"); repair != root.end()) {
    if (repair->is_boolean()) {
      request.repair = repair->get<bool>();
    } else {
      fields.problem("repair must be true or false");
    }
  }
  bool const full = !request.repair;
  request.update.version = fields.string("version", full);
  request.update.notes = fields.string("notes", false);
  request.update.platform = fields.string("platform", full);
  request.update.url = fields.string("url", false);
  request.update.size = fields.integer("size", 0, kMaxSize);
  auto const sha256 = fromHex(fields.string("sha256", full));
  auto const signature = fromBase64(fields.string("signature", full));
  request.package = pathFromUtf8(fields.string("package", full));
  request.install = pathFromUtf8(fields.string("install", true));
  request.userWorkspace = pathFromUtf8(fields.string("userWorkspace", true));
  request.executable = fields.string("executable", true);
  request.relaunchArgs = fields.strings("relaunchArgs");
  request.relaunchCwd = fields.string("relaunchCwd", false);
  request.exitMs = std::chrono::milliseconds(fields.integer("exitMs", 60000, kMaxWaitMs));
  request.confirmMs = std::chrono::milliseconds(fields.integer("confirmMs", 60000, kMaxWaitMs));
  if (fields.failed()) return bad(kRequestName, fields.firstProblem());

  if (!isAttemptId(request.id)) return bad(kRequestName, "id must be 16 lowercase hex digits");
  if (!safeRelative(request.executable)) {
    return bad(kRequestName, "executable must be a relative path inside the install folder");
  }
  if (request.repair) return request;

  if (!sha256 || sha256->size() != request.update.sha256.size()) {
    return bad(kRequestName, "sha256 must be 64 lowercase hex digits");
  }
  if (!signature || signature->size() != request.update.signature.size()) {
    return bad(kRequestName, "signature must be 64 bytes of base64");
  }
  if (!Version::parse(request.update.version)) return bad(kRequestName, "version is not a valid version");
  if (!isValidId(request.update.platform)) return bad(kRequestName, "platform is not a valid name");
  if (request.update.size == 0) return bad(kRequestName, "size must be at least 1");
  std::copy(sha256->begin(), sha256->end(), request.update.sha256.begin());
  std::copy(signature->begin(), signature->end(), request.update.signature.begin());
  return request;
}

UserWorkspace UserWorkspace::forInstall(std::string_view appId, std::filesystem::path const& install) {
  UserWorkspace workspace;
  if (!isValidId(appId)) return workspace;
  std::filesystem::path cache;
  char const* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') {
    cache = xdg;
  } else {
    // Never a shared folder such as the temporary one, where another user
    // could plant links and files: without a home there is no workspace.
    auto const home = talvoro::homeFolder();
    if (home.empty()) return workspace;
    cache = home / ".cache";
  }
  std::error_code ec;
  auto absolute = std::filesystem::absolute(install, ec);
  if (ec) absolute = install;
  std::string const key = foldCase(toGenericUtf8(absolute.lexically_normal()));
  auto const digest = Sha256::of(asBytes(key));
  std::string const folder = std::string(appId) + "-" + toHex(ByteView(digest.data(), 4));
  workspace.base = cache / "brixupdate" / pathFromUtf8(folder);
  return workspace;
}

std::string outcomeJson(RollbackReason reason, std::string const& detail) {
  // nlohmann's default object keeps its members sorted by name.
  json outcome = json::object();
  outcome["detail"] = detail;
  outcome["reason"] = std::string(toString(reason));
  outcome["result"] = "rolled-back";
  return outcome.dump(-1, ' ', false, json::error_handler_t::replace);
}

UserWorkspace UserWorkspace::at(std::filesystem::path root) {
  UserWorkspace workspace;
  workspace.base = std::move(root);
  return workspace;
}

std::filesystem::path UserWorkspace::inRoot(std::string_view id, std::string_view prefix,
                                            std::string_view suffix) const {
  if (base.empty() || !isValidId(id)) return {};
  return base / pathFromUtf8(std::string(prefix) + std::string(id) + std::string(suffix));
}

std::filesystem::path UserWorkspace::downloads() const { return base.empty() ? base : base / "downloads"; }
std::filesystem::path UserWorkspace::history() const { return base.empty() ? base : base / "history.json"; }
std::filesystem::path UserWorkspace::logs() const { return base.empty() ? base : base / "logs"; }

std::filesystem::path UserWorkspace::request(std::string_view id) const {
  auto const name = inRoot(id, "", ".json");
  return name.empty() ? name : base / "requests" / name.filename();
}

std::filesystem::path UserWorkspace::run(std::string_view id) const {
  auto const name = inRoot(id, "", "");
  return name.empty() ? name : base / "run" / name.filename();
}

std::filesystem::path UserWorkspace::confirmed(std::string_view id) const { return inRoot(id, "confirmed-", ""); }
std::filesystem::path UserWorkspace::exited(std::string_view id) const { return inRoot(id, "exited-", ""); }
std::filesystem::path UserWorkspace::outcome(std::string_view id) const { return inRoot(id, "outcome-", ".json"); }
std::filesystem::path UserWorkspace::reported(std::string_view id) const { return inRoot(id, "reported-", ""); }

Result<bool> needsElevation(FileSystem& files, std::filesystem::path const& folder) {
  auto probed = files.probeWritable(folder);
  if (probed) return false;
  if (probed.error().code == ErrorCode::needsElevation) return true;
  return std::move(probed.error());
}

Result<Unit> checkAdminOnly(std::filesystem::path const& folder) {
  return Error{ErrorCode::notWritable,
               "elevated updates are Windows only; " + toUtf8(folder) + " needs an administrator"};
}

Result<Unit> restrictToAdmins(std::filesystem::path const& folder) {
  return Error{ErrorCode::notWritable, "elevated updates are Windows only (" + toUtf8(folder) + ")"};
}

bool onlyAdminsMay(void const*, std::size_t) { return false; }

}  // namespace brixupdate
