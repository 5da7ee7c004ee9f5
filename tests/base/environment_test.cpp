/*
 * Checks which settings Environment::current() yields for given process variables. Each table row
 * names the variables to set and the whole Environment expected, so a change to an unrelated field
 * fails too. A scoped guard clears the known variables, applies the row's and puts the earlier
 * ones back, which keeps rows independent of each other and of the shell that runs them.
 */
#include "base/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "talvoro/build_settings.h"

namespace talvoro {
namespace {

// A row may set only names listed here: one left out would be neither cleared beforehand nor
// removed afterwards, and would leak into later tests.
char const* const kVariables[] = {"TALVORO_ENV",           "TALVORO_API_URL", "TALVORO_SUPABASE_URL",
                                  "TALVORO_SUPABASE_ANON_KEY", "TALVORO_API_KEY", "TALVORO_REALTIME_URL",
                                  "TALVORO_IMAGES_URL"};

// Sets exactly the given variables for one case and restores the rest.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::map<std::string, std::string> const& values) {
    // Each value is copied into the map before unsetenv, which may invalidate the pointer from
    // getenv. A variable set to empty is saved as well, since that differs from an absent one.
    for (char const* name : kVariables) {
      if (char const* v = std::getenv(name)) saved[name] = v;
      unsetenv(name);
    }
    for (auto const& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    // Everything is unset first, so variables that the row added and the shell never had
    // disappear. The saved ones then return.
    for (char const* name : kVariables) unsetenv(name);
    for (auto const& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> saved;
};

Environment production() {
  return {"prod",          build::prodApiUrl,      build::prodAuthUrl,    build::prodAuthPublishableKey,
          build::prodApiKey, "Talvoro Desktop", build::prodRealtimeUrl, build::prodImagesUrl};
}

Environment localDefaults() {
  return {"local", "http://localhost:8787", "http://localhost:54321", "", "",
          "Talvoro Desktop (local)", "ws://localhost:8001/connection/websocket",
          "http://localhost:8787/dev/images/"};
}

struct Case {
  // Becomes part of the test's name, so it must be unique in the table and use only letters,
  // digits and underscores.
  char const* name;
  std::map<std::string, std::string> variables;
  Environment expected;
};

class EnvironmentTable : public ::testing::TestWithParam<Case> {};

TEST_P(EnvironmentTable, Current) {
  // Must come before current() is called, and lives until the test ends.
  ScopedEnv env(GetParam().variables);
  EXPECT_EQ(Environment::current(), GetParam().expected);
}

// Works on its own copy and returns it, so calls can be nested to change several fields of one set
// of defaults.
Environment with(Environment e, std::string Environment::*member, std::string value) {
  e.*member = std::move(value);
  return e;
}

// Only the exact text "local" selects the local settings; other spellings, blanks and an empty
// value give production, where URL overrides are ignored. Locally, a variable set to empty still
// counts as set. The images URL is the API URL plus "/dev/images/" unless given itself, so an
// empty API URL leaves just "/dev/images/".
INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentTable,
    ::testing::Values(
        Case{"absent", {}, production()},
        Case{"absent_with_local_urls", {{"TALVORO_API_URL", "http://x:1"}}, production()},
        Case{"capitalised", {{"TALVORO_ENV", "Local"}, {"TALVORO_API_URL", "http://x:1"}}, production()},
        Case{"upper", {{"TALVORO_ENV", "LOCAL"}}, production()},
        Case{"trailing_space", {{"TALVORO_ENV", "local "}}, production()},
        Case{"empty", {{"TALVORO_ENV", ""}}, production()},
        Case{"local_defaults", {{"TALVORO_ENV", "local"}}, localDefaults()},
        Case{"local_api_url_feeds_images",
             {{"TALVORO_ENV", "local"}, {"TALVORO_API_URL", "http://127.0.0.1:9000"}},
             with(with(localDefaults(), &Environment::apiUrl, "http://127.0.0.1:9000"), &Environment::imagesUrl,
                  "http://127.0.0.1:9000/dev/images/")},
        Case{"local_images_url_wins",
             {{"TALVORO_ENV", "local"}, {"TALVORO_IMAGES_URL", "http://img/"}},
             with(localDefaults(), &Environment::imagesUrl, "http://img/")},
        Case{"local_empty_api_url",
             {{"TALVORO_ENV", "local"}, {"TALVORO_API_URL", ""}},
             with(with(localDefaults(), &Environment::apiUrl, ""), &Environment::imagesUrl, "/dev/images/")},
        Case{"local_empty_realtime_url",
             {{"TALVORO_ENV", "local"}, {"TALVORO_REALTIME_URL", ""}},
             with(localDefaults(), &Environment::realtimeUrl, "")},
        Case{"local_keys",
             {{"TALVORO_ENV", "local"}, {"TALVORO_SUPABASE_ANON_KEY", "anon"}, {"TALVORO_API_KEY", "key"},
              {"TALVORO_SUPABASE_URL", "http://auth"}},
             with(with(with(localDefaults(), &Environment::authPublishableKey, "anon"), &Environment::apiKey, "key"),
                  &Environment::authUrl, "http://auth")}),
    [](auto const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvoro
