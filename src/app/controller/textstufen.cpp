// The text stages of one recognised piece. What the chain passed over is
// logged here, by type and count only, never with dictated text.
#include "app/start/fehler.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/einmalweg.h"
#include "dictation/textrules/diktat_text.h"

namespace quorvel::controller {
namespace {

std::string text_von(const Json& wert, const std::string& vorgabe) {
  return wert.is_string() ? wert.get<std::string>() : vorgabe;
}

// `e` brings the owner's program, dictionary and stage choices; the
// settings come from `cfg`.
std::string stufen(diktat_text::Eingabe e, const config::Quelle& cfg, const std::string& text,
                   const std::string& sprache) {
  e.cleanup = cfg.get("cleanup", Json::object());
  if (!e.cleanup.is_object()) e.cleanup = Json::object();
  e.style_preset = text_von(cfg.get("style_preset", "standard"), "standard");
  // The rule stage's German spelling must not touch an English dictation:
  // the recognised language first, the configured one only without it.
  e.sprache = sprache.empty() ? text_von(cfg.get("language", ""), "") : sprache;
  auto ergebnis = diktat_text::verarbeite(text, e);
  if (ergebnis.stil_fehler) verdrahtung::log_internal("programmstil", ergebnis.stil_fehler);
  if (ergebnis.regel_fehler) {
    verdrahtung::log_zeile("nachbearbeitung", start::art_des_fehlers(ergebnis.regel_fehler));
  } else if (!ergebnis.aenderungen.empty() && ergebnis.regel_woerter_weg > 0) {
    verdrahtung::log_zeile("nachbearbeitung", std::to_string(ergebnis.aenderungen.size()) + " Änderungen; " +
                                     std::to_string(ergebnis.regel_woerter_weg) + " Wörter entfernt");
  }
  if (ergebnis.modell_fehler) verdrahtung::log_internal("modellstufe", ergebnis.modell_fehler);
  return std::move(ergebnis.text);
}

}  // namespace

std::string Controller::_pipeline(const std::string& text, bool is_final, const std::string& sprache,
                                  bool ist_textanfang, const std::string& vortext, bool ohne_modell) {
  diktat_text::Eingabe e;
  e.ziel_programm = ziel_programm_.get();
  e.woerterbuch = std::make_shared<const Json>(dict_data_);
  e.ist_textanfang = ist_textanfang;
  e.ist_textende = is_final;
  e.vortext = vortext;
  e.ohne_modell = ohne_modell;
  e.modellstufe = [this, sprache](const std::string& eingabe, const Json& cl) {
    return diktat_text::Modellschritt{.text = _modellstufe(eingabe, cl, sprache), .geaendert = false, .grund = {},
                                      .hinweis = {}, .dauer_s = 0.0, .protokoll = {}};
  };
  return stufen(std::move(e), config(), text, sprache);
}

// The shadow's settings report the model stage off, and no model step is
// handed in: its run and budget belong to the key dictation.
std::string Controller::_pipeline(ziziru_diktat_quelle::Schatten& besitzer, const std::string& text,
                                  const std::string& sprache) {
  diktat_text::Eingabe e;
  e.ziel_programm = ziel_programm_.get();
  e.woerterbuch = std::make_shared<const Json>(besitzer.dict_data());
  return stufen(std::move(e), besitzer.config(), text, sprache);
}

}  // namespace quorvel::controller
