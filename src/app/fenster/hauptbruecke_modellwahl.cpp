// The recogniser choice between the Whisper recogniser and the smaller
// second one: the dialog's record from the last measurement of this run and
// the catalogue, a choice that switches and starts the second model's
// download, the set-up's confirmation with its undo point, and the answer
// to the set-up's smaller-model offer.

#include <cmath>
#include <exception>
#include <string>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "core/call_stack.h"
#include "core/json_wert.h"
#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "models/models_catalog.h"
#include "models/optimizer.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

logging::Channel& log() { return logging::get("ui_qml.backend"); }

void warnen(const char* text) noexcept {
  std::string art = "?";
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    art = call_stack::type_name(e);
  } catch (...) {
  }
  log().log(logging::Level::Warning, text, art);
}

// A choice from QML: text (no value: ""), trimmed, lower-cased.
std::string wahl_text(const QVariant& wahl) {
  if (!wahl.isValid() || wahl.isNull()) return {};
  return text::lower_utf8(text::strip_utf8(wahl.toString().toStdString()));
}

std::string text_von(const Json& wert) { return wert.is_null() ? std::string() : json_wert::als_text(wert); }

}  // namespace

QVariant Hauptbruecke::modellWahlInfo() {
  std::string sprache = text_von(_cfg("language", "de"));
  if (sprache.empty()) sprache = "de";
  Json info{{"zeigen", false},          {"empfehlung", "pelko"}, {"aktuell", "pelko"},     {"brimo_moeglich", false},
            {"sprache_auto", false},    {"sprache", sprache},    {"sprache_name", ""},     {"brimo_bereit", false},
            {"brimo_mb", 0},            {"wer_sprache", ""},     {"brimo_wer", 0.0},       {"pelko_wer", 0.0},
            {"tempo_faktor", 0},        {"pelko_profile", "full_v3"}, {"vorschlag_betrieb", false},
            {"brimo_grund", ""},        {"brimo_laeuft", false}, {"brimo_prozent", 0},     {"brimo_fehler", ""}};
  try {
    info["vorschlag_betrieb"] = !text_von(_cfg("brimo_vorschlag_grund", "")).empty();
  } catch (...) {
  }
  try {
    const Json patch = letzter_patch_.is_object() ? letzter_patch_ : Json::object();
    const optimizer::ModellWahl wahl = optimizer::modell_wahl(patch, sprache);
    const bool gemessen = !patch.empty() && text_von(patch.value("bench_status", Json(""))) != "fehler";
    info["zeigen"] = gemessen || info["vorschlag_betrieb"].get<bool>();
    info["empfehlung"] = wahl.empfehlung;
    info["brimo_grund"] = wahl.brimo_grund;
    info["brimo_moeglich"] = wahl.brimo_moeglich;
    info["sprache_auto"] = wahl.sprache_auto;
  } catch (...) {
    warnen("modellWahlInfo: optimizer nicht lesbar");
  }
  try {
    info["brimo_mb"] = _pk_mb(models_catalog::PARAKEET_MODELL_BYTES);
    const std::string code = models_catalog::basis_code(sprache);
    for (const auto& [c, eintrag] : models_catalog::katalog().CATALOG)
      if (c == code) info["sprache_name"] = eintrag.name;
    const std::string profil =
        pelko_upgrade_info_.active_profile.empty() ? std::string("legacy") : pelko_upgrade_info_.active_profile;
    info["pelko_profile"] = profil;
    if (profil == "legacy") {
      if (const auto paar = models_catalog::brimo_pelko_wer(sprache)) {
        info["wer_sprache"] = code;
        info["brimo_wer"] = paar->first;
        info["pelko_wer"] = paar->second;
      }
      // Halves go to the even number.
      info["tempo_faktor"] = static_cast<long long>(
          std::nearbyint(models_catalog::BRIMO_RTF_CPU / models_catalog::WHISPER_SMALL_RTF_CPU));
    }
  } catch (...) {
    warnen("modellWahlInfo: Katalog nicht lesbar");
  }
  info["aktuell"] = text_von(_cfg("backend", "")) == "parakeet" ? "brimo" : "pelko";
  try {
    const QVariantMap panel = parakeetInfo().toMap();
    info["brimo_bereit"] = panel.value("bereit").toBool();
    info["brimo_laeuft"] = panel.value("laeuft").toBool();
    info["brimo_prozent"] = panel.value("prozent").toInt();
    info["brimo_fehler"] = panel.value("fehler").toString().toStdString();
  } catch (...) {
  }
  return als_qml(info);
}

