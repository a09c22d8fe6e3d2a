#include "account/gast.h"

#include <algorithm>
#include <chrono>

#include "account/anfragen.h"
#include "account/anmeldung.h"
#include "account/anmeldung_intern.h"
#include "account/auth_anfrage.h"
#include "account/gast_schluessel.h"
#include "account/konstanten.h"
#include "account/konto_stand.h"
#include "account/meldungen.h"
#include "account/woerter_buch.h"
#include "core/json_wert.h"
#include "platform/clock.h"

namespace quorvel::account {

namespace {

// The words the server moved: a fraction dropped, never below 0; a count
// that reads as no number shows as 0, and the ledger still moves.
long long bewegte_woerter(const Json& wert) {
  if (!json_wert::wahr(wert)) return 0;
  return std::max(0LL, json_wert::als_ganzzahl(wert).value_or(0));
}

}  // namespace

AccountState gast_start(const std::string& replace) {
  Json body{{"geraet", geraete_schluessel()}};
  intern::geraete_angaben(body);
  if (!replace.empty()) body["replace"] = replace;
  ResultPair antwort;
  for (int versuch = 0; versuch < GAST_START_VERSUCHE; ++versuch) {
    if (versuch > 0) {
      mono_uhr()->sleep_for(
          std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(GAST_START_PAUSE_S)));
    }
    const auto beantwortet = intern::senden("/gast/start", body, GAST_START_FRIST_S);
    antwort = beantwortet.value_or(ResultPair{});
    if (beantwortet && antwort.status.value_or(0) < 500) break;
  }
  if (!antwort.status) return ergebnis_zustand("error", _t("konto.err.gast_offline"));
  if (antwort.status == 429) return ergebnis_zustand("error", _t("konto.err.gast_netz_voll"));
  return intern::token_antwort(antwort, "konto.err.login_failed");
}

Json gast_uebernehmen(const AccountState& gast_state) {
  Json ergebnis{{"ok", false}, {"woerter", 0}, {"umgeschrieben", 0}};
  const auto scheitern = [&](const std::string& fehler, const std::string& meldung) {
    ergebnis["fehler"] = fehler;
    ergebnis["meldung"] = meldung;
    return ergebnis;
  };
  try {
    const std::string& gast_refresh = gast_state.refresh_token;
    const std::string gast_key = account_key(gast_state.email);
    if (gast_refresh.empty() || gast_key.empty()) return scheitern("gast_ungueltig", _t("konto.err.request_failed"));
    const AccountState konto = load_state();
    if (!konto.is_logged_in() || konto.ist_gast()) return scheitern("konto_noetig", _t("konto.err.konto_noetig"));
    const ResultPair antwort = _auth_req("POST", "/gast/uebernehmen", Json{{"gast_refresh", gast_refresh}});
    const Json& body = antwort.body;
    if (antwort.status != 200 || !json_wert::wahr(body.value("ok", Json()))) {
      std::string code = json_wert::text_oder_leer(body.value("code", Json()));
      if (code.empty()) code = json_wert::text_oder_leer(body.value("error", Json()));
      return scheitern(ist_slug(code) ? code : "fehler", _err(body, "konto.err.request_failed"));
    }
    ergebnis["ok"] = true;
    ergebnis["woerter"] = bewegte_woerter(body.value("woerter", Json()));
    const std::string konto_key = account_key(load_state().email);
    if (!konto_key.empty() && konto_key != gast_key) {
      ergebnis["umgeschrieben"] = woerter_buch::BUCH().umschreiben(gast_key, konto_key);
    }
  } catch (...) {
    _log("Gast uebernehmen: unerwarteter Fehler");
  }
  return ergebnis;
}

}  // namespace quorvel::account
