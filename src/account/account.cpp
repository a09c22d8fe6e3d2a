#include "account/account.h"

#include <mutex>
#include <stdexcept>

#include "account/konto_stand.h"
#include "account/token_pruefung.h"
#include "core/text/utf8_text.h"

namespace quorvel::account {

namespace {

std::mutex quelle_lock;
std::function<std::string()>& quelle() {
  static std::function<std::string()> q;
  return q;
}

// Every stored field once, in declaration order: its key and how it goes
// into and out of the file's JSON object.
template <typename F>
void felder(AccountState& st, F&& f) {
  f("status", st.status);
  f("email", st.email);
  f("access_token", st.access_token);
  f("access_exp", st.access_exp);
  f("refresh_token", st.refresh_token);
  f("refresh_next", st.refresh_next);
  f("checked_at", st.checked_at);
  f("srv_words_total", st.srv_words_total);
  f("srv_day_words", st.srv_day_words);
  f("srv_day_key", st.srv_day_key);
  f("srv_week_words", st.srv_week_words);
  f("srv_week_key", st.srv_week_key);
  f("srv_month_words", st.srv_month_words);
  f("srv_stats_at", st.srv_stats_at);
  f("srv_streak", st.srv_streak);
  f("srv_best_streak", st.srv_best_streak);
  f("srv_streak_day", st.srv_streak_day);
  f("srv_korrektur_id", st.srv_korrektur_id);
  f("srv_korrigiert", st.srv_korrigiert);
  f("korrektur_text", st.korrektur_text);
  f("korrektur_abzug", st.korrektur_abzug);
  f("korrektur_offen", st.korrektur_offen);
  f("session_rejected", st.session_rejected);
  f("legal_proof", st.legal_proof);
  f("sync_proof", st.sync_proof);
  f("diagnostic_proof", st.diagnostic_proof);
  f("diagnostic_disabled_locally", st.diagnostic_disabled_locally);
  f("diagnostic_revocation_pending", st.diagnostic_revocation_pending);
  f("sync_disabled_locally", st.sync_disabled_locally);
  f("sync_revocation_pending", st.sync_revocation_pending);
  f("legal_terms_version", st.legal_terms_version);
  f("legal_privacy_version", st.legal_privacy_version);
  f("legal_subject", st.legal_subject);
  f("microsoft_protection_record", st.microsoft_protection_record);
  f("message", st.message);
}

bool passt_zu(const Json& wert, const std::string&) { return wert.is_string(); }
bool passt_zu(const Json& wert, const double&) { return wert.is_number(); }
bool passt_zu(const Json& wert, const long long&) { return wert.is_number_integer(); }
bool passt_zu(const Json& wert, const bool&) { return wert.is_boolean(); }
bool passt_zu(const Json& wert, const Json&) { return wert.is_object(); }

// A signed number as the server may send it: a number, a text holding one,
// or a truth value; absent and empty count as 0. Raises for anything else.
double als_zahl(const Json& wert) {
  if (wert.is_null() || wert == "") return 0.0;
  if (wert.is_boolean()) return wert.get<bool>() ? 1.0 : 0.0;
  if (wert.is_number()) return wert.get<double>();
  const std::string text = wert.get<std::string>();
  std::size_t gelesen = 0;
  const double zahl = std::stod(text, &gelesen);
  if (text.find_first_not_of(" \t\r\n", gelesen) != std::string::npos) throw std::invalid_argument("issued_at");
  return zahl;
}

std::string textform(const Json& wert) {
  if (wert.is_string()) return wert.get<std::string>();
  if (wert.is_null()) return {};
  return wert.dump();
}

}  // namespace

bool AccountState::is_logged_in() const noexcept { return !refresh_token.empty() && !session_rejected; }

Json AccountState::_signed_payload() const {
  if (access_token.empty()) return Json::object();
  // A working token first; else one that lacks only a future expiry, so an
  // expired session keeps its identity offline. A signed token of another
  // kind (a two-factor pending token, a proof) never names the session.
  Json p = verify_access(access_token);
  if (!p.is_object()) p = _verify_access_art(access_token);
  return p.is_object() ? p : Json::object();
}

bool AccountState::ist_gast() const noexcept {
  try {
    const Json p = _signed_payload();
    if (const auto it = p.find("gast"); it != p.end()) {
      if (*it == true || (it->is_number() && *it == 1) || *it == "1") return true;
    }
  } catch (...) {
  }
  try {
    return text::lower_utf8(text::strip_utf8(email)).ends_with(GAST_MAIL_ENDUNG);
  } catch (...) {
    return false;
  }
}

std::optional<double> AccountState::letzter_serverkontakt() const noexcept {
  try {
    const Json p = _signed_payload();
    if (const auto it = p.find("issued_at"); it != p.end()) {
      if (const double ms = als_zahl(*it); ms > 0) return ms / 1000.0;
    }
  } catch (...) {
  }
  if (checked_at > 0) return checked_at;
  return std::nullopt;
}

std::string AccountState::anzeige_email() const { return ist_gast() ? std::string() : email; }

Json als_json(const AccountState& st) {
  Json obj = Json::object();
  AccountState kopie = st;
  felder(kopie, [&](const char* name, const auto& wert) { obj[name] = wert; });
  return obj;
}

AccountState aus_json(const Json& obj) {
  if (!obj.is_object()) throw std::invalid_argument("account state: no object");
  AccountState st;
  felder(st, [&](const char* name, auto& feld) {
    const auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return;
    if (!passt_zu(*it, feld)) throw std::invalid_argument(std::string("account state: field ") + name);
    feld = it->template get<std::remove_reference_t<decltype(feld)>>();
  });
  return st;
}

std::pair<std::string, std::string> session_identity(const AccountState& st) {
  const Json p = st._signed_payload();
  const auto feld = [&](const char* name) { return p.contains(name) ? textform(p[name]) : std::string(); };
  return {feld("sub"), feld("sid")};
}

std::string rescue_owner_key() noexcept {
  try {
    std::function<std::string()> q;
    {
      std::scoped_lock lock(quelle_lock);
      q = quelle();
    }
    if (q) return q();
    const auto st = load_state_strict();
    if (!st) return "";
    if (st->is_logged_in()) {
      const std::string key = account_key(st->email);
      return key.empty() ? std::string() : "account:" + key;
    }
    if (st->email.empty() && st->refresh_token.empty()) return "local";
    return "";
  } catch (...) {
    return "";
  }
}

void set_rescue_owner_quelle(std::function<std::string()> q) {
  std::scoped_lock lock(quelle_lock);
  quelle() = std::move(q);
}

}  // namespace quorvel::account
