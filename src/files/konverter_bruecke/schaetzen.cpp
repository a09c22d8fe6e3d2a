// The tile's estimate before the start: at once, from the detection made at
// the drop and the core's rules of thumb.
#include <QStringList>

#include "files/konverter/ziele.h"
#include "files/konverter/ziele_verstehen.h"
#include "files/konverter_bruecke/antwort.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/nachbarn.h"
#include "files/konverter_bruecke/schaetzung.h"
#include "files/konverter_bruecke/tabellen.h"
#include "files/konverter_bruecke/zustand.h"

namespace quorvel::konverter_bruecke {
namespace {

using konverter::erkennung::Erkannt;
using konverter::erkennung::Typ;
using konverter::texte::T;

QString q(const std::string& s) { return QString::fromStdString(s); }

QVariantMap leerer_satz() { return {{"k", QString()}, {"p", QVariantMap()}}; }

void warnungen_setzen(QVariantMap& m, const std::vector<T>& warnungen) {
  QStringList texte;
  QVariantList saetze;
  for (const T& w : warnungen) {
    texte << q(w.text());
    saetze << satz_map(w);
  }
  m["warnung"] = texte.join(' ');
  m["warnungen"] = saetze;
}

QVariantMap modell_pruefung_antwort(const nlohmann::json& mp) {
  QVariantMap out;
  if (!mp.is_object()) return out;
  for (const char* k : {"moeglich", "stufe", "stufe_text", "modell_name", "verarbeitung", "verarbeitung_text",
                        "tempo_text", "geschaetzte_dauer_s", "grund", "hinweise", "braucht_dialog"}) {
    if (mp.contains(k)) out.insert(k, json_als_qml(mp[k]));
  }
  return out;
}

}  // namespace

QVariant json_als_qml(const nlohmann::json& w) {
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number_integer()) return static_cast<qint64>(w.get<std::int64_t>());
  if (w.is_number()) return w.get<double>();
  if (w.is_string()) return q(w.get<std::string>());
  if (w.is_array()) {
    QVariantList l;
    for (const auto& x : w) l << json_als_qml(x);
    return l;
  }
  if (w.is_object()) {
    QVariantMap m;
    for (const auto& [k, x] : w.items()) m.insert(q(k), json_als_qml(x));
    return m;
  }
  return {};
}

QVariantMap schaetz_leer(const std::optional<T>& grund, const QString& vorher) {
  QVariantMap m{{"groesseText", QString()},      {"groesseWert", QString()}, {"art", "ca"},
                {"groesseBytes", qint64(0)},     {"gemessen", false},        {"vorherText", vorher},
                {"ersparnisProzent", 0},         {"dauerText", QString()},   {"dauerT", leerer_satz()},
                {"qsT", leerer_satz()},          {"hinweisVorabT", leerer_satz()}};
  std::vector<T> w;
  if (grund && !grund->empty()) w.push_back(*grund);
  warnungen_setzen(m, w);
  return m;
}

QVariantMap antwort(const Erkannt& e, const konverter::ziele::Ziel& ziel, const konverter::ziele::Optionen& opt,
                    const konverter::ziele::Schaetzung& sch, bool gemessen) {
  const auto worte = schaetzung::worte(e, ziel, opt, sch, gemessen);
  const T dauer = schaetzung::dauer_text(e, ziel, opt.qualitaet);
  QVariantMap m{{"groesseText", q(sch.text)},
                {"groesseWert", q(schaetzung::groesse_wert(sch.text))},
                {"art", sch.genau ? "etwa" : "ca"},
                {"groesseBytes", static_cast<qint64>(sch.bytes)},
                {"gemessen", gemessen},
                {"vorherText", q(tabellen::groesse_text(static_cast<double>(e.groesse)))},
                {"ersparnisProzent", schaetzung::ersparnis(e, sch)},
                {"dauerText", q(dauer.text())},
                {"dauerT", satz_map(dauer)},
                {"qsT", worte.qualitaet ? satz_map(*worte.qualitaet) : leerer_satz()},
                {"hinweisVorabT", worte.vorab ? satz_map(*worte.vorab) : leerer_satz()}};
  warnungen_setzen(m, worte.warnungen);
  return m;
}

