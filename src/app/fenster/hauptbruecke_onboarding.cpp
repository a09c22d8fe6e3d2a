#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "account/account.h"
#include "account/profil.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "core/logging.h"

// The first-run set-up as its view sees it: shown, the download line, the
// engine's readiness, and the finish that stores what the user chose, marks
// the account done here and on the account server and hands over to the
// main window.
namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

std::string getrimmt(const Json& wert) {
  if (!wert.is_string()) return {};
  const std::string& s = wert.get_ref<const std::string&>();
  const auto anfang = s.find_first_not_of(" \t\r\n");
  if (anfang == std::string::npos) return {};
  return s.substr(anfang, s.find_last_not_of(" \t\r\n") - anfang + 1);
}

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The view's microphone: a device index, or null for the system default
// (empty, "none", "null", "undefined", a text that is no number, a number
// that is no whole non-negative index).
Json mikrofon(const Json& wert) {
  double zahl = 0.0;
  if (wert.is_number()) {
    zahl = wert.get<double>();
  } else if (wert.is_string()) {
    const std::string s = klein(getrimmt(wert));
    if (s.empty() || s == "none" || s == "null" || s == "undefined") return nullptr;
    try {
      std::size_t gelesen = 0;
      zahl = std::stod(s, &gelesen);
      if (gelesen != s.size()) return nullptr;
    } catch (...) {
      return nullptr;
    }
  } else {
    return nullptr;
  }
  if (!std::isfinite(zahl) || zahl < 0.0 || zahl != std::floor(zahl) || zahl > 1e6) return nullptr;
  return static_cast<long long>(zahl);
}

}  // namespace

void Hauptbruecke::show_onboarding() {
  // A load of the second recogniser alongside stops: the set-up needs the line.
  if (zweitmodell_.laeuft && zweitmodell_.mitgeladen) _pk_abbrechen();
  // The trial dictation starts afresh; the download line stays as it is.
  onboarding_test_text_.clear();
  onb_test_.bestanden = false;
  anmelden_.onb_test_hinweis.clear();
  anmelden_.onb_test_versuch = false;
  anmelden_.onb_test_hoer_t0.reset();
  test_fehler_.clear();
  // A model choice of an earlier set-up is no longer taken back.
  onb_model_vorher_.reset();
  set_onboarding_visible(true);
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::_set_onb_download(double progress, const QString& label, bool fehler) {
  const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
  if (p == onb_.progress && label == onb_.label && fehler == onb_.error) return;
  onb_.progress = p;
  onb_.label = label;
  onb_.error = fehler;
  Q_EMIT onboardingChanged();
}

bool Hauptbruecke::einrichtung_verlassen() {
  if (!onboarding_visible_) return false;
  if (anmelden_.onb_test_aktiv) setOnbTestActive(false);
  set_onboarding_visible(false);
  onb_opt_.ohne_messung = false;
  Q_EMIT onboardingChanged();
  // The window that stands after a finished set-up stands after this one too.
  Q_EMIT welcomeFinished();
  return true;
}

void Hauptbruecke::onboardingFinish(const QVariant& daten) {
  Json satz = Json::object();
  try {
    const Json roh = qml_json(_qml_wert(daten));
    if (roh.is_object()) satz = roh;
  } catch (...) {
  }
  const auto feld = [&satz](const char* key) { return satz.contains(key) ? satz[key] : Json(); };
  std::string sprache = getrimmt(feld("language"));
  if (sprache.empty()) {
    sprache = getrimmt(_cfg("language", "de"));
    if (sprache.empty()) sprache = "de";
  }
  Json patch{{"language", sprache}, {"ui_language", sprache}, {"input_device", mikrofon(feld("mic"))}};
  if (const std::string taste = getrimmt(feld("pttKey")); !taste.empty()) patch["ptt_key"] = taste;
  try {
    _set_prefs(patch);
  } catch (...) {
  }
  _oberflaeche_sprache_folgen();
  // A guest has no name on the ranking.
  if (const std::string name = getrimmt(feld("handle")); !name.empty() && !_login_ist_gast())
    saveLeaderboardHandle(QString::fromStdString(name));
  _mark_onboarded_here();
  _cfg_save();
  set_server_onboarded();
  // The server's mark: a refusal or no answer leaves it for the catch-up.
  const bool gestartet = im_hintergrund("onboarded", [melden = onb_.melden, cfg = config_](std::stop_token, const Zurueck&) {
    bool ok = false;
    try {
      ok = melden ? melden() : account::mark_onboarded();
    } catch (...) {
    }
    if (ok || !cfg) return;
    try {
      cfg->set("onboarded_server_offen", true);
      cfg->save();
    } catch (...) {
      logging::get("ui_qml.backend").warning("onboarded_server_offen nicht gespeichert");
    }
  });
  if (!gestartet) {
    _cfg_set("onboarded_server_offen", true);
    _cfg_save();
  }
  if (anmelden_.onb_test_aktiv) setOnbTestActive(false);
  set_onboarding_visible(false);
  onb_opt_.ohne_messung = false;
  Q_EMIT settingsSaved(als_qml(_config_payload()).toMap());
  Q_EMIT onboardingChanged();
  Q_EMIT welcomeFinished();
}

}  // namespace quorvel::fenster
