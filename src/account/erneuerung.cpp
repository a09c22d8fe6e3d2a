#include "account/erneuerung.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>

#include "account/anfragen.h"
#include "account/berichte.h"
#include "account/fassung.h"
#include "account/geraete_fingerabdruck.h"
#include "account/konstanten.h"
#include "account/meldungen.h"
#include "account/sitzung.h"
#include "account/token_pruefung.h"
#include "account/zustand_intern.h"
#include "core/crypto_store_intern.h"
#include "core/json_wert.h"
#include "core/kanal_geraet.h"
#include "core/text/utf8_text.h"
#include "platform/clock.h"

namespace quorvel::account {

namespace {

using Extras = std::pair<Json, Json>;

constexpr std::size_t NACHFOLGER_LAENGE = 43;

// The successor form: 43 characters of the URL-safe Base64 alphabet.
bool ist_nachfolger(std::string_view s) {
  return s.size() == NACHFOLGER_LAENGE && std::ranges::all_of(s, [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
         });
}

// 32 bytes of the secure random source as URL-safe Base64 without padding.
std::string neuer_nachfolger() {
  crypto_store::Bytes roh(32);
  if (RAND_bytes(roh.data(), static_cast<int>(roh.size())) != 1) throw std::runtime_error("no random bytes");
  std::string text = crypto_store::intern::base64(roh);
  std::erase(text, '=');
  std::ranges::replace(text, '+', '-');
  std::ranges::replace(text, '/', '_');
  return text;
}

double mono_jetzt() { return mono_uhr()->seconds(); }

std::string text_von(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The server's reason code of a refusal, empty when it gave none.
std::string grund_von(const Json& body) {
  const auto it = body.find("code");
  return it == body.end() ? std::string() : std::string(text::strip_utf8(json_wert::text_oder_leer(*it)));
}

Json status_von(const ResultPair& antwort) { return antwort.status ? Json(*antwort.status) : Json(); }

bool token_antwort(const ResultPair& antwort) { return antwort.status == 200 && antwort.body.contains("access"); }

Json refresh_body(const AccountState& st, const Extras& extras) {
  Json body = Json::object();
  body["refresh"] = st.refresh_token;
  body["next_refresh"] = st.refresh_next;
  body["app_version"] = _app_version();
  // The service hands a lost answer's successor only to the device the
  // session belongs to.
  body["fingerprint"] = geraete_schutz::machine_fingerprint();
  for (const auto& [key, wert] : kanal_geraet::kanal_zusatz()) body[key] = wert;
  body.update(extras.first);
  body.update(extras.second);
  return body;
}

// Stores the proposed successor (or, with `promote`, makes the stored one
// the refresh token) and hands back what reads back; none when the disk no
// longer holds this session's tokens or the successor did not stick, so no
// request ever carries a successor that account.bin does not hold.
std::optional<AccountState> _prepare_refresh_operation(const AccountState& st, const Identitaet& identity,
                                                       std::uint64_t generation, bool promote = false) {
  const std::lock_guard lock(intern::state_lock());
  auto current = load_state_strict();
  if (!current || !_same_request(*current, identity, generation) || current->refresh_token != st.refresh_token ||
      current->session_rejected) {
    return std::nullopt;
  }
  if (promote) {
    if (!ist_nachfolger(current->refresh_next)) return std::nullopt;
    current->refresh_token = std::exchange(current->refresh_next, std::string());
  }
  if (!ist_nachfolger(current->refresh_next) || current->refresh_next == current->refresh_token) {
    current->refresh_next = neuer_nachfolger();
  }
  save_state(*current);
  const auto saved = load_state_strict();
  if (!saved || !_same_request(*saved, identity, generation) || saved->refresh_token != current->refresh_token ||
      saved->refresh_next != current->refresh_next) {
    return std::nullopt;
  }
  return saved;
}

ResultPair _refresh_request(const Json& body, const Identitaet& identity, std::uint64_t generation) {
  ResultPair antwort;
  try {
    antwort = _req("POST", "/refresh", body, {}, 6.0);
  } catch (...) {
    const std::lock_guard lock(intern::state_lock());
    if (generation == _state_generation.load()) _refresh_failure(identity);
    throw;
  }
  const std::lock_guard lock(intern::state_lock());
  if (generation != _state_generation.load()) return antwort;
  if (antwort.status == 200) {
    _rueckhalt_entfernen(identity);
  } else if (antwort.status != 401) {
    _refresh_failure(identity, antwort.body);
  }
  return antwort;
}

AccountState _accept_refresh_response(const Json& body, const AccountState& st, const Identitaet& identity,
                                      std::uint64_t generation) {
  const std::lock_guard lock(intern::state_lock());
  auto current = load_state_strict();
  if (!current) return AccountState{};
  if (!_same_request(*current, identity, generation) || current->refresh_token != st.refresh_token ||
      current->refresh_next != st.refresh_next) {
    return *current;
  }
  return _from_tokens(body, identity, generation);
}

// The server has the extras of this refresh: their marks are set before the
// answer is adopted and stay even when it is not.
AccountState annehmen(const Json& antwort, const AccountState& st, const Identitaet& identity,
                      std::uint64_t generation, const Extras& extras, double t, std::string_view zeile) {
  if (!extras.first.empty()) _tempo_vermerken(t, extras.first["tempo"], antwort);
  if (!extras.second.empty()) _absturz_vermerken();
  AccountState neu = _accept_refresh_response(antwort, st, identity, generation);
  if (!neu.access_token.empty() && neu.access_token == text_von(antwort, "access")) {
    _fassung_vermerken();
    _log(zeile);
  }
  return neu;
}

AccountState nach_ablehnung(const ResultPair& erste, AccountState st, const Identitaet& identity,
                            std::uint64_t generation, bool recover_candidate, const Extras& extras, double t) {
  const AccountState fresh = load_state();
  if (!fresh.refresh_token.empty() && fresh.refresh_token != st.refresh_token && fresh.access_exp != 0 &&
      fresh.access_exp - wand_jetzt() > 0) {
    return fresh;
  }
  const bool first_auth_reject = !grund_von(erste.body).empty();
  if (recover_candidate && text_von(erste.body, "code") == "session_invalid") {
    auto promoted = _prepare_refresh_operation(st, identity, generation, true);
    if (!promoted) return load_state();
    st = std::move(*promoted);
  }
  bool bestaetigt = false;
  try {
    const ResultPair zweite = _refresh_request(refresh_body(st, extras), identity, generation);
    if (token_antwort(zweite)) {
      return annehmen(zweite.body, st, identity, generation, extras, t, "Erneuerung geglueckt (zweiter Versuch)");
    }
    _log_refresh_fehler(status_von(zweite), zweite.body, 2);
    bestaetigt = first_auth_reject && zweite.status == 401 && !grund_von(zweite.body).empty();
  } catch (...) {
    bestaetigt = false;
  }
  if (bestaetigt && _sig_verdacht_frisch()) {
    _log("401 nach Signaturfehler - Sitzung NICHT verworfen (Verdacht liegt bei der eigenen Pruefung)");
    return st;
  }
  return bestaetigt ? _mark_session_rejected(st, generation) : st;
}

AccountState _refresh_impl(const AccountState& st, const Identitaet& identity, std::uint64_t generation) {
  if (const auto& guard = intern::session_write_guard(); guard && !guard()) return st;
  if (st.refresh_token.empty() || st.session_rejected || _sig_bremse_aktiv()) return st;
  // Only a successor an earlier attempt stored may be promoted.
  const bool recover_candidate = !st.refresh_next.empty();
  auto prepared = _prepare_refresh_operation(st, identity, generation);
  if (!prepared) return load_state();
  AccountState aktuell = std::move(*prepared);
  const double t = wand_jetzt();
  const Extras extras = _refresh_diagnostics(aktuell, t);
  try {
    const ResultPair erste = _refresh_request(refresh_body(aktuell, extras), identity, generation);
    if (token_antwort(erste)) {
      return annehmen(erste.body, aktuell, identity, generation, extras, t, "Erneuerung geglueckt");
    }
    _log_refresh_fehler(status_von(erste), erste.body, 1);
    if (erste.status != 401) return aktuell;
    return nach_ablehnung(erste, aktuell, identity, generation, recover_candidate, extras, t);
  } catch (...) {
    return aktuell;
  }
}

AccountState _refresh_serialized(const AccountState& st) {
  Identitaet identity;
  std::uint64_t generation = 0;
  AccountState vorher;
  {
    const std::lock_guard lock(intern::state_lock());
    auto disk = load_state_strict();
    if (!disk) return st;
    identity = session_identity(st);
    generation = _state_generation.load();
    if (!_same_request(*disk, identity) || disk->refresh_token.empty()) return *disk;
    vorher = std::move(*disk);
    if (_rueckhalt_frist(identity) > mono_jetzt()) return vorher;
  }
  AccountState result = _refresh_impl(vorher, identity, generation);
  const std::lock_guard lock(intern::state_lock());
  auto disk = load_state_strict();
  if (!disk) {
    if (_state_generation.load() != generation) return AccountState{};
    return !result.refresh_token.empty() && session_identity(result) == identity ? result : vorher;
  }
  if (!_same_request(*disk, identity, generation)) return *disk;
  // Every attempt that brought no new tokens and recorded no failure yet
  // counts as one, so the next refresh waits.
  if (result.access_token == vorher.access_token && result.refresh_token == vorher.refresh_token &&
      !result.session_rejected && !_sig_bremse_aktiv() && _rueckhalt_frist(identity) <= mono_jetzt()) {
    _refresh_failure(identity);
  }
  return result;
}

}  // namespace

void _ohne_state_lock(std::string_view wo) {
  if (intern::StateLock::tiefe() != 0) throw LockReihenfolge(std::string(wo) + " under the state lock");
}

AccountState refresh(const AccountState& st) {
  _ohne_state_lock("refresh");
  const std::lock_guard lock(_refresh_lock());
  return _refresh_serialized(st);
}

bool _muss_gespeichert_werden(const AccountState* neu, const AccountState* alt) noexcept {
  if (!neu || !alt) return false;
  if (!neu->access_token.empty() && neu->access_token != alt->access_token) return true;
  if (!neu->refresh_token.empty() && neu->refresh_token != alt->refresh_token) return true;
  if (neu->status != alt->status) return true;
  return neu->session_rejected != alt->session_rejected;
}

AccountState _commit_refresh_result(const AccountState& before, const AccountState& result,
                                    const Identitaet& identity, std::optional<std::uint64_t> generation) {
  const std::lock_guard lock(intern::state_lock());
  auto current = load_state_strict();
  if (!current) {
    if (generation && *generation != _state_generation.load()) return AccountState{};
    return !result.refresh_token.empty() && session_identity(result) == identity ? result : before;
  }
  if (!_same_request(*current, identity, generation)) return *current;
  if (result.access_token != before.access_token || result.refresh_token != before.refresh_token ||
      current->access_token != before.access_token || current->refresh_token != before.refresh_token ||
      current->status != before.status || current->session_rejected != before.session_rejected) {
    return *current;
  }
  if (!_muss_gespeichert_werden(&result, &before)) return *current;
  current->status = result.status;
  current->session_rejected = result.session_rejected;
  current->message = result.message;
  save_state(*current);
  return *current;
}

}  // namespace quorvel::account
