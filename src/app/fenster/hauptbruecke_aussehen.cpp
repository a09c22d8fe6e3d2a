// The main bridge's look page (theme preview, commit, revert and apply) and
// its pill page (skin gallery, surface, colour per skin and the display
// switches). Nothing here keeps a copy of a setting: every value is read
// from the settings anew, and every change goes through _set_prefs.
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <string>

#include "app/fenster/farbwelt_regeln.h"
#include "app/fenster/hauptbruecke.h"
#include "core/aussehen.h"
#include "core/funktionsschalter.h"
#include "core/json_wert.h"
#include "overlays/pill/skins/katalog.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

namespace {

bool ist_modus(const QString& mode) { return mode == QLatin1String("dark") || mode == QLatin1String("light"); }

}  // namespace

// -- Theme preview

void Hauptbruecke::_theme_side_effects() {
  Q_EMIT themeChanged();
  if (_get_pill_color() != QLatin1String("accent")) return;
  Q_EMIT pillChanged();
  Q_EMIT skinChanged(_get_pill_skin(), _get_pill_bg());
}

void Hauptbruecke::previewTheme(const QString& mode, const QString& accent) {
  if (ist_modus(mode)) preview_theme_ = mode;
  if (!accent.isEmpty()) preview_accent_ = accent;
  _theme_side_effects();
}

void Hauptbruecke::commitTheme() {
  Json patch = Json::object();
  if (preview_theme_) patch["theme"] = preview_theme_->toStdString();
  if (preview_accent_) patch["accent"] = preview_accent_->toStdString();
  preview_theme_.reset();
  preview_accent_.reset();
  if (patch.empty()) return;
  _set_prefs(patch);
  if (patch.contains("accent")) _eigene_farbe_merken(QString::fromStdString(patch["accent"].get<std::string>()));
}

void Hauptbruecke::revertTheme() {
  if (!preview_theme_ && !preview_accent_) return;
  preview_theme_.reset();
  preview_accent_.reset();
  _theme_side_effects();
}

void Hauptbruecke::applyTheme(const QString& mode, const QString& accent) {
  Json patch = Json::object();
  if (ist_modus(mode)) patch["theme"] = mode.toStdString();
  if (!accent.isEmpty()) patch["accent"] = accent.toStdString();
  preview_theme_.reset();
  preview_accent_.reset();
  _set_prefs(patch);
  if (patch.contains("accent")) _eigene_farbe_merken(accent);
  _theme_side_effects();
}

void Hauptbruecke::_eigene_farbe_merken(const QString& akzent) {
  try {
    const auto merken = farbwelt::zu_merken(akzent.toStdString(), _cfg("accent_eigen", ""));
    if (merken) _set_prefs(Json{{"accent_eigen", *merken}});
  } catch (...) {
    // The own colour stays as it was.
  }
}

// -- Colour worlds and the own colour. Every change of the accent goes
//    through applyTheme, which stores it, ends a preview and announces it.

QString Hauptbruecke::_get_farbwelt() const {
  return QString::fromStdString(aussehen::naechste_farbwelt(_get_accent_color().toStdString()));
}

QVariantList Hauptbruecke::_get_farbwelten() const {
  QVariantList liste;
  for (const auto& w : aussehen::FARBWELTEN()) {
    liste.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(w.id)},
                             {QStringLiteral("name"), QString::fromStdString(w.name)},
                             {QStringLiteral("name_en"), QString::fromStdString(w.name_en)},
                             {QStringLiteral("akzent"), QString::fromStdString(w.akzent)},
                             {QStringLiteral("akzent_text"), QString::fromStdString(w.akzent_text)},
                             {QStringLiteral("grund"), QString::fromStdString(w.grund)}});
  }
  return liste;
}

QString Hauptbruecke::_get_eigene_farbe() const {
  return QString::fromStdString(farbwelt::eigene_farbe(_cfg("accent_eigen", ""), _cfg("accent", "")));
}

bool Hauptbruecke::_get_eigene_farbe_aktiv() const { return farbwelt::eigene_farbe_aktiv(_cfg("accent", "")); }

QString Hauptbruecke::_get_theme_mode() const {
  std::optional<std::string> vorschau;
  if (preview_theme_) vorschau = preview_theme_->toStdString();
  return QString::fromStdString(farbwelt::theme_modus(vorschau, _cfg("theme", "dark")));
}

QString Hauptbruecke::_get_accent_color() const {
  std::optional<std::string> vorschau;
  if (preview_accent_) vorschau = preview_accent_->toStdString();
  return QString::fromStdString(farbwelt::akzent(vorschau, _cfg("accent", "")));
}

