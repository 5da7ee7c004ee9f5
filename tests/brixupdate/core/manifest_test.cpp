/*
 * Checks how a manifest is parsed, written and tied to its signatures. The rule tests start from
 * one valid JSON document, apply an edit and expect either an exact error or success, so a changed
 * limit or wording shows up under the name of its case. Writing is checked by parsing the output
 * back into an equal Manifest. The last two tests cover the statement that gets signed: its exact
 * text, and which fields a signature binds.
 */
#include "brixupdate/src/core/Manifest.h"
#include <functional>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/StrictJson.h"

namespace brixupdate {
namespace {

std::string const kSha(64, 'a');
// Has the length of a signature but signs nothing. Parsing accepts it because it checks the form
// alone; whether a signature holds is for verifyPackage.
std::string const kSig = toBase64(Bytes(64, 0x11));

OrderedJson package(std::string const& url = "https://example.test/p.zip") {
  return OrderedJson{{"url", url}, {"size", 100}, {"sha256", kSha}, {"signature", kSig}};
}

// A valid manifest with a single package. The edits below reach into its linux-x64 entry by name,
// so that key has to stay.
OrderedJson manifestJson() {
  OrderedJson doc = OrderedJson::object();
  doc["format"] = 1;
  doc["app"] = "talvoro";
  doc["version"] = "1.2.3";
  doc["notes"] = "fixes";
  doc["packages"] = OrderedJson{{"linux-x64", package()}};
  return doc;
}

// Goes through text instead of handing over the document, so the JSON reading is tested as well.
Result<Manifest> parse(OrderedJson const& doc) { return parseManifest(doc.dump(), ManifestLimits{}); }

// Applies `edit` to a valid manifest and expects the given error.
struct Case {
  std::string name;
  std::function<void(OrderedJson&)> edit;
  ErrorCode code;
  std::string message;
};

TEST(ManifestTest, RulesAndMessages) {
  // These four helpers return an edit with its own copy of the value. The key is kept as a bare
  // pointer, which works because string literals are passed and they live as long as the program.
  auto pkgSet = [](char const* key, OrderedJson value) {
    return [key, value](OrderedJson& d) { d["packages"]["linux-x64"][key] = value; };
  };
  auto pkgErase = [](char const* key) { return [key](OrderedJson& d) { d["packages"]["linux-x64"].erase(key); }; };
  auto set = [](char const* key, OrderedJson value) { return [key, value](OrderedJson& d) { d[key] = value; }; };
  auto erase = [](char const* key) { return [key](OrderedJson& d) { d.erase(key); }; };
  ErrorCode const inv = ErrorCode::invalidManifest;
  std::string const urlRule = "packages.linux-x64.url must be an http(s) URL of at most 2048 characters without spaces";
  // 8 characters of scheme and 2040 letters make 2048, the longest url allowed; the case below
  // adds one to reach 2049.
  std::string const longUrl = "https://" + std::string(2040, 'a');

  // Some cases sit right at a boundary: 9007199254740992 is 2^53, one above the largest size, and
  // the digest cut to 62 digits is still whole bytes but too short. Format 1.0 is refused although
  // it equals 1, since the JSON type counts. Format 2 has a code of its own, so an app can tell a
  // newer manifest from a broken one, while 0 and -1 are simply invalid.
  std::vector<Case> const cases = {
      {"format missing", erase("format"), inv, "format is missing"},
      {"format 2", set("format", 2), ErrorCode::unsupportedFormat,
       "manifest format 2 is newer than this app understands (1)"},
      {"format 0", set("format", 0), inv, "format 0 is not a manifest format"},
      {"format -1", set("format", -1), inv, "format -1 is not a manifest format"},
      {"format 1.0", set("format", 1.0), inv, "format must be an integer, not number"},
      {"format string", set("format", "1"), inv, "format must be an integer, not string"},
      {"app missing", erase("app"), inv, "app is missing"},
      {"app number", set("app", 5), inv, "app must be a string, not number"},
      {"app upper", set("app", "Talvoro"), inv, "app \"Talvoro\" is not [a-z0-9][a-z0-9._-]{0,63}"},
      {"version missing", erase("version"), inv, "version is missing"},
      {"version bool", set("version", true), inv, "version must be a string, not boolean"},
      {"version bad", set("version", "1..2"), inv, "version \"1..2\" is not a valid version"},
      {"notes null", set("notes", nullptr), inv, "notes must be a string, not null"},
      {"notes long", set("notes", std::string(65537, 'n')), inv, "notes are longer than 65536 bytes"},
      {"packages missing", erase("packages"), inv, "packages is missing"},
      {"packages array", set("packages", OrderedJson::array()), inv, "packages must be an object, not array"},
      {"packages empty", set("packages", OrderedJson::object()), inv, "packages is empty"},
      {"platform upper",
       [](OrderedJson& d) { d["packages"] = OrderedJson{{"Linux-x64", package()}}; }, inv,
       "platform name \"Linux-x64\" is not [a-z0-9][a-z0-9._-]{0,63}"},
      {"package string", [](OrderedJson& d) { d["packages"]["linux-x64"] = "x"; }, inv,
       "packages.linux-x64 must be an object, not string"},
      {"url missing", pkgErase("url"), inv, "packages.linux-x64.url is missing"},
      {"url number", pkgSet("url", 1), inv, "packages.linux-x64.url must be a string, not number"},
      {"url scheme alone", pkgSet("url", "https://"), inv, urlRule},
      {"url third slash", pkgSet("url", "https:///x"), inv, urlRule},
      {"url plain third slash", pkgSet("url", "http:///x"), inv, urlRule},
      {"url upper scheme", pkgSet("url", "HTTPS://x"), inv, urlRule},
      {"url other scheme", pkgSet("url", "ftp://x"), inv, urlRule},
      {"url blank", pkgSet("url", "https://x y"), inv, urlRule},
      {"url tab", pkgSet("url", "https://x\ty"), inv, urlRule},
      {"url backslash", pkgSet("url", "https://x\\y"), inv, urlRule},
      {"url del", pkgSet("url", "https://x\x7fy"), inv, urlRule},
      {"url 2049", pkgSet("url", longUrl + "a"), inv, urlRule},
      {"size missing", pkgErase("size"), inv, "packages.linux-x64.size is missing"},
      {"size too big", pkgSet("size", 9007199254740992ull), inv,
       "packages.linux-x64.size must be an integer from 1 to 2^53-1"},
      {"size 0", pkgSet("size", 0), inv, "packages.linux-x64.size must be an integer from 1 to 2^53-1"},
      {"size -1", pkgSet("size", -1), inv, "packages.linux-x64.size must be an integer from 1 to 2^53-1"},
      {"size 1.5", pkgSet("size", 1.5), inv, "packages.linux-x64.size must be an integer from 1 to 2^53-1"},
      {"size string", pkgSet("size", "100"), inv, "packages.linux-x64.size must be an integer from 1 to 2^53-1"},
      {"sha missing", pkgErase("sha256"), inv, "packages.linux-x64.sha256 is missing"},
      {"sha array", pkgSet("sha256", OrderedJson::array()), inv,
       "packages.linux-x64.sha256 must be a string, not array"},
      {"sha upper", pkgSet("sha256", "A" + kSha.substr(1)), inv,
       "packages.linux-x64.sha256 must be 64 lowercase hex digits"},
      {"sha short", pkgSet("sha256", kSha.substr(2)), inv,
       "packages.linux-x64.sha256 must be 64 lowercase hex digits"},
      {"signature missing", pkgErase("signature"), inv, "packages.linux-x64.signature is missing"},
      {"signature object", pkgSet("signature", OrderedJson::object()), inv,
       "packages.linux-x64.signature must be a string, not object"},
      {"signature 63", pkgSet("signature", toBase64(Bytes(63, 1))), inv,
       "packages.linux-x64.signature must be 64 bytes of base64"},
      {"signature 65", pkgSet("signature", toBase64(Bytes(65, 1))), inv,
       "packages.linux-x64.signature must be 64 bytes of base64"},
  };
  for (auto const& c : cases) {
    // A new document for each case, so that edits don't add up.
    OrderedJson doc = manifestJson();
    c.edit(doc);
    auto result = parse(doc);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
  }
}

TEST(ManifestTest, AcceptedBoundaries) {
  // The url with high bytes is 8 + 2 + 2038 = 2048 bytes, as its accented letter takes two bytes
  // in UTF-8. The size and the notes also sit exactly on their limits, 2^53-1 and 65536.
  std::vector<std::pair<std::string, std::function<void(OrderedJson&)>>> const cases = {
      {"https one letter", [](OrderedJson& d) { d["packages"]["linux-x64"]["url"] = "https://a"; }},
      {"http one letter", [](OrderedJson& d) { d["packages"]["linux-x64"]["url"] = "http://a"; }},
      {"url 2048 with high bytes",
       [](OrderedJson& d) { d["packages"]["linux-x64"]["url"] = "https://\xc3\xa9" + std::string(2038, 'a'); }},
      {"size max", [](OrderedJson& d) { d["packages"]["linux-x64"]["size"] = 9007199254740991ull; }},
      {"notes at limit", [](OrderedJson& d) { d["notes"] = std::string(65536, 'n'); }},
      {"unknown members", [](OrderedJson& d) {
         // Unknown members are ignored at the top and inside a package, which leaves room for new
         // fields without a new format number.
         d["extra"] = OrderedJson::array();
         d["packages"]["linux-x64"]["mirror"] = 1;
       }},
      {"32 packages", [](OrderedJson& d) {
         // These 31 join the linux-x64 package that is already there, making 32.
         for (int i = 0; i < 31; ++i) d["packages"]["p" + std::to_string(i)] = package();
       }},
  };
  for (auto const& [name, edit] : cases) {
    OrderedJson doc = manifestJson();
    edit(doc);
    auto result = parse(doc);
    EXPECT_TRUE(result.ok()) << name << ": " << (result.ok() ? "" : result.error().message);
  }
  OrderedJson doc = manifestJson();
  // 32 on top of linux-x64 make 33, one over the limit.
  for (int i = 0; i < 32; ++i) doc["packages"]["p" + std::to_string(i)] = package();
  auto tooMany = parse(doc);
  ASSERT_FALSE(tooMany.ok());
  EXPECT_EQ(tooMany.error().message, "more than 32 packages");
}

TEST(ManifestTest, SizeLimitAndJsonErrors) {
  std::string text = manifestJson().dump();
  ManifestLimits limits;
  // The limit is inclusive: a text of exactly maxBytes passes, and with one byte less room it is
  // refused.
  limits.maxBytes = text.size();
  EXPECT_TRUE(parseManifest(text, limits).ok());
  limits.maxBytes = text.size() - 1;
  auto big = parseManifest(text, limits);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().code, ErrorCode::invalidManifest);
  EXPECT_EQ(big.error().message, "larger than " + std::to_string(text.size() - 1) + " bytes");

