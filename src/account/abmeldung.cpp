#include "account/abmeldung.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "account/anfragen.h"
#include "account/anmeldung_intern.h"
#include "account/erneuerung.h"
#include "account/gast_aufbewahrung.h"
#include "account/konstanten.h"
#include "account/kontoablage.h"
#include "account/meldungen.h"
#include "account/zustand_intern.h"

namespace quorvel::account {

namespace {

using intern::getrimmt;

Bescheid zuruecksetzen(std::string_view pfad, const Json& body, std::string_view ok_key, std::string_view fehler_key) {
  const auto antwort = intern::senden(pfad, body);
  if (!antwort) return {false, _t("konto.err.offline")};
  if (antwort->status == 200) return {true, _servertext(antwort->body, ok_key)};
  return {false, _err(antwort->body, fehler_key)};
}

bool datei_fehlte(const std::exception_ptr& fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const std::system_error& e) {
    return e.code() == std::errc::no_such_file_or_directory;
  } catch (...) {
    return false;
  }
}

// Removes account.bin at both places, under the state lock the caller holds;
// every read before it counts as outdated.
void zustand_entfernen() {
  std::exception_ptr fehler;
  try {
    intern::schreibstand_weiter();
    intern::laufzustand_vergessen();
    kontoablage::entfernen(intern::state_path());
  } catch (...) {
    fehler = std::current_exception();
  }
  intern::zs_verwerfen();
  if (fehler && !datei_fehlte(fehler)) std::rethrow_exception(fehler);
}

}  // namespace

Bescheid reset_start(const std::string& email) {
  return zuruecksetzen("/reset/start", Json{{"email", getrimmt(email)}}, "konto.ok.reset_mail",
                       "konto.err.request_failed");
}

Bescheid reset_finish(const std::string& email, const std::string& token, const std::string& new_password) {
  return zuruecksetzen("/reset/finish",
                       Json{{"email", getrimmt(email)}, {"token", getrimmt(token)}, {"password", new_password}},
                       "konto.ok.password_changed", "konto.err.reset_failed");
}

bool logout(const AccountState& st, std::optional<std::uint64_t> expected_generation) {
  AccountState aktuell;
  {
    const std::lock_guard lock(intern::state_lock());
    aktuell = load_state();
    if (!_same_request(aktuell, session_identity(st), expected_generation)) return false;
    ++_state_generation;
    _clear_session_backoff();
    intern::zs_verwerfen();
    zustand_entfernen();
    _log("abgemeldet: account.bin entfernt");
  }
  gast_aufbewahrung::vergessen();
  if (aktuell.refresh_token.empty()) return true;
  std::vector<Json> bodies{Json{{"refresh", aktuell.refresh_token}}};
  if (!aktuell.refresh_next.empty()) {
    bodies.front()["next_refresh"] = aktuell.refresh_next;
    bodies.push_back(Json{{"refresh", aktuell.refresh_next}});
  }
  // The local sign-out stands whatever the server answers, or when it does not.
  for (const Json& body : bodies) intern::senden("/logout", body);
  return true;
}

}  // namespace quorvel::account
