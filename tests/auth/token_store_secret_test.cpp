// The token store over the session's real Secret Service: a private
// gnome-keyring daemon, unlocked by a password on stdin, on the test's own
// D-Bus session.
#include <fcntl.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "auth/token_store.h"
#include "tests/auth/token_store_contract.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace talvoro::auth {
namespace {

std::size_t itemsFor(std::string const& service) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>("refresh_token"));
  GError* error = nullptr;
  GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return 0;
  }
  std::size_t const n = g_list_length(items);
  g_list_free_full(items, g_object_unref);
  return n;
}

// Whether the Secret Service's name has an owner on the session bus within
// ten seconds, asked without starting anything.
bool secretsNameOwned() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  bool owned = false;
  for (int attempt = 0; attempt < 400 && !owned; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    if (answer == nullptr) break;
    gboolean has = FALSE;
    g_variant_get(answer, "(b)", &has);
    g_variant_unref(answer);
    owned = has != FALSE;
  }
  g_object_unref(bus);
  return owned;
}

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    // The daemon leaves with the bus.
    char const* argv[] = {"gnome-keyring-daemon", "--daemonize", "--unlock", "--components=secrets", nullptr};
    int const rc = posix_spawnp(&daemon, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // The password creates and unlocks the login keyring, the default one.
    std::string const password = "talvoro-test";
    ASSERT_EQ(write(input[1], password.data(), password.size()), static_cast<ssize_t>(password.size()));
    close(input[1]);
    ASSERT_EQ(rc, 0);
    int status = 0;
    ASSERT_EQ(waitpid(daemon, &status, 0), daemon);
    daemon = 0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The launcher may return before the daemon owns its bus name, and the
    // first Secret Service call would then have the bus start another,
    // locked one in its place: nothing asks for the service before the
    // name has its owner.
    ASSERT_TRUE(secretsNameOwned()) << "the keyring daemon never took its bus name";
    for (int attempt = 0; attempt < 200; ++attempt) {
      SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
      if (service) {
        // Ready once the unlocked login keyring exists.
        GList* collections = secret_service_get_collections(service);
        bool ready = false;
        for (GList* c = collections; c; c = c->next) {
          auto* collection = SECRET_COLLECTION(c->data);
          std::string const path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
          if (path.ends_with("/login") && !secret_collection_get_locked(collection)) ready = true;
        }
        g_list_free_full(collections, g_object_unref);
        g_object_unref(service);
        if (ready) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "the keyring daemon did not come up";
  }


  talvoro::testing::TempDir home;
  pid_t daemon = 0;
};

// A save writes over the item in the default collection and then removes a
// copy another collection held, which a lookup might otherwise find first.
void checkNoCopyElsewhere() {
  auto keychain = platform::secretServiceKeychain();
  TokenStore store("Talvoro Test", keychain);
  ASSERT_TRUE(store.save("kept-token"));
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>("Talvoro Test"));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>("refresh_token"));
  SecretValue* stale = secret_value_new("stale", 5, "application/octet-stream");
  GError* error = nullptr;
  ASSERT_TRUE(secret_service_store_sync(nullptr, nullptr, attributes, SECRET_COLLECTION_SESSION, "stale", stale,
                                        nullptr, &error))
      << (error ? error->message : "");
  secret_value_unref(stale);
  g_hash_table_unref(attributes);
  ASSERT_EQ(itemsFor("Talvoro Test"), 2u);

  ASSERT_TRUE(store.save("new-token"));
  EXPECT_EQ(itemsFor("Talvoro Test"), 1u);
  EXPECT_EQ(store.load(), std::optional<std::string>("new-token"));
  store.clear();
}

// One daemon per test process: it stays on the bus the process shares.
TEST_F(SecretServiceTest, KeepsOneItemOfExactBytesPerService) {
  testing::checkTokenStoreContract(platform::secretServiceKeychain(), itemsFor);
  checkNoCopyElsewhere();
}

}  // namespace
}  // namespace talvoro::auth