  // Many JSON parsers silently keep one of two equal keys. Here it is an error, so two readers
  // can't take different values from the same manifest.
  auto dup = parseManifest(R"({"format":1,"format":1})", ManifestLimits{});
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().code, ErrorCode::invalidManifest);
  EXPECT_EQ(dup.error().message, "duplicate key \"format\"");

  auto arr = parseManifest("[]", ManifestLimits{});
  ASSERT_FALSE(arr.ok());
  EXPECT_EQ(arr.error().message, "the manifest must be a JSON object, not array");

  ManifestLimits shallow;
  // The manifest nests three objects: the document, packages and the package entry. Two levels are
  // one too few.
  shallow.maxDepth = 2;
  auto deep = parseManifest(manifestJson().dump(), shallow);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "nested deeper than 2 levels");
}

TEST(ManifestTest, EntriesSortedFindAndRoundTrip) {
  OrderedJson doc = manifestJson();
  // Given out of order, because the parsed list has to come out sorted by platform name.
  doc["packages"] = OrderedJson{{"z-last", package("https://z")}, {"a-first", package("https://a")},
                                {"linux-x64", package()}};
  // Missing notes are allowed and read as empty text; writing then puts them in as an empty
  // member, as the expected output below shows.
  doc.erase("notes");
  auto result = parse(doc);
  ASSERT_TRUE(result.ok()) << result.error().message;
  Manifest const& m = result.value();
  ASSERT_EQ(m.packages.size(), 3u);
  EXPECT_EQ(m.packages[0].platform, "a-first");
  EXPECT_EQ(m.packages[1].platform, "linux-x64");
  EXPECT_EQ(m.packages[2].platform, "z-last");
  EXPECT_EQ(m.notes, "");
  EXPECT_EQ(m.find("linux-x64")->url, "https://example.test/p.zip");
  EXPECT_EQ(m.packages[1].size, 100u);
  EXPECT_FALSE(m.find("linux-arm64").has_value());
  EXPECT_FALSE(m.find("LINUX-X64").has_value());

  std::string const written = toJson(m);
  EXPECT_TRUE(written.starts_with("{\n  \"format\": 1,\n  \"app\": \"talvoro\",\n  \"version\": \"1.2.3\",\n"
                                  "  \"notes\": \"\",\n  \"packages\": {\n    \"a-first\": {\n"
                                  "      \"url\": \"https://a\",\n      \"size\": 100,\n"))
      << written;
  EXPECT_TRUE(written.ends_with("}\n}\n"));
  auto again = parseManifest(written, ManifestLimits{});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), m);
}

