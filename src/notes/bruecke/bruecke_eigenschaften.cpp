// The getters: each reads kept state, changes nothing and hands out copies.
#include "notes/bruecke/konstanten.h"
#include "notes/dashboard/notiz_dashboard.h"
#include "notes/bruecke/qt_werte.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

bool wahr(const nlohmann::ordered_json& j) {
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number()) return j.get<double>() != 0.0;
  if (j.is_string()) return !j.get<std::string>().empty();
  if (j.is_array() || j.is_object()) return !j.empty();
  return false;
}

template <typename Bedingung>
int zaehlen(const std::vector<nlohmann::ordered_json>& liste, Bedingung b) {
  int n = 0;
  for (const auto& r : liste) n += b(r) ? 1 : 0;
  return n;
}

bool erledigt(const nlohmann::ordered_json& r) { return r.value("erledigt", false); }

std::string sprache_jetzt(const SprachnotizenBruecke& b) {
  const QVariant s = b.einstellungen().value(QStringLiteral("sprache"));
  return s.isValid() ? s.toString().toStdString() : std::string("de");
}

}  // namespace

bool SprachnotizenBruecke::alteApp() const noexcept { return _alte_laeuft; }
bool SprachnotizenBruecke::alteAppAutostart() const noexcept { return _alte_autostart; }
bool SprachnotizenBruecke::alteAppWirdBeendet() const noexcept { return _alte_beendet_gerade; }
bool SprachnotizenBruecke::alteAppTrotzdem() const noexcept { return _alte_trotzdem; }
bool SprachnotizenBruecke::alteAppFehlgeschlagen() const noexcept { return _alte_fehlgeschlagen; }
bool SprachnotizenBruecke::kleinesModellFehlt() const noexcept { return _klein_fehlt; }
bool SprachnotizenBruecke::kleinLaedt() const noexcept { return _klein_laedt; }
double SprachnotizenBruecke::kleinAnteil() const noexcept { return _klein_anteil; }
QString SprachnotizenBruecke::kleinFehler() const noexcept { return q(_klein_fehler); }
QString SprachnotizenBruecke::cloudZustand() const noexcept { return q(_cloud_zustand); }
bool SprachnotizenBruecke::cloudMeldung() const noexcept { return !cloud_leise(_cloud_zustand); }

QVariantList SprachnotizenBruecke::notizen() const noexcept {
  try {
    QVariantList l;
    l.reserve(static_cast<qsizetype>(_liste.size()));
    for (const auto& r : _liste) l.push_back(als_map(r));
    return l;
  } catch (...) {
    return {};
  }
}

int SprachnotizenBruecke::anzahl() const noexcept {
  return zaehlen(_liste, [](const auto& r) { return !erledigt(r); });
}
int SprachnotizenBruecke::wichtig() const noexcept {
  return zaehlen(_liste, [](const auto& r) { return !erledigt(r) && r.value("prio", 0) == 1; });
}
int SprachnotizenBruecke::erledigtAnzahl() const noexcept { return zaehlen(_liste, erledigt); }
bool SprachnotizenBruecke::bereit() const noexcept { return _bereit; }

bool SprachnotizenBruecke::hoerenVerfuegbar() const noexcept {
  // The fallback store never listens, whatever was last reported.
  if (!_dienst || _notdienst) return false;
  return _hoeren_ok.value_or(false);
}

QString SprachnotizenBruecke::hoerenGrund() const noexcept {
  // A stale reason never shows while listening works.
  return hoerenVerfuegbar() ? QString() : q(_hoeren_grund);
}

bool SprachnotizenBruecke::mikrofonOffen() const noexcept { return mikrofon_offen(_zustand); }
QString SprachnotizenBruecke::zustand() const noexcept { return q(_zustand); }

QString SprachnotizenBruecke::lausch() const noexcept {
  try {
    return q(notiz_dashboard::lausch(_zustand));
  } catch (...) {
    return QStringLiteral("aus");
  }
}

double SprachnotizenBruecke::pegel() const noexcept { return _pegel; }
bool SprachnotizenBruecke::zuhoeren() const noexcept { return _zuhoeren; }
QString SprachnotizenBruecke::korbId() const noexcept { return q(_korb_id); }
QString SprachnotizenBruecke::korbTitel() const noexcept { return q(_korb_titel); }

QVariantList SprachnotizenBruecke::wartend() const noexcept {
  try {
    QVariantList l;
    for (const auto& w : _wartend) l.push_back(als_map(w));
    return l;
  } catch (...) {
    return {};
  }
}

QString SprachnotizenBruecke::ordner() const noexcept {
  try {
    if (_dienst) {
      const auto o = _dienst->ordner();
      if (!o.empty()) return q(o.string());
    }
    return q(_ordner_jetzt().string());
  } catch (...) {
    return {};
  }
}

QVariantMap SprachnotizenBruecke::einstellungen() const noexcept {
  try {
    const auto e = _einst_jetzt();
    return e ? als_map(*e) : QVariantMap();
  } catch (...) {
    return {};
  }
}