QVariantMap schaetz_verstehen(const Erkannt& e, const konverter::ziele::Ziel& ziel) {
  QVariantMap m = schaetz_leer(std::nullopt, q(tabellen::groesse_text(static_cast<double>(e.groesse))));
  const bool ton = e.typ == Typ::AUDIO || e.typ == Typ::VIDEO;
  if (ton) {
    try {
      if (const auto sek = nachbarn().abschrift_schaetzung_s(e.dauer)) {
        const T d = schaetzung::dauer_aus_sekunden(*sek);
        m["dauerText"] = q(d.text());
        m["dauerT"] = satz_map(d);
      }
    } catch (...) {
    }
  }
  std::vector<T> warnungen;
  if (!ziel.hinweis.empty()) warnungen.push_back(ziel.hinweis);
  nlohmann::json mp;
  if (ton) {
    try {
      mp = nachbarn().abschrift_pruefe_modell(e.dauer, e.groesse, e.typ == Typ::VIDEO);
    } catch (...) {
      mp = nullptr;
    }
  }
  m["modellPruefung"] = modell_pruefung_antwort(mp);
  if (mp.is_object() && !mp.empty()) {
    const auto text_von = [&](const char* k) {
      return mp.contains(k) && mp[k].is_string() ? mp[k].get<std::string>() : std::string();
    };
    if (mp.contains("moeglich") && mp["moeglich"] == false && !text_von("grund").empty()) {
      warnungen.emplace_back(text_von("grund"));
    } else if ((text_von("stufe") == "langsam" || text_von("stufe") == "eingeschraenkt") &&
               !text_von("stufe_text").empty()) {
      warnungen.emplace_back(text_von("stufe_text"));
    }
  }
  if (!warnungen.empty()) warnungen_setzen(m, warnungen);
  return m;
}

QVariantMap KonverterBruecke::schaetzen(const QString& auftragId, const QString& zielId, const QString& stufe,
                                        double zielMb) {
  const auto akte = this->akte(auftragId);
  if (!akte) {
    return schaetz_leer(T("konv.m.nichtBereit", "Diese Datei ist nicht mehr bereit. Ziehe sie noch einmal hierher."),
                        QString());
  }
  const Erkannt& e = akte->erkannt;
  const QString vorher = q(tabellen::groesse_text(static_cast<double>(e.groesse)));
  try {
    const auto ziel = konverter::ziele::ziel_finden(e, zielId.toStdString());
    if (!ziel) return schaetz_leer(T("konv.m.passtNicht", "Dieses Ziel passt nicht zu dieser Datei."), vorher);
    if (ziel->gruppe == konverter::ziele_verstehen::VERSTEHEN) return schaetz_verstehen(e, *ziel);
    const auto opt = schaetzung::optionen(stufe.toStdString(), zielMb);
    return antwort(e, *ziel, opt, konverter::ziele::schaetze(e, *ziel, opt), false);
  } catch (...) {
    log_fehler("Konverter: Schätzung fehlgeschlagen", std::current_exception());
    return schaetz_leer(T("konv.m.groesseUnklar", "Die Größe lässt sich bei dieser Datei nicht vorab sagen."), vorher);
  }
}

QVariantMap KonverterBruecke::schaetzungStufen(const QString& auftragId, const QString& zielId) {
  const auto akte = this->akte(auftragId);
  if (!akte) return {};
  try {
    const auto ziel = konverter::ziele::ziel_finden(akte->erkannt, zielId.toStdString());
    if (!ziel) return {};
    QVariantMap out;
    for (const auto& [name, sch] : konverter::ziele::schaetze_stufen(akte->erkannt, *ziel)) {
      out.insert(q(name), QVariantMap{{"groesseWert", q(schaetzung::groesse_wert(sch.text))},
                                      {"art", sch.genau ? "etwa" : "ca"},
                                      {"groesseBytes", static_cast<qint64>(sch.bytes)}});
    }
    return out;
  } catch (...) {
    log_fehler("Konverter: Stufengrößen fehlgeschlagen", std::current_exception());
    return {};
  }
}

}  // namespace quorvel::konverter_bruecke