// These bytes are what gets signed. Changing a label, the order or a line end would make existing
// signatures fail, so the text is compared in full.
TEST(PackageStatementTest, ExactText) {
  PackageEntry entry;
  entry.platform = "linux-x64";
  // Set, yet absent from the statement: the url isn't signed.
  entry.url = "https://x";
  entry.size = 1234;
  entry.sha256.fill(0xAB);
  // The version goes in as written, with its v. Notes go in as a digest, so line breaks in them
  // can't add lines to the statement.
  EXPECT_EQ(packageStatement("talvoro", "v1.0.0", "", entry),
            "brixupdate package v1\n"
            "app=talvoro\n"
            "version=v1.0.0\n"
            "platform=linux-x64\n"
            "size=1234\n"
            "sha256=abababababababababababababababababababababababababababababababab\n"
            "notes-sha256=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
}

TEST(VerifyPackageTest, KeysAndBoundFields) {
  SecretKey const signer = SecretKey::generate();
  SecretKey const other = SecretKey::generate();
  Manifest m;
  m.app = "talvoro";
  m.version = "2.0.0";
  m.notes = "notes";
  PackageEntry e;
  e.platform = "linux-x64";
  e.url = "https://a/p.zip";
  e.size = 77;
  e.sha256.fill(3);
  // Signed last, once the fields that the statement covers are set. The signature isn't part of
  // the statement, so storing it in the entry doesn't invalidate it.
  e.signature = signer.sign(asBytes(packageStatement(m.app, m.version, m.notes, e)));
  m.packages = {e};

  // The matching key comes second, so verification has to go on after the first one fails.
  std::vector<PublicKey> const both = {other.publicKey, signer.publicKey};
  std::vector<PublicKey> const wrong = {other.publicKey};
  EXPECT_TRUE(verifyPackage(m, e, both));
  EXPECT_FALSE(verifyPackage(m, e, wrong));
  // With no keys nothing can match, and the answer must then be no.
  EXPECT_FALSE(verifyPackage(m, e, {}));

  // Each change alters one signed field and leaves the signature alone. The changes are small,
  // such as the last digest byte going from 3 to 2, to show that the whole value counts.
  std::vector<std::pair<std::string, std::function<void(Manifest&, PackageEntry&)>>> const changes = {
      {"notes", [](Manifest& mm, PackageEntry&) { mm.notes = "notez"; }},
      {"version", [](Manifest& mm, PackageEntry&) { mm.version = "2.0.1"; }},
      {"app", [](Manifest& mm, PackageEntry&) { mm.app = "talvorx"; }},
      {"platform", [](Manifest&, PackageEntry& ee) { ee.platform = "linux-x65"; }},
      {"size", [](Manifest&, PackageEntry& ee) { ee.size = 78; }},
      {"digest", [](Manifest&, PackageEntry& ee) { ee.sha256[31] ^= 1; }},
  };
  for (auto const& [name, change] : changes) {
    Manifest mm = m;
    PackageEntry ee = e;
    change(mm, ee);
    EXPECT_FALSE(verifyPackage(mm, ee, both)) << name;
  }
  // A package may move to a mirror without being signed again; its size and digest still pin the
  // content.
  PackageEntry moved = e;
  moved.url = "https://mirror/p.zip";
  EXPECT_TRUE(verifyPackage(m, moved, both));
}

}  // namespace
}  // namespace brixupdate
