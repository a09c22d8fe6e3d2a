#include "account/sitzung.h"

#include <mutex>

#include "account/anfragen.h"
#include "account/erneuerung.h"
#include "account/gast_erbe.h"
#include "account/konstanten.h"
#include "account/konto_stand.h"
#include "account/meldungen.h"
#include "account/statistik_uebernahme.h"
#include "account/token_pruefung.h"
#include "account/zustand_intern.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::account {

namespace {

std::string text_von(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json wert_von(const Json& p, const char* key) {
  const auto it = p.find(key);
  return it == p.end() ? Json() : *it;
}

std::string identitaetsteil(const Json& p, const char* key) {
  const auto it = p.find(key);
  if (it == p.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Follows the e-mail address: a deleted and newly created account of the
// same address (another "sub") starts from zero.
void statistik_mitnehmen(AccountState& st, const Json& payload) {
  const AccountState alt = load_state();
  bool gleiche_mail = text::lower_utf8(alt.email) == text::lower_utf8(st.email);
  if (gleiche_mail) {
    try {
      const std::string alt_sub = identitaetsteil(alt._signed_payload(), "sub");
      const std::string neu_sub = identitaetsteil(payload, "sub");
      gleiche_mail = alt_sub.empty() || neu_sub.empty() || alt_sub == neu_sub;
    } catch (...) {
    }
  }
  if (!gleiche_mail || !(alt.srv_stats_at > 0)) return;
  st.srv_words_total = alt.srv_words_total;
  st.srv_day_words = alt.srv_day_words;
  st.srv_day_key = alt.srv_day_key;
  st.srv_week_words = alt.srv_week_words;
  st.srv_week_key = alt.srv_week_key;
  st.srv_month_words = alt.srv_month_words;
  st.srv_stats_at = alt.srv_stats_at;
  st.srv_streak = alt.srv_streak;
  st.srv_best_streak = alt.srv_best_streak;
  st.srv_streak_day = alt.srv_streak_day;
  st.srv_korrektur_id = alt.srv_korrektur_id;
  st.srv_korrigiert = alt.srv_korrigiert;
  st.korrektur_text = alt.korrektur_text;
  st.korrektur_abzug = alt.korrektur_abzug;
  st.korrektur_offen = alt.korrektur_offen;
}

// Follows the account id: proofs belong to the account, not to an address.
void zustimmungen_mitnehmen(AccountState& st, const AccountState& alt) {
  st.diagnostic_proof = alt.diagnostic_proof;
  st.diagnostic_disabled_locally = alt.diagnostic_disabled_locally;
  st.diagnostic_revocation_pending = alt.diagnostic_revocation_pending;
  st.legal_proof = alt.legal_proof;
  st.sync_proof = alt.sync_proof;
  st.sync_disabled_locally = alt.sync_disabled_locally;
  st.sync_revocation_pending = alt.sync_revocation_pending;
  st.legal_terms_version = alt.legal_terms_version;
  st.legal_privacy_version = alt.legal_privacy_version;
  st.legal_subject = alt.legal_subject;
  st.microsoft_protection_record = alt.microsoft_protection_record;
}

}  // namespace

AccountState _persist_token_state(const AccountState& candidate, const AccountState& fallback) {
  save_state(candidate);
  auto saved = load_state_strict();
  return saved ? std::move(*saved) : fallback;
}

AccountState _from_tokens_locked(const Json& body) {
  const std::string roh = text_von(body, "access");
  Json payload = verify_access(roh);
  bool uhrversatz = false;
  if (!payload.is_object()) {
    // Genuine, only the local clock calls it expired; a signed token of
    // another kind (a two-factor pending token, a proof) never becomes the
    // session.
    Json signiert = _verify_access_art(roh);
    if (!signiert.is_object()) return _antwort_ohne_signatur();
    payload = std::move(signiert);
    uhrversatz = true;
  }
  AccountState alt = load_state();
  const Json previous = alt._signed_payload();

  AccountState st;
  st.status = "active";
  st.email = text_von(body, "email");
  if (st.email.empty()) st.email = json_wert::text_oder_leer(wert_von(payload, "email"));
  st.access_token = roh;
  const Json exp = wert_von(payload, "exp");
  st.access_exp = exp.is_number() ? exp.get<double>() : 0.0;
  st.refresh_token = text_von(body, "refresh");
  if (st.refresh_token == alt.refresh_token && wert_von(payload, "sub") == wert_von(previous, "sub") &&
      wert_von(payload, "sid") == wert_von(previous, "sid")) {
    st.refresh_next = alt.refresh_next;
  }
  st.checked_at = wand_jetzt();

  try {
    statistik_mitnehmen(st, payload);
  } catch (...) {
  }
  _stats_uebernehmen(st, body);
  if (uhrversatz) {
    st.access_exp = wand_jetzt() + UHRVERSATZ_FRIST_S;
    _log("Zugangsnachweis laut eigener Uhr abgelaufen (Uhrversatz) - angenommen, keine Abmeldung");
  }

  alt = load_state();
  const std::string sub = identitaetsteil(payload, "sub");
  if (!sub.empty() && sub == identitaetsteil(alt._signed_payload(), "sub")) zustimmungen_mitnehmen(st, alt);

  try {
    if (alt.is_logged_in() && alt.ist_gast() && !st.ist_gast()) {
      gast_erbe::merke(account_key(alt.email), account_key(st.email));
    }
  } catch (...) {
  }
  return _persist_token_state(st, alt);
}

AccountState _from_tokens(const Json& body, const std::optional<std::pair<std::string, std::string>>& expected_identity,
                          std::optional<std::uint64_t> expected_generation) {
  const std::lock_guard lock(intern::state_lock());
  AccountState current = load_state();
  if (expected_identity && !_same_request(current, *expected_identity, expected_generation)) return current;
  const std::string roh = text_von(body, "access");
  const Json incoming = _verify_access_sig(roh);
  const bool signiert = incoming.is_object() && !incoming.empty();
  if (expected_identity && signiert &&
      std::pair(identitaetsteil(incoming, "sub"), identitaetsteil(incoming, "sid")) != *expected_identity) {
    return current;
  }
  AccountState result = _from_tokens_locked(body);
  if (expected_identity || !signiert || result.access_token.empty() || result.access_token != roh) return result;

  // A new sign-in never keeps a pending successor token.
  result.refresh_next.clear();
  AccountState durable = _persist_token_state(result, current);
  if (durable.access_token != result.access_token || durable.refresh_token != result.refresh_token ||
      durable.refresh_next != result.refresh_next) {
    return durable;
  }
  _state_generation.fetch_add(1);
  _clear_session_backoff();
  return durable;
}

}  // namespace quorvel::account
