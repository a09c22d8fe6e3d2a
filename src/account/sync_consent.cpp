#include "account/sync_consent.h"

#include <climits>
#include <map>
#include <mutex>
#include <set>

#include "account/konto_stand.h"
#include "account/legal_acceptance.h"
#include "account/sync_consent_intern.h"
#include "account/token_pruefung.h"
#include "account/zustand_intern.h"

namespace quorvel::account::sync_consent {

const std::string VERSION = "2026-09-30-v1";

const std::string NOTICE_DE =
    "Ich möchte Verlauf, Papierkorb, Wörterbuch und Nutzungsstatistik über mein Konto zwischen Geräten "
    "synchronisieren. Dabei werden auch bereits lokal gespeicherte Texte und Wörter an Quorvels Cloud bei "
    "Cloudflare übertragen. Audioaufnahmen werden dafür nicht hochgeladen. Die Übertragung ist per TLS und die "
    "Speicherung serverseitig verschlüsselt, nicht Ende-zu-Ende. Der Betreiber kann Inhalte entschlüsseln. Die "
    "Synchronisierung ist freiwillig; lokales Diktieren funktioniert ohne sie. Ich kann sie hier jederzeit für mein "
    "Konto ausschalten. Das stoppt weitere Synchronisierung, löscht aber bereits gespeicherte Cloud-Daten nicht "
    "automatisch. Zur Löschung kann ich mein Konto in der Kontoverwaltung löschen.";
const std::string NOTICE_EN =
    "I want to sync history, trash, dictionary and usage statistics between devices through my account. This also "
    "uploads previously stored local text and words to Quorvel's cloud at Cloudflare. Audio recordings are not "
    "uploaded for this purpose. Transfer uses TLS and storage is encrypted on the server, not end-to-end. The "
    "operator can decrypt the content. Sync is optional; local dictation works without it. I can turn it off here "
    "for my account at any time. This stops further sync but does not automatically delete cloud data already "
    "stored. I can delete my account in account settings to remove it.";

namespace la = legal_acceptance;

namespace intern {

namespace {
// A leaf: held only for a few memory operations, never across a read of
// the state, the network or a call out.
std::mutex& gedaechtnis_lock() {
  static std::mutex m;
  return m;
}
std::map<std::string, long long>& revisions() {
  static std::map<std::string, long long> m;
  return m;
}
std::set<std::string>& denied() {
  static std::set<std::string> s;
  return s;
}
std::set<std::string>& alter_server() {
  static std::set<std::string> s;
  return s;
}
std::map<std::string, bool>& alter_stand() {
  static std::map<std::string, bool> m;
  return m;
}
}  // namespace

long long revision(const std::string& subject) {
  const std::lock_guard lock(gedaechtnis_lock());
  const auto it = revisions().find(subject);
  return it == revisions().end() ? 0 : it->second;
}
long long naechste_revision(const std::string& subject) {
  const std::lock_guard lock(gedaechtnis_lock());
  return ++revisions()[subject];
}
bool verweigert(const std::string& subject) {
  const std::lock_guard lock(gedaechtnis_lock());
  return denied().contains(subject);
}
void verweigern(const std::string& subject, bool an) {
  const std::lock_guard lock(gedaechtnis_lock());
  if (an) {
    denied().insert(subject);
  } else {
    denied().erase(subject);
  }
}
bool alter_server_von(const std::string& subject) {
  const std::lock_guard lock(gedaechtnis_lock());
  return alter_server().contains(subject);
}
void alter_server_setzen(const std::string& subject, std::optional<bool> stand) {
  const std::lock_guard lock(gedaechtnis_lock());
  if (stand) {
    alter_server().insert(subject);
    alter_stand()[subject] = *stand;
  } else {
    alter_server().erase(subject);
  }
}
bool alter_stand_an(const std::string& subject) {
  const std::lock_guard lock(gedaechtnis_lock());
  const auto it = alter_stand().find(subject);
  return alter_server().contains(subject) && it != alter_stand().end() && it->second;
}
void vergessen() {
  const std::lock_guard lock(gedaechtnis_lock());
  revisions().clear();
  denied().clear();
  alter_server().clear();
  alter_stand().clear();
}

std::string text_von(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<long long> ganzzahl(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(LLONG_MAX)) return std::nullopt;
    return static_cast<long long>(u);
  }
  return it->get<long long>();
}

bool ist_wahr(const Json& obj, const char* key) {
  if (!obj.is_object()) return false;
  const auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

bool zeit_gilt(const Json& obj, const char* key) {
  if (!obj.is_object()) return false;
  const auto it = obj.find(key);
  return it != obj.end() && it->is_number() && it->get<double>() > 0;
}

Json verifiziert(const std::string& proof) {
  if (proof.empty()) return Json::object();
  Json p = _verify_access_sig(proof);
  return p.is_object() ? p : Json::object();
}

}  // namespace intern

namespace {

using intern::ganzzahl;
using intern::ist_wahr;
using intern::text_von;
using intern::zeit_gilt;

std::optional<AccountState> zustand(const AccountState* st) {
  if (st) return *st;
  return load_state_strict();
}

// The claims of a granted consent of the current version for `subject`.
bool gewaehrt(const Json& c, const std::string& subject) {
  return text_von(c, "purpose") == "sync-proof" && text_von(c, "sub") == subject &&
         text_von(c, "version") == VERSION && ist_wahr(c, "granted") && zeit_gilt(c, "recorded_at");
}

}  // namespace

Json _claims(const AccountState& st) noexcept {
  try {
    return intern::verifiziert(st.sync_proof);
  } catch (...) {
    return Json::object();
  }
}

std::optional<long long> _generation(const AccountState& st, const std::string& subject) {
  const Json c = _claims(st);
  if (text_von(c, "purpose") != "sync-proof" || text_von(c, "sub") != subject || text_von(c, "version") != VERSION) {
    return std::nullopt;
  }
  const auto g = ganzzahl(c, "generation");
  if (!g || *g < 0) return std::nullopt;
  return g;
}

bool allowed(const AccountState* st) noexcept {
  try {
    const auto z = zustand(st);
    if (!z) return false;
    const std::string subject = la::subject_id(*z);
    if (subject.empty() || intern::verweigert(subject) || intern::alter_server_von(subject)) return false;
    if (!la::cached_accepted(&*z) || z->sync_disabled_locally) return false;
    return gewaehrt(_claims(*z), subject);
  } catch (...) {
    return false;
  }
}

bool available(const AccountState* st) noexcept {
  try {
    const auto z = zustand(st);
    if (!z) return true;
    return !intern::alter_server_von(la::subject_id(*z));
  } catch (...) {
    return true;
  }
}

bool abschaltbar(const AccountState* st) noexcept {
  try {
    const auto z = zustand(st);
    if (!z) return false;
    const std::string subject = la::subject_id(*z);
    return !subject.empty() && intern::alter_stand_an(subject);
  } catch (...) {
    return false;
  }
}

std::optional<SyncAuthority> capture_authority(const AccountState* st) noexcept {
  try {
    const auto z = zustand(st);
    if (!z || !allowed(&*z)) return std::nullopt;
    const std::string subject = la::subject_id(*z);
    const auto gen = _generation(*z, subject);
    if (!gen || *gen < 1) return std::nullopt;
    // A generation without an explicit choice behind it gives no authority.
    const auto wahl = ganzzahl(_claims(*z), "choice_generation");
    if (!wahl || *wahl != *gen) return std::nullopt;
    return SyncAuthority{subject, z->sync_proof, *gen};
  } catch (...) {
    return std::nullopt;
  }
}

bool authority_current(const std::optional<SyncAuthority>& authority, const AccountState* st) {
  if (!authority) return false;
  const Json c = intern::verifiziert(authority->proof);
  if (!gewaehrt(c, authority->subject)) return false;
  const auto gen = ganzzahl(c, "generation");
  const auto wahl = ganzzahl(c, "choice_generation");
  if (!gen || *gen != authority->generation || !wahl || *wahl != authority->generation) return false;
  // The proof texts are not compared: a newer proof of the same generation
  // keeps the authority.
  const auto jetzt = capture_authority(st);
  return jetzt && jetzt->subject == authority->subject && jetzt->generation == authority->generation;
}

std::string snapshot_subject(const Bindung& stores, const AccountState* st) noexcept {
  try {
    const auto z = zustand(st);
    if (!z) return {};
    const std::string subject = la::subject_id(*z);
    if (subject.empty() || !allowed(&*z)) return {};
    const std::string key = account_key(z->email);
    if (key.empty()) return {};
    for (const auto* gebunden : {&stores.history, &stores.statistics, &stores.dictionary}) {
      if (*gebunden && **gebunden != key) return {};
    }
    return subject;
  } catch (...) {
    return {};
  }
}

std::optional<Auswahl> choice_snapshot(const AccountState* st) noexcept {
  try {
    const auto z = zustand(st);
    if (!z) return std::nullopt;
    const std::string subject = la::subject_id(*z);
    if (subject.empty()) return std::nullopt;
    const auto gen = _generation(*z, subject);
    const auto rev = ganzzahl(_claims(*z), "choice_revision");
    if (!gen || !rev || *rev < 0) return std::nullopt;
    return Auswahl{subject, *gen, *rev};
  } catch (...) {
    return std::nullopt;
  }
}

bool legacy_archive_available(const AccountState* st) noexcept {
  try {
    const auto z = zustand(st);
    return z && choice_snapshot(&*z) && ist_wahr(_claims(*z), "legacy_archive_available");
  } catch (...) {
    return false;
  }
}

std::string _alter_beweis(const Json& body, const std::string& subject, bool granted) {
  const std::string proof = text_von(body, "proof");
  if (proof.empty()) return {};
  const Json c = intern::verifiziert(proof);
  const auto gleich = [granted](const Json& obj) {
    const auto it = obj.find("granted");
    return it != obj.end() && it->is_boolean() && it->get<bool>() == granted;
  };
  if (text_von(c, "purpose") != "sync-proof" || text_von(c, "sub") != subject || text_von(c, "version") != VERSION ||
      !gleich(c) || !body.is_object() || !gleich(body)) {
    return {};
  }
  return proof;
}

bool _save(const std::string& subject, bool blocked, bool pending, const std::optional<std::string>& proof,
           std::optional<long long> revision) {
  const std::lock_guard lock(account::intern::state_lock());
  const auto st = load_state_strict();
  if (!st || subject.empty() || la::subject_id(*st) != subject) return false;
  if (revision && intern::revision(subject) != *revision) return false;
  AccountState neu = *st;
  neu.sync_disabled_locally = blocked;
  neu.sync_revocation_pending = pending;
  if (proof) neu.sync_proof = *proof;
  save_state(neu);
  const auto zurueck = load_state_strict();
  return zurueck && la::subject_id(*zurueck) == subject && zurueck->sync_disabled_locally == blocked &&
         zurueck->sync_revocation_pending == pending && (!proof || zurueck->sync_proof == *proof);
}

long long _revision(const std::string& subject) { return intern::revision(subject); }

void _vergessen() { intern::vergessen(); }

}  // namespace quorvel::account::sync_consent
