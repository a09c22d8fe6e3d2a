#include "watch/diagnostic_consent.h"

#include <map>
#include <mutex>
#include <set>

#include "account/legal_acceptance.h"
#include "account/token_pruefung.h"
#include "account/zustand_intern.h"

namespace quorvel::diagnostic_consent {
namespace {

using account::AccountState;

// The run's registries: each single read and change under this lock.
std::mutex& reg_sperre() {
  static std::mutex m;
  return m;
}
std::set<std::string>& denied() {
  static std::set<std::string> s;
  return s;
}
std::set<std::string>& widerruf() {
  static std::set<std::string> s;
  return s;
}
std::map<std::string, long long>& revisions() {
  static std::map<std::string, long long> m;
  return m;
}
std::recursive_mutex& consent_lock() {
  static std::recursive_mutex m;
  return m;
}
std::function<void()>& nach_widerruf() {
  static std::function<void()> f;
  return f;
}

bool in(std::set<std::string>& s, const std::string& k) {
  std::lock_guard lock(reg_sperre());
  return s.count(k) != 0;
}
void hinein(std::set<std::string>& s, const std::string& k) {
  std::lock_guard lock(reg_sperre());
  s.insert(k);
}
void heraus(std::set<std::string>& s, const std::string& k) {
  std::lock_guard lock(reg_sperre());
  s.erase(k);
}
long long hochzaehlen(const std::string& k) {
  std::lock_guard lock(reg_sperre());
  return ++revisions()[k];
}
long long revision(const std::string& k) {
  std::lock_guard lock(reg_sperre());
  return revisions()[k];
}

bool ganz_ab_null(const Json& w) { return w.is_number_integer() && w.get<long long>() >= 0; }
bool ganz_unsigned(const Json& w) { return w.is_number_unsigned(); }
bool epoch_ok(const Json& w) { return ganz_ab_null(w) || ganz_unsigned(w); }
bool gewaehrt(const Json& w) { return w.is_number() && !w.is_boolean() && w.get<double>() > 0; }
Json feld(const Json& j, const char* k) { return j.is_object() && j.contains(k) ? j[k] : Json(); }

std::optional<AccountState> laden(const AccountState* st) {
  if (st) return *st;
  return account::load_state_strict();
}

Json payload(const std::string& token) {
  Json p = account::_verify_access_sig(token);
  return p.is_object() ? p : Json::object();
}

Json fehler(const char* key, const std::string& text) { return Json{{"ok", false}, {"error", text}, {"key", key}}; }

// Writes the three fields and reads them back, under the state lock.
bool speichern(const std::string& subject, const std::optional<std::string>& proof, bool disabled, bool pending) {
  const std::lock_guard lock(account::intern::state_lock());
  auto st = account::load_state_strict();
  if (!st || account::legal_acceptance::subject_id(*st) != subject) return false;
  AccountState neu = *st;
  if (proof) neu.diagnostic_proof = *proof;
  neu.diagnostic_disabled_locally = disabled;
  neu.diagnostic_revocation_pending = pending;
  account::save_state(neu);
  auto zurueck = account::load_state_strict();
  return zurueck && account::legal_acceptance::subject_id(*zurueck) == subject &&
         zurueck->diagnostic_disabled_locally == disabled && zurueck->diagnostic_revocation_pending == pending &&
         (!proof || zurueck->diagnostic_proof == *proof);
}

}  // namespace

Json _nachweis(const AccountState& st, const std::string& subject) noexcept {
  try {
    Json p = payload(st.diagnostic_proof);
    if (!subject.empty() && feld(p, "purpose") == PROOF_PURPOSE && feld(p, "sub") == subject &&
        feld(p, "version") == VERSION && epoch_ok(feld(p, "epoch"))) {
      return p;
    }
  } catch (...) {
  }
  return Json::object();
}

bool allowed(const AccountState* st) noexcept {
  try {
    auto s = laden(st);
    if (!s) return false;
    std::string subject = account::legal_acceptance::subject_id(*s);
    Json p = payload(s->diagnostic_proof);
    return !subject.empty() && !in(denied(), subject) && account::legal_acceptance::cached_accepted(&*s) &&
           !s->diagnostic_disabled_locally && feld(p, "purpose") == PROOF_PURPOSE && feld(p, "sub") == subject &&
           feld(p, "active") == true && feld(p, "version") == VERSION && gewaehrt(feld(p, "granted_at")) &&
           epoch_ok(feld(p, "epoch"));
  } catch (...) {
    return false;
  }
}

bool gewaehlt(const AccountState* st) noexcept {
  try {
    auto s = laden(st);
    if (!s) return false;
    std::string subject = account::legal_acceptance::subject_id(*s);
    Json p = _nachweis(*s, subject);
    return !p.empty() && !in(denied(), subject) && !in(widerruf(), subject) && !s->diagnostic_disabled_locally &&
           !s->diagnostic_revocation_pending && gewaehrt(feld(p, "granted_at"));
  } catch (...) {
    return false;
  }
}

bool konto_freigabe_aktiv(const AccountState* st) noexcept {
  try {
    auto s = laden(st);
    if (!s) return false;
    Json p = _nachweis(*s, account::legal_acceptance::subject_id(*s));
    return !p.empty() && feld(p, "active") == true && gewaehrt(feld(p, "granted_at"));
  } catch (...) {
    return false;
  }
}

bool widerruf_offen(const std::string& subject) noexcept {
  try {
    if (subject.empty()) return false;
    if (in(widerruf(), subject)) return true;
    auto s = account::load_state_strict();
    return s && account::legal_acceptance::subject_id(*s) == subject && s->diagnostic_revocation_pending;
  } catch (...) {
    return false;
  }
}

std::optional<std::string> _response(const Json& body, const std::string& subject, const Json& enabled) {
  if (!body.is_object() || feld(body, "enabled") != enabled || !enabled.is_boolean() || feld(body, "version") != VERSION) {
    return std::nullopt;
  }
  Json proof = feld(body, "proof");
  std::string token = proof.is_string() ? proof.get<std::string>() : "";
  Json p = payload(token);
  if (feld(p, "purpose") != PROOF_PURPOSE || feld(p, "sub") != subject || feld(p, "active") != enabled ||
      feld(p, "version") != VERSION || !epoch_ok(feld(p, "epoch")) || feld(p, "epoch") != feld(body, "epoch") ||
      feld(p, "granted_at") != feld(body, "granted_at") ||
      (enabled == true && !gewaehrt(feld(p, "granted_at")))) {
    return std::nullopt;
  }
  return token;
}

bool disable_locally(const std::string& subject) noexcept {
  try {
    auto st = account::load_state_strict();
    if (subject.empty() || !st || account::legal_acceptance::subject_id(*st) != subject) return false;
    hinein(denied(), subject);
    hinein(widerruf(), subject);
    hochzaehlen(subject);
    return speichern(subject, std::string(), true, true);
  } catch (...) {
    return false;
  }
}

Json update(const Json& enabled, const std::optional<std::string>& expected_subject) noexcept {
  using account::legal_acceptance::_de_en;
  if (!enabled.is_boolean()) return fehler("fehlermelden.err.ungueltig", "Ungültige Auswahl.");
  const bool an = enabled.get<bool>();
  try {
    auto st = account::load_state_strict();
    std::string subject = st ? account::legal_acceptance::subject_id(*st) : std::string();
    if (subject.empty() || (expected_subject && *expected_subject != subject)) {
      return fehler("fehlermelden.err.anmelden", "Keine aktive Anmeldung.");
    }
    const long long meine = hochzaehlen(subject);
    if (!an) {
      hinein(denied(), subject);
      hinein(widerruf(), subject);
    }
    std::lock_guard lock(consent_lock());
    auto jetzt = account::load_state_strict();
    if (!jetzt || account::legal_acceptance::subject_id(*jetzt) != subject) {
      return fehler("fehlermelden.err.anmelden", "Keine aktive Anmeldung.");
    }
    if (an && !account::legal_acceptance::cached_accepted(&*jetzt)) {
      return fehler("fehlermelden.err.rechtsannahme", "Bitte zuerst die aktuellen Datenschutzhinweise bestätigen.");
    }
    if (!an) {
      hinein(denied(), subject);
      try {
        speichern(subject, std::string(), true, true);
      } catch (...) {
      }
    }
    try {
      auto antwort = account::legal_acceptance::pinned_request(
          "POST", "/diagnostic/consent", Json{{"enabled", an}, {"version", VERSION}}, subject);
      auto token = _response(antwort.body, subject, enabled);
      if (antwort.subject != subject || antwort.status != 200 || !token) throw std::runtime_error("missing_proof");
      if (an && revision(subject) != meine) throw std::runtime_error("newer_local_choice");
      if (!speichern(subject, *token, !an, false)) throw std::runtime_error("save_failed");
      if (an) heraus(denied(), subject);
      heraus(widerruf(), subject);
    } catch (...) {
      return an ? fehler("fehlermelden.err.nicht_bestaetigt",
                         _de_en("Diagnose bleibt aus. Freigabe wurde nicht bestätigt.",
                                "Diagnostics stay off. Your choice was not confirmed."))
                : fehler("fehlermelden.err.widerruf_offline",
                         _de_en("Diagnose ist hier aus. Kontoweiter Widerruf wird erneut versucht, sobald du "
                                "verbunden bist.",
                                "Diagnostics are off here. Turning them off for the whole account is retried once "
                                "you are online."));
    }
    if (!an) {
      try {
        std::function<void()> f;
        {
          std::lock_guard r(reg_sperre());
          f = nach_widerruf();
        }
        if (f) f();
      } catch (...) {
      }
    }
    return Json{{"ok", true}, {"error", ""}};
  } catch (...) {
    return an ? fehler("fehlermelden.err.nicht_bestaetigt", "Diagnose bleibt aus. Freigabe wurde nicht bestätigt.")
              : fehler("fehlermelden.err.widerruf_offline",
                       "Diagnose ist hier aus. Kontoweiter Widerruf wird erneut versucht, sobald du verbunden bist.");
  }
}

Json refresh() noexcept {
  const Json nein{{"ok", false}};
  try {
    std::lock_guard lock(consent_lock());
    auto st = account::load_state_strict();
    std::string subject = st ? account::legal_acceptance::subject_id(*st) : std::string();
    if (subject.empty()) return nein;
    if (st->diagnostic_revocation_pending || in(widerruf(), subject)) return update(false, subject);
    if (in(denied(), subject)) return nein;
    auto antwort = account::legal_acceptance::pinned_request("GET", "/diagnostic/consent", nullptr, subject);
    Json enabled = feld(antwort.body, "enabled");
    auto token = _response(antwort.body, subject, enabled);
    if (!enabled.is_boolean() || antwort.status != 200 || antwort.subject != subject || !token) return nein;
    auto jetzt = account::load_state_strict();
    if (!jetzt || account::legal_acceptance::subject_id(*jetzt) != subject) return nein;
    if (jetzt->diagnostic_revocation_pending || in(denied(), subject)) return nein;
    bool aus;
    if (jetzt->diagnostic_disabled_locally) {
      aus = true;
    } else if (enabled == true) {
      aus = false;
    } else {
      Json alt = _nachweis(*jetzt, subject);
      aus = alt.empty() || feld(alt, "epoch") != feld(antwort.body, "epoch");
    }
    return Json{{"ok", speichern(subject, *token, aus, false)}};
  } catch (...) {
    return nein;
  }
}

void set_nach_widerruf(std::function<void()> aufraeumen) {
  std::lock_guard lock(reg_sperre());
  nach_widerruf() = std::move(aufraeumen);
}

void _vergessen() {
  std::lock_guard lock(reg_sperre());
  denied().clear();
  widerruf().clear();
  revisions().clear();
}

}  // namespace quorvel::diagnostic_consent
