#include "brixupdate/src/core/Manifest.h"

#include <algorithm>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/StrictJson.h"
#include "brixupdate/src/core/Version.h"

namespace brixupdate {

bool isValidId(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char const c = text[i];
    bool const alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum) continue;
    if (i > 0 && (c == '.' || c == '_' || c == '-')) continue;
    return false;
  }
  return true;
}

namespace {

constexpr char const* kIdRule = "[a-z0-9][a-z0-9._-]{0,63}";
constexpr std::uint64_t kMaxSize = 9007199254740991ull;  // 2^53 - 1
constexpr std::size_t kMaxUrl = 2048;

Error bad(std::string message) { return Error{ErrorCode::invalidManifest, std::move(message)}; }

bool validUrl(std::string_view url) {
  if (url.size() > kMaxUrl) return false;
  std::size_t prefix = 0;
  if (url.starts_with("https://")) {
    prefix = 8;
  } else if (url.starts_with("http://")) {
    prefix = 7;
  } else {
    return false;
  }
  if (url.size() <= prefix || url[prefix] == '/') return false;
  for (char ch : url) {
    auto const c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '\\') return false;
  }
  return true;
}

// A required string member; sets `error` and answers nullptr when it fails.
std::string const* stringMember(json const& object, std::string const& key, std::string const& path,
                                std::optional<Error>& error) {
  auto const it = object.find(key);
  if (it == object.end()) {
    error = bad(path + key + " is missing");
    return nullptr;
  }
  if (!it->is_string()) {
    error = bad(path + key + " must be a string, not " + it->type_name());
    return nullptr;
  }
  return &it->get_ref<std::string const&>();
}

Result<PackageEntry> readEntry(std::string const& platform, json const& value) {
  if (!isValidId(platform)) {
    return bad("platform name \"" + platform + "\" is not " + kIdRule);
  }
  std::string const path = "packages." + platform;
  if (!value.is_object()) return bad(path + " must be an object, not " + value.type_name());
  std::string const prefix = path + ".";
  std::optional<Error> error;
  PackageEntry entry;
  entry.platform = platform;

  auto const* url = stringMember(value, "url", prefix, error);
  if (!url) return *error;
  if (!validUrl(*url)) return bad(path + ".url must be an http(s) URL of at most 2048 characters without spaces");
  entry.url = *url;

  auto const size = value.find("size");
  if (size == value.end()) return bad(path + ".size is missing");
  bool sizeOk = false;
  if (size->is_number_unsigned()) {
    auto const n = size->get<std::uint64_t>();
    sizeOk = n >= 1 && n <= kMaxSize;
    entry.size = n;
  }
  if (!sizeOk) return bad(path + ".size must be an integer from 1 to 2^53-1");

  auto const* sha = stringMember(value, "sha256", prefix, error);
  if (!sha) return *error;
  auto const digest = fromHex(*sha);
  if (!digest || digest->size() != 32) return bad(path + ".sha256 must be 64 lowercase hex digits");
  std::copy(digest->begin(), digest->end(), entry.sha256.begin());

  auto const* sig = stringMember(value, "signature", prefix, error);
  if (!sig) return *error;
  auto const signature = fromBase64(*sig);
  if (!signature || signature->size() != 64) return bad(path + ".signature must be 64 bytes of base64");
  std::copy(signature->begin(), signature->end(), entry.signature.begin());
  return entry;
}

}  // namespace

std::optional<PackageEntry> Manifest::find(std::string_view platform) const {
  for (auto const& entry : packages) {
    if (entry.platform == platform) return entry;
  }
  return std::nullopt;
}