int SprachnotizenBruecke::zoomProzent() const noexcept {
  const auto z = _einst_wert("zoom_prozent", 100);
  return z.is_number() ? static_cast<int>(z.get<double>()) : 100;
}
bool SprachnotizenBruecke::bewegungAn() const noexcept { return wahr(_einst_wert("bewegung_an", true)); }
bool SprachnotizenBruecke::weckwortAn() const noexcept { return wahr(_einst_wert("weckwort_an", false)); }
bool SprachnotizenBruecke::willkommen() const noexcept { return !wahr(_einst_wert("willkommen_gesehen", false)); }
bool SprachnotizenBruecke::einfuehrung() const noexcept { return !wahr(_einst_wert("einfuehrung_gesehen", false)); }
bool SprachnotizenBruecke::immerVorne() const noexcept { return wahr(_einst_wert("immer_vorne", false)); }
QString SprachnotizenBruecke::meldungText() const noexcept { return q(_meldung_text); }

QVariantMap SprachnotizenBruecke::toast() const noexcept {
  try {
    // What the button acts on stays inside the bridge.
    auto sichtbar = _toast;
    for (const char* intern : {"korb", "handlung", "alte"}) sichtbar.erase(intern);
    return als_map(sichtbar);
  } catch (...) {
    return {};
  }
}

QString SprachnotizenBruecke::neuId() const noexcept { return q(_neu_id); }
int SprachnotizenBruecke::sprungNr() const noexcept { return _sprung_nr; }

QVariantList SprachnotizenBruecke::wellen() const noexcept {
  QVariantList l;
  try {
    l.reserve(static_cast<qsizetype>(_wellen.size()));
    for (double w : _wellen) l.push_back(w);
  } catch (...) {
  }
  return l;
}

QString SprachnotizenBruecke::laufzeit() const noexcept { return q(_laufzeit); }
bool SprachnotizenBruecke::fensterOffen() const noexcept { return _fenster_offen; }

QString SprachnotizenBruecke::indexPfad() const noexcept {
  const QString o = ordner();
  return o.isEmpty() ? QString() : q((std::filesystem::path(o.toStdString()) / "index.json").string());
}

QVariantList SprachnotizenBruecke::geraete() const noexcept { return als_liste(_geraete); }
bool SprachnotizenBruecke::mikrofonAutomatisch() const noexcept {
  return _einst_wert("mikrofon_modus", "BesteZwei") != "Fest";
}
QVariantList SprachnotizenBruecke::ausgaben() const noexcept {
  // The empty name first: the system's default output, which the page words.
  QVariantList l{QString()};
  l.append(als_liste(_ausgaben));
  return l;
}
int SprachnotizenBruecke::ausgabeWahl() const noexcept {
  const auto gewaehlt = _einst_wert("ton_ausgabe", nullptr);
  if (gewaehlt.is_null() || gewaehlt == "") return 0;
  for (std::size_t i = 0; i < _ausgaben.size(); ++i) {
    if (_ausgaben[i] == gewaehlt) return static_cast<int>(i) + 1;
  }
  return -1;
}
QVariantList SprachnotizenBruecke::sprachen() const noexcept {
  try {
    QVariantList l;
    for (const auto& code : notiz_dashboard::sprachen_liste(sprache_jetzt(*this)).first) l.push_back(q(code));
    return l;
  } catch (...) {
    return {};
  }
}
int SprachnotizenBruecke::spracheWahl() const noexcept {
  try {
    return static_cast<int>(notiz_dashboard::sprachen_liste(sprache_jetzt(*this)).second);
  } catch (...) {
    return -1;
  }
}
QString SprachnotizenBruecke::ordnerRoh() const noexcept {
  const auto o = _einst_wert("ordner", nullptr);
  return o.is_string() ? q(o.get<std::string>()) : QString();
}
bool SprachnotizenBruecke::schluesselVorhanden() const noexcept { return _schluessel_vorhanden; }
int SprachnotizenBruecke::schluesselGueltig() const noexcept { return _schluessel_gueltig; }
QString SprachnotizenBruecke::schluesselErgebnis() const noexcept { return q(_schluessel_text); }
QString SprachnotizenBruecke::schluesselErgebnisSchluessel() const noexcept { return q(_schluessel_schluessel); }
QVariantList SprachnotizenBruecke::verbrauchOben() const noexcept { return als_liste(_v.value("oben", nlohmann::ordered_json())); }
QVariantList SprachnotizenBruecke::verbrauchKacheln() const noexcept {
  return als_liste(_v.value("kacheln", nlohmann::ordered_json()));
}
QVariantMap SprachnotizenBruecke::verbrauchGraph() const noexcept { return als_map(_v.value("graph", nlohmann::ordered_json())); }
QVariantList SprachnotizenBruecke::verbrauchTeile() const noexcept { return als_liste(_v.value("teile", nlohmann::ordered_json())); }
QVariantList SprachnotizenBruecke::verbrauchDiktate() const noexcept {
  return als_liste(_v.value("diktate", nlohmann::ordered_json()));
}
int SprachnotizenBruecke::verbrauchDiktateSumme() const noexcept { return _v.value("summe", 0); }
bool SprachnotizenBruecke::verbrauchDiktateAlle() const noexcept { return _v_alle; }
int SprachnotizenBruecke::verbrauchGroesse() const noexcept { return _v_groesse; }
int SprachnotizenBruecke::verbrauchZeitraum() const noexcept { return _v_zeitraum; }

}  // namespace quorvel::sprachnotizen_bruecke
