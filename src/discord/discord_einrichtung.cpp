#include "discord/discord_einrichtung.h"

#include <algorithm>
#include <mutex>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "discord/nachweis/datei.h"
#include "discord/nachweis/kontext.h"
#include "discord/profil/manager.h"

namespace quorvel::discord_einrichtung {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::mutex& sperre() {
  static std::mutex m;
  return m;
}

std::function<bool(const Json&)>& pruefung() {
  static std::function<bool(const Json&)> f;
  return f;
}

std::shared_ptr<discord::profil::Umgebung> umgebung_von(const Nachweisumgebung& u) {
  return u.umgebung ? u.umgebung : discord::profil::system_umgebung();
}

// The proof as JSON; raises on a missing or unreadable file or bad text.
Json lesen(const fs::path& pfad) {
  std::string text;
  if (const auto ec = file_ops::read(pfad, text)) throw std::system_error(ec);
  return json_text::parse(text);
}

bool profilnachweis(const Json& daten) {
  return ist_wahr(daten, "profileVerified") && ist_text(daten, "verification", "profile");
}

bool manueller_nachweis(const Json& daten) {
  return ist_wahr(daten, "testPassed") && ist_text(daten, "verification", "manual");
}

bool kontext_passt(const Json& daten, const Json& einstellungen) {
  const auto it = daten.find("contextId");
  if (it == daten.end() || !it->is_string()) return false;
  const auto ids = accepted_contexts(einstellungen);
  return std::find(ids.begin(), ids.end(), it->get<std::string>()) != ids.end();
}

bool gate(const Json& einstellungen, const Nachweisumgebung& u) {
  const fs::path pfad = _local_path(u);
  const EvidenceReadGuard guard(pfad);
  if (!guard.usable()) return false;
  const Json daten = lesen(pfad);
  if (!daten.is_object()) return false;
  const auto schema = daten.find("schema");
  if (schema == daten.end() || !schema->is_number() || *schema != SCHEMA) return false;
  if (!ist_wahr(daten, "configured") || !ist_wahr(daten, "keySent")) return false;
  if (has_f24_conflict(einstellungen)) return false;
  if (profilnachweis(daten)) {
    if (!profile_available(u)) return false;
    return discord::profil::ProfileManager(pfad.parent_path(), umgebung_von(u)).binding_ready();
  }
  return manueller_nachweis(daten) && kontext_passt(daten, einstellungen);
}

}  // namespace

bool available_for_use() noexcept { return true; }

fs::path _local_path(const Nachweisumgebung& u) {
  return (u.local.empty() ? config::appdata_dir() : u.local) / NACHWEIS_DATEI;
}

bool profile_available(const Nachweisumgebung& u) noexcept {
  try {
    return umgebung_von(u)->available();
  } catch (...) {
    return false;
  }
}

bool load_evidence(const Json& einstellungen) noexcept { return load_evidence(einstellungen, {}); }

bool load_evidence(const Json& einstellungen, const Nachweisumgebung& u) noexcept {
  try {
    std::function<bool(const Json&)> f;
    {
      const std::lock_guard lock(sperre());
      f = pruefung();
    }
    if (f) return f(einstellungen);
    return gate(einstellungen, u);
  } catch (...) {
    return false;
  }
}

bool migrate_evidence(const Json& einstellungen, const Nachweisumgebung& u) noexcept {
  try {
    const fs::path pfad = _local_path(u);
    Json daten;
    {
      const EvidenceReadGuard guard(pfad);
      if (!guard.usable()) return false;
      daten = lesen(pfad);
    }
    if (!daten.is_object() || !manueller_nachweis(daten)) return false;
    const std::string aktuell = setup_context(einstellungen);
    const Json gespeichert = daten.value("contextId", Json());
    if (gespeichert == aktuell || gespeichert != legacy_setup_context(einstellungen)) return false;
    if (!load_evidence(einstellungen, u)) return false;
    // Only the id changes; order and unknown members stay as they were read.
    daten["contextId"] = aktuell;
    return write_evidence(pfad, daten);
  } catch (...) {
    return false;
  }
}

bool renew_evidence(const Json& einstellungen, const Nachweisumgebung& u) noexcept {
  try {
    if (!profile_available(u)) return false;
    const fs::path pfad = _local_path(u);
    discord::profil::ProfileManager manager(pfad.parent_path(), umgebung_von(u));
    if (!manager.target || discord::profil::is_protected(*manager.target)) return false;
    const auto bestand = manager.bestand();
    if (bestand.kind != "eigen" && bestand.kind != "fremd") return false;
    if (bestand.kind == "fremd") manager.fremd_merken(bestand.id, bestand.binding);
    const Json beweis = {{"step", 4},
                         {"keyStation", 3},
                         {"keySent", true},
                         {"configured", true},
                         {"testPassed", false},
                         {"verification", "profile"},
                         {"profileVerified", true},
                         {"schema", SCHEMA},
                         {"contextId", context_or_placeholder(einstellungen)}};
    if (!write_evidence(pfad, beweis)) return false;
    return load_evidence(einstellungen, u);
  } catch (...) {
    return false;
  }
}

void _nachweis_vor_der_seite_erneuern(const Json& einstellungen, const Nachweisumgebung& u) noexcept {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(_local_path(u), ec)) return;
    if (has_f24_conflict(einstellungen) || load_evidence(einstellungen, u)) return;
    renew_evidence(einstellungen, u);
  } catch (...) {
  }
}

void _setze_nachweis_fuer_tests(std::function<bool(const Json&)> neu) {
  const std::lock_guard lock(sperre());
  pruefung() = std::move(neu);
}

}  // namespace quorvel::discord_einrichtung