void Hauptbruecke::modellWahlWaehlen(const QVariant& wahl) {
  const std::string w = wahl_text(wahl);
  // Any answer settles a pending proposal of the running program.
  if (!text_von(_cfg("brimo_vorschlag_grund", "")).empty()) {
    _cfg_set("brimo_vorschlag_grund", "");
    _cfg_save();
  }
  if (w != "brimo") return;
  try {
    std::string sprache = text_von(_cfg("language", "de"));
    if (sprache.empty()) sprache = "de";
    if (!models_catalog::parakeet_moeglich(sprache)) return;
  } catch (...) {
    return;
  }
  _cfg_set("backend", "parakeet");
  _cfg_save();
  bool bereit = false;
  try {
    bereit = parakeetInfo().toMap().value("bereit").toBool();
  } catch (...) {
  }
  if (!bereit) parakeetLaden();
  Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
  Q_EMIT parakeetChanged();
}

void Hauptbruecke::onboardingConfirmModelChoice(const QVariant& wahl) {
  const std::string w = wahl_text(wahl);
  if ((w != "pelko" && w != "brimo") || !onboarding_visible_) return;
  // A download asked to stop is still winding down: no second one beside it.
  if (w == "brimo" && zweitmodell_.laeuft && zweitmodell_.abbruch->load()) return;
  _cfg_set("parakeet_mitladen_verweigert", w == "pelko");
  _cfg_save();
  if (!onb_model_vorher_)
    onb_model_vorher_.emplace(text_von(_cfg("backend", "")), json_wert::wahr(_cfg("parakeet_bestaetigt", false)));
  modellWahlWaehlen(QString::fromStdString(w));
}

void Hauptbruecke::onboardingCancelModelChoice() {
  if (!onb_model_vorher_) return;
  if (zweitmodell_.laeuft) _pk_abbrechen();
  const auto [backend, bestaetigt] = *onb_model_vorher_;
  _cfg_set("backend", backend);
  _cfg_set("parakeet_bestaetigt", bestaetigt);
  _cfg_set("parakeet_mitladen_verweigert", true);
  _cfg_save();
  onb_model_vorher_.reset();
  Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
  Q_EMIT parakeetChanged();
}

void Hauptbruecke::onboardingAcceptSmaller(bool ja) {
  onb_opt_.angebot = false;
  if (!ja) {
    Q_EMIT onboardingChanged();
    return;
  }
  try {
    std::string jetzt = text_von(_cfg("model_size", ""));
    if (jetzt.empty()) jetzt = "large-v3-turbo";
    const std::string kleiner = optimizer::kleiner(jetzt);
    if (kleiner != jetzt) {
      _cfg_set("model_size", kleiner);
      _cfg_set("accuracy_reduced", true);
      if (kleiner == "base" || kleiner == "tiny") _cfg_set("beam_size", 1);
      _cfg_set("bench_status", "veraltet");
      _cfg_save();
      letzter_patch_ = Json::object();
      onb_opt_.speed.clear();
      onb_opt_.warn = _kleineres_modell_text(Json{{"accuracy_reduced", true}});
      Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
    }
  } catch (...) {
  }
  Q_EMIT onboardingChanged();
}

}  // namespace quorvel::fenster
