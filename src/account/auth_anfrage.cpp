#include "account/auth_anfrage.h"

#include <mutex>
#include <utility>

#include "account/anfragen.h"
#include "account/erneuerung.h"
#include "account/frische.h"
#include "account/konstanten.h"
#include "account/rechtsstand_sperre.h"
#include "account/vertretung.h"
#include "account/zustand_intern.h"
#include "platform/clock.h"

namespace quorvel::account {

namespace {

ResultPair lokal(std::optional<int> status, const char* code) {
  ResultPair antwort;
  antwort.status = status;
  antwort.body["code"] = code;
  return antwort;
}

AuthBinding bindung_von(const AccountState& st) {
  const auto& gebunden = _auth_request_owner().binding;
  return gebunden ? *gebunden : AuthBinding{session_identity(st), _state_generation.load()};
}

}  // namespace

ResultPair _auth_req(std::string_view method, std::string_view path, const Json& body, double timeout) {
  AccountState st;
  AuthBinding bindung;
  {
    const std::lock_guard lock(intern::state_lock());
    st = load_state();
    bindung = bindung_von(st);
    if (!_same_request(st, bindung.identity, bindung.generation)) return lokal(409, "session_changed");
  }
  if (st.refresh_token.empty()) return lokal(std::nullopt, "not_logged_in");
  if (st.session_rejected) return lokal(401, "session_ended");

  st = ensure_fresh(st).value_or(st);
  if (!st.is_logged_in()) return lokal(401, "session_ended");
  // The server would refuse the expired token anyway while refreshes are
  // held back.
  const double retry = _rueckhalt_frist(session_identity(st)) - mono_uhr()->seconds();
  if (retry > 0 && st.access_exp <= wand_jetzt()) {
    ResultPair antwort = lokal(429, "rate_limited");
    antwort.body["retry_after"] = retry;
    return antwort;
  }
  {
    const std::lock_guard lock(intern::state_lock());
    const auto wieder = load_state_strict();
    if (!wieder || !_same_request(*wieder, bindung.identity, bindung.generation) ||
        !_same_request(st, bindung.identity, bindung.generation) || !wieder->is_logged_in()) {
      return lokal(409, "session_changed");
    }
  }
  ResultPair antwort = _req(method, path, body, st.access_token, timeout);
  rechtsstand_sperre::aus_antwort(antwort.status, antwort.body);
  return antwort;
}

ResultPair _auth_req_for(std::string_view method, std::string_view path, const Json& body,
                         const std::pair<std::string, std::string>& identity,
                         std::optional<std::uint64_t> generation) {
  const Vertretung<std::optional<AuthBinding>> vertretung(_auth_request_owner().binding,
                                                          AuthBinding{identity, generation});
  return _auth_req(method, path, body);
}

}  // namespace quorvel::account