void Hauptbruecke::setFarbwelt(const QString& welt_id) {
  const auto& ids = aussehen::FARBWELT_IDS();
  const std::string id = welt_id.toStdString();
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) return;
  _eigene_farbe_merken(QString::fromStdString(json_wert::text_oder_leer(_cfg("accent", ""))));
  applyTheme(QString(), QString::fromStdString(aussehen::farbwelt(id).akzent));
}

void Hauptbruecke::eigeneFarbeWaehlen() {
  const QString eigen = _get_eigene_farbe();
  if (eigen.isEmpty()) return;
  applyTheme(QString(), eigen);
}

bool Hauptbruecke::_get_live_restart_available() const {
  try {
    if (!funktionsschalter::entwicklerbetrieb()) return false;
    const QString ort = qEnvironmentVariable("LOCALAPPDATA").trimmed();
    if (ort.isEmpty()) return false;
    const QFileInfo ordner(QDir::cleanPath(QFileInfo(ort).absoluteFilePath()));
    return QFileInfo(ordner.absolutePath()).fileName() == QLatin1String("Quorvel-Live");
  } catch (...) {
    return false;
  }
}

// -- Pill page

QVariantList Hauptbruecke::_get_pill_skins() const {
  QVariantList liste;
  for (const auto& sk : ui::pill::skins::SKINS()) {
    liste.append(QVariantMap{{"id", QString::fromStdString(sk.id)},
                             {"name", QString::fromStdString(sk.name)},
                             {"cat", QString::fromStdString(sk.cat)},
                             {"mode", QString::fromStdString(sk.mode)},
                             {"rahmen", ui::pill::skins::braucht_stage_rahmen(sk)}});
  }
  return liste;
}

QString Hauptbruecke::_get_pill_skin() const {
  const Json wert = _cfg("skin", PILLE_STANDARD);
  if (!wert.is_string() || wert.get<std::string>().empty()) return QString::fromLatin1(PILLE_STANDARD);
  return QString::fromStdString(wert.get<std::string>());
}

QString Hauptbruecke::_get_pill_bg() const {
  const Json wert = _cfg("skin_bg", "solid");
  if (!json_wert::wahr(wert)) return QStringLiteral("solid");
  return QString::fromStdString(json_wert::als_text(wert));
}

QString Hauptbruecke::_get_pill_color() const {
  const Json farben = _cfg("skin_colors", Json::object());
  if (!farben.is_object()) return QStringLiteral("orig");
  const auto it = farben.find(_get_pill_skin().toStdString());
  if (it == farben.end()) return QStringLiteral("orig");
  return QString::fromStdString(json_wert::als_text(*it));
}

QVariant Hauptbruecke::_get_struktur() const {
  QVariantMap karte;
  try {
    for (const auto& [name, an] : funktionsschalter::struktur_schalter()) {
      karte.insert(QString::fromStdString(name), an);
    }
  } catch (...) {
  }
  return karte;
}

void Hauptbruecke::_emit_skin() {
  Q_EMIT pillChanged();
  Q_EMIT skinChanged(_get_pill_skin(), _get_pill_bg());
}

void Hauptbruecke::setPillSkin(const QString& skin_id) {
  _set_prefs(Json{{"skin", skin_id.toStdString()}});
  _emit_skin();
}

void Hauptbruecke::setPillBg(const QString& mode) {
  if (mode != QLatin1String("solid") && mode != QLatin1String("glass")) return;
  _set_prefs(Json{{"skin_bg", mode.toStdString()}});
  _emit_skin();
}

void Hauptbruecke::setPillColor(const QString& preset) {
  Json farben = _cfg("skin_colors", Json::object());
  if (!farben.is_object()) farben = Json::object();
  farben[_get_pill_skin().toStdString()] = preset.toStdString();
  _set_prefs(Json{{"skin_colors", farben}});
  _emit_skin();
}

void Hauptbruecke::setLadebalkenAktiv(bool an) {
  _set_prefs(Json{{"ladebalken_aktiv", an}});
  Q_EMIT ladebalkenChanged();
}

void Hauptbruecke::setUntertitelAktiv(bool an) {
  _set_prefs(Json{{"untertitel", an}});
  Q_EMIT untertitelChanged();
}

void Hauptbruecke::setAvatarStill(bool an) {
  _set_prefs(Json{{"avatar_still", an}});
  Q_EMIT avatarStillChanged();
}

void Hauptbruecke::setAvatarAus(bool an) {
  _set_prefs(Json{{"avatar_aus", an}});
  Q_EMIT avatarAusChanged();
}

}  // namespace quorvel::fenster
