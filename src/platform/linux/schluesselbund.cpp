#include "platform/linux/schluesselbund.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/utf16.h"

namespace quorvel::platform::cred::linux_keyring {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"org.quorvel.Credential",
                                 SECRET_SCHEMA_NONE,
                                 {
                                     {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"type", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                     {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

std::string utf8(std::u16string_view s) { return platform::to_utf8(s); }
std::u16string utf16(std::string_view s) { return platform::to_utf16(s); }

// Owns a GHashTable of string attributes.
struct Attribute {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  Attribute() = default;
  Attribute(Attribute&& other) noexcept : t(std::exchange(other.t, nullptr)) {}
  Attribute(const Attribute&) = delete;
  Attribute& operator=(const Attribute&) = delete;
  ~Attribute() {
    if (t) g_hash_table_unref(t);
  }
  void set(const char* name, const std::string& value) {
    g_hash_table_insert(t, g_strdup(name), g_strdup(value.c_str()));
  }
};

Attribute lookup_attributes(std::u16string_view target_name, std::uint32_t type) {
  Attribute a;
  a.set("target", utf8(target_name));
  a.set("type", std::to_string(type));
  return a;
}

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "keyring error";
  if (error) g_error_free(error);
  return text;
}

struct Items {
  GList* list = nullptr;
  Items() = default;
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;
  ~Items() { g_list_free_full(list, g_object_unref); }
};

std::string attribute_of(SecretRetrievable* item, const char* name) {
  GHashTable* attrs = secret_retrievable_get_attributes(item);
  std::string out;
  if (attrs) {
    if (const auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, name))) out = v;
    g_hash_table_unref(attrs);
  }
  return out;
}

class KeyringApi final : public CredApi {
 public:
  Result<Credential> read(std::u16string_view target_name, std::uint32_t type, std::uint32_t) override {
    Attribute a = lookup_attributes(target_name, type);
    GError* error = nullptr;
    Items found;
    found.list = secret_password_searchv_sync(
        schema(), a.t, static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    if (error) return Result<Credential>::failure(ERROR_NO_SUCH_LOGON_SESSION, take_message(error));
    if (!found.list) return Result<Credential>::failure(ERROR_NOT_FOUND, "no such entry");
    auto* item = static_cast<SecretRetrievable*>(found.list->data);
    SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &error);
    if (error) return Result<Credential>::failure(ERROR_NO_SUCH_LOGON_SESSION, take_message(error));
    if (!value) return Result<Credential>::failure(ERROR_NO_SUCH_LOGON_SESSION, "the keyring is locked");
    Credential c;
    c.type = type;
    c.target_name = std::u16string(target_name);
    c.user_name = utf16(attribute_of(item, "user"));
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    c.blob.assign(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + length);
    secret_value_unref(value);
    return Result<Credential>::success(std::move(c));
  }

  Result<bool> write(const Credential& credential, std::uint32_t) override {
    if (credential.target_name.empty()) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no target name");
    const std::string user = utf8(credential.user_name);
    Attribute a = lookup_attributes(credential.target_name, credential.type);
    a.set("user", user);
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(credential.blob.data()),
                                          static_cast<gssize>(credential.blob.size()), "application/octet-stream");
    GError* error = nullptr;
    const std::string label = utf8(credential.target_name);
    const gboolean stored = secret_password_storev_binary_sync(schema(), a.t, SECRET_COLLECTION_DEFAULT,
                                                               label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    if (error || !stored) return Result<bool>::failure(ERROR_NO_SUCH_LOGON_SESSION, take_message(error));
    // One entry per name and type, as Windows keeps it: an entry stored
    // under another user name goes once the new one stands.
    Attribute any = lookup_attributes(credential.target_name, credential.type);
    Items all;
    all.list = secret_password_searchv_sync(schema(), any.t, SECRET_SEARCH_ALL, nullptr, &error);
    if (error) {
      g_error_free(error);
      return Result<bool>::success(true);
    }
    for (GList* l = all.list; l; l = l->next) {
      const std::string other = attribute_of(static_cast<SecretRetrievable*>(l->data), "user");
      if (other == user) continue;
      Attribute exact = lookup_attributes(credential.target_name, credential.type);
      exact.set("user", other);
      secret_password_clearv_sync(schema(), exact.t, nullptr, &error);
      if (error) g_clear_error(&error);
    }
    return Result<bool>::success(true);
  }

  Result<bool> remove(std::u16string_view target_name, std::uint32_t type, std::uint32_t) override {
    Attribute a = lookup_attributes(target_name, type);
    GError* error = nullptr;
    const gboolean removed = secret_password_clearv_sync(schema(), a.t, nullptr, &error);
    if (error) return Result<bool>::failure(ERROR_NO_SUCH_LOGON_SESSION, take_message(error));
    if (!removed) return Result<bool>::failure(ERROR_NOT_FOUND, "no such entry");
    return Result<bool>::success(true);
  }
};

bool session_bus_known() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(r) / "bus", ec);
  }
  return false;
}

}  // namespace

std::shared_ptr<CredApi> bind() {
  if (!session_bus_known()) return nullptr;
  return std::make_shared<KeyringApi>();
}

void disconnect() { secret_service_disconnect(); }

}  // namespace quorvel::platform::cred::linux_keyring
