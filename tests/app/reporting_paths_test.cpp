#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/reporting.h"

namespace talvoro::report {
namespace {

using json = nlohmann::ordered_json;

TEST(Reporting, EndpointFromDsn) {
  struct Case {
    char const* dsn;
    std::optional<Endpoint> expected;
  } const cases[] = {
      {"https://0123abcd@errors.example.org/4", Endpoint{"https://errors.example.org/api/4/envelope/", "0123abcd"}},
      {"https://key:secret@host/4", Endpoint{"https://host/api/4/envelope/", "key"}},
      {"http://key@host:9000/prefix/12", Endpoint{"http://host:9000/prefix/api/12/envelope/", "key"}},
      {"https://host/4", std::nullopt},
      {"key@host/4", std::nullopt},
      {"a@https://host/4", std::nullopt},
      {"https://@host/4", std::nullopt},
      {"https://:x@host/4", std::nullopt},
      {"https://key@/4", std::nullopt},
      {"https://key@host/", std::nullopt},
      {"https://key@host", std::nullopt},
      {"", std::nullopt},
  };
  for (auto const& c : cases) EXPECT_EQ(endpointFor(c.dsn), c.expected) << c.dsn;
}

std::string item(json const& header, std::string const& payload) { return header.dump() + "\n" + payload; }

TEST(Reporting, WithoutPathsShortensModulePathsAndFixesTheLength) {
  json event = json::object();
  event["event_id"] = "abc";
  event["debug_meta"] = json{{"images", json::array({json{{"code_file", "/usr/lib/x86_64-linux-gnu/libc.so.6"},
                                                           {"debug_file", "C:\\build\\talvoro.pdb"}},
                                                     json{{"code_file", "/opt/dir/"}, {"debug_file", "plain"}},
                                                     json{{"code_file", ""}, {"debug_file", 7}}})}};
  event["message"] = json{{"formatted", "caf\xc3\xa9"}};
  auto const payload = event.dump();
  auto const envelope =
      std::string("{\"event_id\":\"abc\"}\n") + item(json{{"type", "event"}, {"length", payload.size()}}, payload);

  auto const out = withoutPaths(envelope);
  auto const headerEnd = out.find('\n');
  auto const itemEnd = out.find('\n', headerEnd + 1);
  auto const itemHeader = json::parse(out.substr(headerEnd + 1, itemEnd - headerEnd - 1));
  auto const newPayload = out.substr(itemEnd + 1, out.size() - itemEnd - 2);
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(itemHeader["length"].get<std::size_t>(), newPayload.size());
  auto const images = json::parse(newPayload)["debug_meta"]["images"];
  EXPECT_EQ(images[0]["code_file"], "libc.so.6");
  EXPECT_EQ(images[0]["debug_file"], "talvoro.pdb");
  EXPECT_EQ(images[1]["code_file"], "");
  EXPECT_EQ(images[1]["debug_file"], "plain");
  EXPECT_EQ(images[2]["code_file"], "");
  EXPECT_EQ(images[2]["debug_file"], 7);
  EXPECT_NE(newPayload.find("caf\xc3\xa9"), std::string::npos);
  EXPECT_EQ(newPayload.find("\"event_id\""), 1u);  // member order kept
}

TEST(Reporting, WithoutPathsPassesOtherItemsThrough) {
  std::string const attachment = "raw {not json} bytes";
  std::string const eventNoMeta = R"({"b":1,  "a":2})";
  auto const envelope = std::string("{}\n") +
                        R"({"type":"attachment", "length":)" + std::to_string(attachment.size()) + "}\n" +
                        attachment + "\n" + R"({"type":"event"})" + "\n" + eventNoMeta;
  EXPECT_EQ(withoutPaths(envelope), std::string("{}\n") + R"({"type":"attachment","length":)" +
                                        std::to_string(attachment.size()) + "}\n" + attachment + "\n" +
                                        R"({"type":"event"})" + "\n" + eventNoMeta + "\n");
}

TEST(Reporting, WithoutPathsLeavesUnreadableEnvelopesAlone) {
  std::string const notObject = "{}\n[1,2]\npayload";
  EXPECT_EQ(withoutPaths(notObject), notObject);
  std::string const tooLong = "{}\n{\"type\":\"event\",\"length\":500}\n{}";
  EXPECT_EQ(withoutPaths(tooLong), tooLong);
  EXPECT_EQ(withoutPaths("{\"event_id\":\"x\"}"), "{\"event_id\":\"x\"}\n");
  // An event nested 100,000 levels deep once overflowed the stack when it was
  // written back; it passes through unread.
  std::string const deep = R"({"debug_meta":{"images":[]},"extra":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  std::string const deepEnvelope = "{}\n{\"type\":\"event\"}\n" + deep;
  EXPECT_EQ(withoutPaths(deepEnvelope), deepEnvelope + "\n");
  std::string const deepHeader = "{}\n{\"type\":" + std::string(100000, '[') + std::string(100000, ']') + "}\n{}";
  EXPECT_EQ(withoutPaths(deepHeader), deepHeader);
}

}  // namespace
}  // namespace talvoro::report
