// Badges on the bridge: the catalogue's state read live from the
// statistics, the family names, the count reached, the showcase kept in the
// settings, and the one-time markers.

#include <set>
#include <string>
#include <vector>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/vitrine_regeln.h"
#include "core/json_wert.h"
#include "records/abzeichen.h"
#include "records/stats.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

Json liste_lesen(const Json& konto, const Json& woerterbuch) {
  const auto s = stats::get();
  if (!s) return Json::array();
  return abzeichen::abzeichen_liste(*s, konto, woerterbuch);
}

std::string kennung(const Json& a) {
  const auto text = [&a](const char* key) {
    const auto it = a.find(key);
    return it == a.end() ? std::string() : json_wert::text_oder_leer(*it);
  };
  return text("familie") + ":" + text("stufe");
}

bool erreicht(const Json& a) {
  const auto it = a.find("erreicht");
  return it != a.end() && json_wert::wahr(*it);
}

}  // namespace

QVariantList Hauptbruecke::_get_abzeichen_liste() const {
  try {
    QVariantList liste;
    for (const auto& a : liste_lesen(_abzeichen_konto(), statistik_.woerterbuch_stand ? *statistik_.woerterbuch_stand
                                                                                      : Json()))
      liste.push_back(als_qml(a));
    return liste;
  } catch (...) {
    return {};
  }
}

QVariant Hauptbruecke::_get_abzeichen_familien() const {
  try {
    QVariantMap namen;
    for (const auto& [familie, name] : abzeichen::familien_namen())
      namen.insert(QString::fromStdString(familie), QString::fromStdString(name));
    return namen;
  } catch (...) {
    return QVariantMap();
  }
}

QVariantMap Hauptbruecke::_get_abzeichen_stand() const {
  try {
    const Json liste = liste_lesen(_abzeichen_konto(), Json());
    long long n = 0;
    for (const auto& a : liste) n += erreicht(a) ? 1 : 0;
    return {{"erreicht", n}, {"gesamt", static_cast<long long>(liste.size())}};
  } catch (...) {
    return {{"erreicht", 0}, {"gesamt", 0}};
  }
}

std::vector<std::string> Hauptbruecke::_abzeichen_erreichte_kennungen() const {
  std::vector<std::string> kennungen;
  try {
    for (const auto& a : liste_lesen(_abzeichen_konto(), Json()))
      if (erreicht(a)) kennungen.push_back(kennung(a));
  } catch (...) {
    return {};
  }
  return kennungen;
}

std::vector<std::string> Hauptbruecke::_get_abzeichen_vitrine() const {
  try {
    const auto liste = _abzeichen_erreichte_kennungen();
    const std::set<std::string> da(liste.begin(), liste.end());
    return vitrine::filtern(vitrine::zerlegen(json_wert::text_oder_leer(_cfg("abzeichen_vitrine", ""))), da,
                            ABZEICHEN_VITRINE_MAX);
  } catch (...) {
    return {};
  }
}

QVariantList Hauptbruecke::_get_abzeichen_vitrine_qml() const {
  QVariantList liste;
  for (const auto& k : _get_abzeichen_vitrine()) liste.push_back(QString::fromStdString(k));
  return liste;
}

void Hauptbruecke::abzeichenVitrineSetzen(const QVariant& slugs) {
  try {
    const QVariant klar = _qml_wert(slugs);
    std::vector<std::string> stuecke;
    if (klar.isValid() && !klar.isNull()) {
      // Anything but a list is no choice.
      if (!klar.canConvert<QVariantList>() || klar.metaType() == QMetaType::fromType<QString>()) return;
      for (const QVariant& e : klar.toList()) stuecke.push_back(e.toString().toStdString());
    }
    const auto liste = _abzeichen_erreichte_kennungen();
    const std::set<std::string> da(liste.begin(), liste.end());
    const std::string neu = vitrine::verbinden(vitrine::filtern(stuecke, da, ABZEICHEN_VITRINE_MAX));
    if (neu == json_wert::text_oder_leer(_cfg("abzeichen_vitrine", ""))) return;
    _cfg_set("abzeichen_vitrine", neu);
    _cfg_save();
    Q_EMIT abzeichenChanged();
    if (vitrine_geaendert_) vitrine_geaendert_();
  } catch (...) {
  }
}

bool Hauptbruecke::merkerSetzen(const QString& kennung) { return _merker(kennung.toStdString()); }

bool Hauptbruecke::merkeVerlaufGeoeffnet() { return _merker(std::string(abzeichen::MERKER_VERLAUF)); }

bool Hauptbruecke::merkeVerlaufKopiert() { return _merker(std::string(abzeichen::MERKER_VERLAUF_KOPIERT)); }

}  // namespace quorvel::fenster
