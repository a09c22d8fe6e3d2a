#include "core/logging.h"
#include "files/abschrift_weiter/ablaeufe/ablauf_speicher.h"
#include "files/abschrift_weiter/dienst/dienst.h"
#include "files/abschrift_weiter/qt/bruecke.h"
#include "files/abschrift_weiter/sprachen.h"

#include <QJSValue>

// Every slot answers QML before it returns and lets nothing escape: a
// failure gives the empty answer of its type, never an exception's text.
namespace quorvel::abschrift_weiter::bruecke {

namespace {

std::string s(const QString& q) { return q.toStdString(); }
QString q(const std::string& t) { return QString::fromStdString(t); }

template <class F, class R>
R sicher(F&& f, R leer) {
  try {
    return f();
  } catch (...) {
    return leer;
  }
}

QVariantList liste(const std::vector<Json>& l) {
  QVariantList aus;
  for (const Json& j : l) aus.push_back(nach_qml(j));
  return aus;
}

}  // namespace

Json schlicht(const QVariant& roh) {
  QVariant wert = roh;
  if (wert.metaType() == QMetaType::fromType<QJSValue>()) wert = wert.value<QJSValue>().toVariant();
  switch (wert.metaType().id()) {
    case QMetaType::QVariantMap: {
      Json o = Json::object();
      const QVariantMap m = wert.toMap();
      for (auto it = m.begin(); it != m.end(); ++it) o[s(it.key())] = schlicht(it.value());
      return o;
    }
    case QMetaType::QVariantHash: {
      Json o = Json::object();
      const QVariantHash m = wert.toHash();
      for (auto it = m.begin(); it != m.end(); ++it) o[s(it.key())] = schlicht(it.value());
      return o;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      Json a = Json::array();
      for (const QVariant& v : wert.toList()) a.push_back(schlicht(v));
      return a;
    }
    case QMetaType::QString:
      return s(wert.toString());
    case QMetaType::Bool:
      return wert.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return wert.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
      return wert.toDouble();
    default:
      return nullptr;
  }
}

QVariant nach_qml(const Json& j) {
  if (j.is_object()) {
    QVariantMap m;
    for (const auto& [k, v] : j.items()) m.insert(q(k), nach_qml(v));
    return m;
  }
  if (j.is_array()) {
    QVariantList l;
    for (const Json& v : j) l.push_back(nach_qml(v));
    return l;
  }
  if (j.is_string()) return q(j.get<std::string>());
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number_integer()) return QVariant::fromValue<qlonglong>(j.get<long long>());
  if (j.is_number()) return j.get<double>();
  return {};
}

QVariantMap WeiterBruecke::kiInfo() {
  const Json leer = {{"bereit", false}, {"art", ""}, {"name", ""}, {"grund", dienst::KEINE_KI}};
  return nach_qml(sicher(
                      [&] {
                        aktualisiere();
                        return dienst_.load()->ki_info();
                      },
                      leer))
      .toMap();
}

QVariantList WeiterBruecke::arten() {
  const auto werte = [](const auto& quelle) {
    Json a = Json::array();
    for (auto w : quelle) a.push_back(std::string(w));
    return a;
  };
  const Json a = Json::array({
      {{"art", "kurzfassung"}, {"braucht_ki", true}, {"optionen", Json::array()}},
      {{"art", "aufgaben"}, {"braucht_ki", true}, {"optionen", Json::array()}},
      {{"art", "uebersetzt"}, {"braucht_ki", true}, {"optionen", {{{"name", "sprache"}, {"werte", werte(SPRACHCODES)}}}}},
      {{"art", "sauber"}, {"braucht_ki", false}, {"optionen", {{{"name", "stufe"}, {"werte", werte(STUFEN)}}}}},
      {{"art", "antwort"}, {"braucht_ki", true}, {"optionen", {{{"name", "ton"}, {"werte", werte(TOENE)}}}}},
      {{"art", "kapitel"}, {"braucht_ki", true}, {"optionen", Json::array()}},
  });
  return nach_qml(a).toList();
}

void WeiterBruecke::starte(const QString& ordner, const QString& art, const QVariantMap& optionen) {
  try {
    if (!ordner_ok(ordner)) {
      logging::get("abschrift_weiter.dienst").warning("weiter: Ordner nicht bei den Aufnahmen");
      return;
    }
    const Json o = schlicht(QVariant(optionen));
    aktualisiere();
    dienst_.load()->starte(s(ordner), s(art), o, dienst::KiWahl::fest(innen_ki()));
  } catch (...) {
  }
}

void WeiterBruecke::abbrechenVon(const QString& ordner, const QString& art) {
  try {
    dienst_.load()->abbrechen_von(s(ordner), s(art));
  } catch (...) {
  }
}

void WeiterBruecke::abbrechen() {
  try {
    dienst_.load()->abbrechen();
  } catch (...) {
  }
}

void WeiterBruecke::verwerfen(const QString& ordner, const QString& art) {
  try {
    dienst_.load()->verwerfen(s(ordner), s(art));
  } catch (...) {
  }
}

