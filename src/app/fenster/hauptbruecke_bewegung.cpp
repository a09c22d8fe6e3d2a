// How much the interface may move and which optional elements it shows: the
// motion level chosen by the user, overridden by Windows' animation switch,
// and the display switches, each read from the settings at every read.

#include <algorithm>
#include <string>

#include "app/fenster/hauptbruecke.h"
#include "core/aussehen.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

// A QML value as a JSON text for the level and form rules (no value: "").
Json qml_text(const QVariant& wert) {
  if (!wert.isValid() || wert.isNull()) return "";
  if (wert.typeId() == QMetaType::Bool && !wert.toBool()) return "";
  return wert.toString().toStdString();
}

std::string form_text(const Json& wert) {
  if (!json_wert::wahr(wert)) return {};
  return text::lower_utf8(text::strip_utf8(json_wert::als_text(wert)));
}

bool ist_form(const std::string& form) {
  return std::any_of(Hauptbruecke::_WERKZEUG_KNOPF_FORMEN.begin(), Hauptbruecke::_WERKZEUG_KNOPF_FORMEN.end(),
                     [&](const char* f) { return form == f; });
}

}  // namespace

bool Hauptbruecke::_reduced_motion() const {
  // Until this bridge decided the level, the stored switch stands.
  if (bewegung_.ruhig_gesetzt) return einstellungen_.reduced_motion;
  return json_wert::wahr(_cfg("reduced_motion", false));
}

void Hauptbruecke::_reduced_motion_setzen(bool ruhig) {
  einstellungen_.reduced_motion = ruhig;
  bewegung_.ruhig_gesetzt = true;
}

bool Hauptbruecke::_get_windows_bewegung_aus() const {
  if (!bewegung_.windows_aus) {
    try {
      bewegung_.windows_aus = aussehen::windows_animationen_aus();
    } catch (...) {
      bewegung_.windows_aus = false;
    }
  }
  return *bewegung_.windows_aus;
}

bool Hauptbruecke::_get_reduced_motion() const { return _reduced_motion() || _get_windows_bewegung_aus(); }

QString Hauptbruecke::_get_bewegung_gewaehlt() const {
  std::optional<std::string> stufe;
  try {
    stufe = aussehen::normalisiere_bewegung(_cfg("bewegung", ""));
  } catch (...) {
  }
  if (!stufe) stufe = _reduced_motion() ? "aus" : "voll";
  return QString::fromStdString(*stufe);
}

QString Hauptbruecke::_get_bewegung() const {
  try {
    return QString::fromStdString(
        aussehen::wirksame_bewegung(_get_bewegung_gewaehlt().toStdString(), _get_windows_bewegung_aus()));
  } catch (...) {
    return _get_windows_bewegung_aus() ? QStringLiteral("aus") : QStringLiteral("voll");
  }
}

bool Hauptbruecke::_get_ladebalken_aktiv() const { return json_wert::wahr(_cfg("ladebalken_aktiv", false)); }
bool Hauptbruecke::_get_untertitel_aktiv() const { return json_wert::wahr(_cfg("untertitel", true)); }
bool Hauptbruecke::_get_auslastung_anzeige_an() const { return json_wert::wahr(_cfg("auslastung_anzeige", false)); }
bool Hauptbruecke::_get_avatar_still() const { return json_wert::wahr(_cfg("avatar_still", true)); }
bool Hauptbruecke::_get_avatar_aus() const { return json_wert::wahr(_cfg("avatar_aus", false)); }
bool Hauptbruecke::_get_diktat_in_ablage() const {
  return json_wert::wahr(_cfg("diktat_in_zwischenablage", false));
}
bool Hauptbruecke::_get_zielrahmen_an() const { return json_wert::wahr(_cfg("zielrahmen_leuchten", true)); }
bool Hauptbruecke::_get_enter_danach() const { return json_wert::wahr(_cfg("auto_enter", false)); }

QString Hauptbruecke::_get_werkzeug_knopf_form() const {
  const std::string form = form_text(_cfg("werkzeug_knopf", "pille"));
  return QString::fromStdString(ist_form(form) ? form : std::string(_WERKZEUG_KNOPF_FORMEN[0]));
}

void Hauptbruecke::setBewegung(const QVariant& stufe_wert) {
  std::optional<std::string> stufe;
  try {
    stufe = aussehen::normalisiere_bewegung(qml_text(stufe_wert));
  } catch (...) {
  }
  if (!stufe) return;
  const bool aus = *stufe == "aus";
  _set_prefs(Json{{"bewegung", *stufe}, {"reduced_motion", aus}});
  if (cfg_save_fehler_) return;
  _reduced_motion_setzen(aus);
  Q_EMIT motionChanged();
}

void Hauptbruecke::bewegungNeuLesen() {
  bool aus = false;
  try {
    aus = aussehen::windows_animationen_aus();
  } catch (...) {
  }
  if (aus == _get_windows_bewegung_aus()) return;
  bewegung_.windows_aus = aus;
  Q_EMIT motionChanged();
}

void Hauptbruecke::setWerkzeugKnopfForm(const QVariant& form_wert) {
  const std::string form = form_text(qml_text(form_wert));
  if (!ist_form(form)) return;
  _set_prefs(Json{{"werkzeug_knopf", form}});
  if (cfg_save_fehler_) return;
  Q_EMIT werkzeugKnopfFormChanged();
}

void Hauptbruecke::setzeKartenSchalter(const QVariant& schluessel_wert, bool an) {
  const std::string schluessel = json_wert::text_oder_leer(qml_text(schluessel_wert));
  if (schluessel == "auto_enter") {
    // A synced key: it goes out with the account's settings.
    _set_prefs(Json{{"auto_enter", an}});
    if (cfg_save_fehler_) return;
    Q_EMIT kartenSchalterChanged();
    Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
    return;
  }
  if (schluessel != "diktat_in_zwischenablage" && schluessel != "zielrahmen_leuchten") return;
  _cfg_set(schluessel, an);
  _cfg_save();
  if (cfg_save_fehler_) return;
  Q_EMIT kartenSchalterChanged();
}

}  // namespace quorvel::fenster
