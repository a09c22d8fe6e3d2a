#include "account/berichte.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "account/haken.h"
#include "account/konstanten.h"
#include "account/meldungen.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "core/json_wert.h"
#include "core/zufall.h"

namespace quorvel::account {

namespace {

Json feld(const Json& d, const char* key) {
  const auto it = d.find(key);
  return it == d.end() ? Json() : *it;
}

// Only the error's kind goes into the log, never its text.
void fehler_loggen(const char* vorsatz) noexcept { _log(vorsatz + fehlerart(std::current_exception())); }

}  // namespace

Json _tempo_body_zusatz(double jetzt) noexcept {
  try {
    const auto cfg = _tempo_config();
    if (!haken::diagnostic_consent_allowed(nullptr)) {
      tempo_marken_zuruecksetzen(cfg.get());
      return Json::object();
    }
    const auto bericht = haken::tempo_bericht();
    if (!bericht.faellig(*cfg, jetzt)) return Json::object();
    Json block = bericht.begrenze(bericht.sammle(*cfg));
    const std::string sig = bericht.signatur(block);
    // This very measurement was accepted already.
    if (cfg->get("tempo_bericht_signatur") == sig) return Json::object();
    if (cfg->get("tempo_pending_signatur") != sig || !json_wert::wahr(cfg->get("tempo_pending_id"))) {
      cfg->set("tempo_pending_signatur", sig);
      cfg->set("tempo_pending_id", zufall::uuid4_hex());
      cfg->save();
    }
    // After the size cut, so the id always survives it.
    block["bericht_id"] = cfg->get("tempo_pending_id");
    return Json{{"tempo", std::move(block)}};
  } catch (...) {
    fehler_loggen("tempo: ");
    return Json::object();
  }
}

Json _absturz_body_zusatz() noexcept {
  try {
    const auto cfg = _tempo_config();
    const auto appdata = config::appdata_dir();
    const auto bericht = haken::absturz_bericht();
    if (!bericht.faellig(*cfg, appdata)) return Json::object();
    const Json roh = bericht.ausstehend(appdata);
    if (!json_wert::wahr(roh)) return Json::object();
    return Json{{"absturz", bericht.begrenze(bericht.sammle(roh, *cfg, appdata))}};
  } catch (...) {
    fehler_loggen("absturz: ");
    return Json::object();
  }
}

void _tempo_vermerken(double jetzt, const Json& block, const Json& antwort) noexcept {
  try {
    if (!block.is_object() || !antwort.is_object()) return;
    // Exactly true: 1 or "true" confirm nothing.
    if (feld(antwort, "tempo_angenommen") != Json(true)) return;
    const Json id = feld(block, "bericht_id");
    if (feld(antwort, "tempo_bericht_id") != id) return;
    const auto cfg = _tempo_config();
    // Consent withdrawn while the request ran leaves no mark.
    if (!haken::diagnostic_consent_allowed(nullptr)) return;
    // A newer report was prepared meanwhile and stays pending.
    if (cfg->get("tempo_pending_id") != id) return;
    cfg->set("tempo_gesendet_at", jetzt);
    cfg->set("tempo_bericht_id", id.is_null() ? Json("") : id);
    cfg->set("tempo_bericht_signatur", haken::tempo_bericht().signatur(block));
    cfg->set("tempo_messung_gesendet", json_wert::wahr(feld(block, "n_gesamt")));
    cfg->save();
  } catch (...) {
    fehler_loggen("tempo: ");
  }
}

void _absturz_vermerken() noexcept {
  try {
    haken::absturz_bericht().erledigt(config::appdata_dir());
    const auto cfg = _tempo_config();
    haken::absturz_bericht().vermerke_gesendet(*cfg);
    cfg->save();
  } catch (...) {
    fehler_loggen("absturz: ");
  }
}

void tempo_marken_zuruecksetzen(config::Config* cfg) noexcept {
  try {
    std::shared_ptr<config::Config> eigene;
    if (!cfg) {
      eigene = _tempo_config();
      cfg = eigene.get();
    }
    const auto& marken = TEMPO_MARKEN();
    const bool schon_leer = std::ranges::all_of(marken, [&](const auto& marke) {
      const Json wert = cfg->get(marke.first);
      return wert.is_null() || wert == marke.second;
    });
    if (schon_leer) return;
    for (const auto& [key, leer] : marken) cfg->set(key, leer);
    cfg->save();
  } catch (...) {
    fehler_loggen("tempo widerruf: ");
  }
}

}  // namespace quorvel::account