QString WeiterBruecke::zustandVon(const QString& ordner, const QString& art, const QString& variante) {
  // It reads the store like every other read, so it checks the folder too.
  if (!ordner_ok(ordner)) return QStringLiteral("leer");
  return q(sicher([&] { return dienst_.load()->zustand_von(s(ordner), s(art), s(variante)); }, std::string("leer")));
}

QString WeiterBruecke::fehlerVon(const QString& ordner, const QString& art) {
  if (ordner.isEmpty()) return {};
  return q(sicher([&] { return dienst_.load()->fehler_von(s(ordner), s(art)); }, std::string()));
}

QVariantMap WeiterBruecke::fortschrittVon(const QString& ordner, const QString& art) {
  const Json leer = {{"schritt", 0}, {"schritte", 0}};
  return nach_qml(sicher([&] { return dienst_.load()->fortschritt_von(s(ordner), s(art)); }, leer)).toMap();
}

QVariantList WeiterBruecke::vorhanden(const QString& ordner) {
  if (!ordner_ok(ordner)) return {};
  return liste(sicher([&] { return dienst_.load()->vorhanden(s(ordner)); }, std::vector<Json>{}));
}

QVariantMap WeiterBruecke::ergebnisVon(const QString& ordner, const QString& art, const QString& variante) {
  if (!ordner_ok(ordner)) return {};
  return nach_qml(sicher([&] { return dienst_.load()->ergebnis_von(s(ordner), s(art), s(variante)); }, Json::object()))
      .toMap();
}

bool WeiterBruecke::kopieren(const QString& ordner, const QString& art, const QString& variante) {
  if (!ordner_ok(ordner)) return false;
  return sicher([&] { return dienst_.load()->kopieren(s(ordner), s(art), s(variante)); }, false);
}

QString WeiterBruecke::exportieren(const QString& ordner, const QString& art, const QString& variante,
                                   const QString& format) {
  if (!ordner_ok(ordner)) return {};
  return q(sicher([&] { return dienst_.load()->exportieren(s(ordner), s(art), s(variante), s(format)); }, std::string()));
}

void WeiterBruecke::aufgabeAbhaken(const QString& ordner, int index, bool erledigt) {
  if (!ordner_ok(ordner)) return;
  sicher([&] { return dienst_.load()->haken_setzen(s(ordner), index, erledigt); }, false);
  Q_EMIT geaendert();
}

QVariantList WeiterBruecke::ablaufVorlagen() {
  std::vector<Json> aus;
  for (const auto& v : ablaeufe::vorlagen()) aus.push_back(v.als_dict());
  return liste(aus);
}

QVariantList WeiterBruecke::ablaeufe() {
  return liste(sicher(
      [&] {
        std::vector<Json> aus;
        for (const auto& a : dienst_.load()->ablaeufe()->alle()) aus.push_back(a.als_dict());
        return aus;
      },
      std::vector<Json>{}));
}

QString WeiterBruecke::ablaufKopie(const QString& vorlage_id) {
  const std::string id = sicher([&] { return dienst_.load()->ablaeufe()->kopie_von_vorlage(s(vorlage_id)); }, std::string());
  if (!id.empty()) Q_EMIT geaendert();
  return q(id);
}

QVariantMap WeiterBruecke::ablaufSpeichern(const QVariant& ablauf) {
  Json antwort = {{"ok", false}, {"id", ""}, {"fehler", "speichern"}};
  try {
    const auto speicher = dienst_.load()->ablaeufe();
    const ablaeufe::Ablauf a = speicher->speichern(schlicht(ablauf));
    bool da = false;
    for (const auto& x : speicher->alle()) da = da || x.id == a.id;
    if (da) {
      antwort = {{"ok", true}, {"id", a.id}, {"fehler", ""}};
      Q_EMIT geaendert();
    }
  } catch (const ablaeufe::AblaufFehler& e) {
    antwort["fehler"] = e.code;
  } catch (...) {
  }
  return nach_qml(antwort).toMap();
}

bool WeiterBruecke::ablaufLoeschen(const QString& kennung) {
  const bool weg = sicher([&] { return dienst_.load()->ablaeufe()->loeschen(s(kennung)); }, false);
  if (weg) Q_EMIT geaendert();
  return weg;
}

QVariantList WeiterBruecke::schrittArten() { return nach_qml(ablaeufe::schritt_arten()).toList(); }

void WeiterBruecke::ablaufStarten(const QString& ordner, const QString& ablauf_id) {
  try {
    if (!ordner_ok(ordner)) return;
    aktualisiere();
    dienst_.load()->ablauf_starten(s(ordner), s(ablauf_id), dienst::KiWahl::fest(innen_ki()));
  } catch (...) {
  }
}

void WeiterBruecke::ablaufAbbrechen(const QString& ordner) {
  try {
    dienst_.load()->ablauf_abbrechen(s(ordner));
  } catch (...) {
  }
}

QVariantMap WeiterBruecke::ablaufZustand(const QString& ordner) {
  const Json leer = {{"zustand", "leer"}, {"ablaufId", ""}, {"schritt", 0}, {"schritte", 0}, {"anteil", 0.0},
                     {"schritteListe", Json::array()}};
  return nach_qml(sicher([&] { return dienst_.load()->ablauf_zustand(s(ordner)); }, leer)).toMap();
}

}  // namespace quorvel::abschrift_weiter::bruecke