Result<Manifest> parseManifest(std::string_view text, ManifestLimits const& limits) {
  if (text.size() > limits.maxBytes) {
    return bad("larger than " + std::to_string(limits.maxBytes) + " bytes");
  }
  auto parsed = parseStrictJson(text, limits.maxDepth);
  if (!parsed) return bad(std::move(parsed).error().message);
  json const& root = parsed.value();
  if (!root.is_object()) return bad(std::string("the manifest must be a JSON object, not ") + root.type_name());

  auto const format = root.find("format");
  if (format == root.end()) return bad("format is missing");
  if (!format->is_number_integer()) return bad(std::string("format must be an integer, not ") + format->type_name());
  if (format->is_number_unsigned() && format->get<std::uint64_t>() >= 2) {
    return Error{ErrorCode::unsupportedFormat,
                 "manifest format " + format->dump() + " is newer than this app understands (1)"};
  }
  if (!(format->is_number_unsigned() && format->get<std::uint64_t>() == 1)) {
    return bad("format " + format->dump() + " is not a manifest format");
  }

  Manifest manifest;
  std::optional<Error> error;
  auto const* app = stringMember(root, "app", "", error);
  if (!app) return *error;
  if (!isValidId(*app)) return bad("app \"" + *app + "\" is not " + kIdRule);
  manifest.app = *app;

  auto const* version = stringMember(root, "version", "", error);
  if (!version) return *error;
  if (!Version::parse(*version)) return bad("version \"" + *version + "\" is not a valid version");
  manifest.version = *version;

  if (auto const notes = root.find("notes"); notes != root.end()) {
    if (!notes->is_string()) return bad(std::string("notes must be a string, not ") + notes->type_name());
    auto const& text = notes->get_ref<std::string const&>();
    if (text.size() > limits.maxNotesBytes) {
      return bad("notes are longer than " + std::to_string(limits.maxNotesBytes) + " bytes");
    }
    manifest.notes = text;
  }

  auto const packages = root.find("packages");
  if (packages == root.end()) return bad("packages is missing");
  if (!packages->is_object()) return bad(std::string("packages must be an object, not ") + packages->type_name());
  if (packages->empty()) return bad("packages is empty");
  if (packages->size() > limits.maxPackages) {
    return bad("more than " + std::to_string(limits.maxPackages) + " packages");
  }
  // The reader's objects keep their members in ascending byte order.
  for (auto const& [platform, value] : packages->items()) {
    manifest.packages.push_back(TRY(readEntry(platform, value)));
  }
  std::sort(manifest.packages.begin(), manifest.packages.end(),
            [](PackageEntry const& a, PackageEntry const& b) { return a.platform < b.platform; });
  return manifest;
}

std::string toJson(Manifest const& manifest) {
  OrderedJson doc = OrderedJson::object();
  doc["format"] = 1;
  doc["app"] = manifest.app;
  doc["version"] = manifest.version;
  doc["notes"] = manifest.notes;
  OrderedJson packages = OrderedJson::object();
  for (auto const& entry : manifest.packages) {
    OrderedJson item = OrderedJson::object();
    item["url"] = entry.url;
    item["size"] = entry.size;
    item["sha256"] = toHex(entry.sha256);
    item["signature"] = toBase64(entry.signature);
    packages[entry.platform] = std::move(item);
  }
  doc["packages"] = std::move(packages);
  return writeJsonFile(doc);
}

std::string packageStatement(std::string_view app, std::string_view version, std::string_view notes,
                             PackageEntry const& entry) {
  std::string s = "brixupdate package v1\n";
  s += "app=" + std::string(app) + "\n";
  s += "version=" + std::string(version) + "\n";
  s += "platform=" + entry.platform + "\n";
  s += "size=" + std::to_string(entry.size) + "\n";
  s += "sha256=" + toHex(entry.sha256) + "\n";
  s += "notes-sha256=" + toHex(Sha256::of(asBytes(notes))) + "\n";
  return s;
}

bool verifyPackage(Manifest const& manifest, PackageEntry const& entry, std::span<PublicKey const> keys) {
  std::string const statement = packageStatement(manifest.app, manifest.version, manifest.notes, entry);
  for (auto const& key : keys) {
    if (verifySignature(key, asBytes(statement), entry.signature)) return true;
  }
  return false;
}

}  // namespace brixupdate
