// The libsecret back-end. Items use our own schema with the two attributes
// "service" and "account"; values are stored as application/octet-stream so
// bytes that are not UTF-8 survive.
#include <libsecret/secret.h>

#include <string>

#include "platform/keychain/keychain.h"

namespace talvoro::platform {
namespace {

SecretSchema const* schema() {
  static SecretSchema const value = {
      "org.talvoro.GenericPassword",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

struct Attributes {
  GHashTable* table;
  Attributes(std::string const& service, std::string const& account)
      : table(secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr)) {}
  ~Attributes() {
    if (table) g_hash_table_unref(table);
  }
  Attributes(Attributes const&) = delete;
  Attributes& operator=(Attributes const&) = delete;
};

void dropError(GError*& error) {
  if (error) g_error_free(error);
  error = nullptr;
}

// Whether the default collection exists and is unlocked. Storing into one
// that is missing or locked makes the store ask the person through a prompt
// and blocks the caller until it is answered: with no one to answer (no
// prompter in a bare session), forever. Such a store is treated as refusing.
bool defaultCollectionOpen() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  dropError(error);
  if (service == nullptr) return false;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  dropError(error);
  bool const open = collection != nullptr && !secret_collection_get_locked(collection);
  if (collection != nullptr) g_object_unref(collection);
  g_object_unref(service);
  return open;
}

// The object path of the default collection, or empty when there is none.
std::string defaultCollectionPath() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  dropError(error);
  if (service == nullptr) return {};
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  dropError(error);
  std::string path;
  if (collection != nullptr) {
    if (char const* p = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection))) path = p;
    g_object_unref(collection);
  }
  g_object_unref(service);
  return path;
}

class SecretServiceKeychain final : public Keychain {
 public:
  void remove(std::string const& service, std::string const& account) override {
    Attributes attributes(service, account);
    GError* error = nullptr;
    secret_service_clear_sync(nullptr, schema(), attributes.table, nullptr, &error);
    dropError(error);
  }

  bool add(std::string const& service, std::string const& account, std::string const& secret) override {
    if (!defaultCollectionOpen()) return false;
    Attributes attributes(service, account);
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    GError* error = nullptr;
    gboolean const stored = secret_service_store_sync(nullptr, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                      service.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    bool const ok = stored && !error;
    dropError(error);
    return ok;
  }

  bool replace(std::string const& service, std::string const& account, std::string const& secret) override {
    // Storing over the item of the default collection updates it in place:
    // the old value is there until the new one is written.
    if (!add(service, account, secret)) return false;
    removeOutside(defaultCollectionPath(), service, account);
    return true;
  }

  std::optional<std::string> find(std::string const& service, std::string const& account) override {
    Attributes attributes(service, account);
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(nullptr, schema(), attributes.table, nullptr, &error);
    dropError(error);
    if (!value) return std::nullopt;
    gsize length = 0;
    gchar const* bytes = secret_value_get(value, &length);
    std::optional<std::string> out;
    if (bytes) out.emplace(bytes, length);
    secret_value_unref(value);
    return out;
  }

 private:
  // Removes the items of this service and account kept in other collections
  // than `collection`, which a lookup could find before the one just stored.
  static void removeOutside(std::string const& collection, std::string const& service, std::string const& account) {
    if (collection.empty()) return;
    Attributes attributes(service, account);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, schema(), attributes.table, SECRET_SEARCH_ALL, nullptr, &error);
    dropError(error);
    std::string const inside = collection + "/";
    for (GList* entry = items; entry != nullptr; entry = entry->next) {
      auto* item = SECRET_ITEM(entry->data);
      char const* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
      if (path != nullptr && std::string(path).starts_with(inside)) continue;
      secret_item_delete_sync(item, nullptr, &error);
      dropError(error);
    }
    g_list_free_full(items, g_object_unref);
  }
};

}  // namespace

std::shared_ptr<Keychain> secretServiceKeychain() { return std::make_shared<SecretServiceKeychain>(); }

}  // namespace talvoro::platform
