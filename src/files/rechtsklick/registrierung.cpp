#include "files/rechtsklick/registrierung.h"

#include "platform/registry.h"

namespace quorvel::rechtsklick {
namespace {

using platform::Hive;

template <class T>
T ok_oder_wurf(platform::Result<T> r) {
  if (!r.ok()) throw RegFehler(r.last_error, r.error_text.empty() ? "registry error" : r.error_text);
  return std::move(r.value);
}

class SystemRegistrierung : public Registrierung {
 public:
  void oeffnen(const std::string& pfad) override { ok_oder_wurf(platform::registry_open_key(Hive::CurrentUser, pfad)); }

  std::optional<std::string> kind(const std::string& pfad, std::uint32_t index) override {
    const auto r = platform::registry_subkey_name(Hive::CurrentUser, pfad, index);
    if (r.last_error == platform::ERROR_NO_MORE_ITEMS) return std::nullopt;
    return ok_oder_wurf(r);
  }

  RegWert lesen(const std::string& pfad, const std::string& name) override {
    const auto d = ok_oder_wurf(platform::registry_read_value(Hive::CurrentUser, pfad, name));
    if (const auto* s = std::get_if<std::string>(&d)) return *s;
    if (const auto* n = std::get_if<std::uint32_t>(&d)) return *n;
    return std::monostate{};
  }

  std::pair<std::uint32_t, std::uint32_t> anzahl(const std::string& pfad) override {
    const auto werte = ok_oder_wurf(platform::registry_value_names(Hive::CurrentUser, pfad)).size();
    std::uint32_t kinder = 0;
    while (kind(pfad, kinder)) ++kinder;
    return {kinder, static_cast<std::uint32_t>(werte)};
  }

  // The simulated store makes a key with its first value; nothing to do.
  void anlegen(const std::string&) override {}

  void setzen(const std::string& pfad, const std::string& name, const RegWert& wert) override {
    platform::RegistryData d;
    if (const auto* s = std::get_if<std::string>(&wert)) d = *s;
    if (const auto* n = std::get_if<std::uint32_t>(&wert)) d = *n;
    ok_oder_wurf(platform::registry_write_value(Hive::CurrentUser, pfad, name, d));
  }

  void schluessel_loeschen(const std::string& pfad) override {
    ok_oder_wurf(platform::registry_delete_key(Hive::CurrentUser, pfad));
  }

  bool wirksam() override { return platform::registry_writes_accepted(); }

  void wert_loeschen(const std::string& pfad, const std::string& name) override {
    ok_oder_wurf(platform::registry_delete_value(Hive::CurrentUser, pfad, name));
  }
};

}  // namespace

std::shared_ptr<Registrierung> system_registrierung() {
  static const auto r = std::make_shared<SystemRegistrierung>();
  return r;
}

}  // namespace quorvel::rechtsklick
