#include "ui/shell/engine_bestuecken.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <array>
#include <map>
#include <stdexcept>

#include "core/logging.h"
#include "ui/shell/bild_quellen.h"
#include "ui/shell/notiz_fenster.h"
#include "ui/shell/window.h"

namespace quorvel::ui_qml {
namespace {

enum class Art {
  Backend,    // the bridge itself
  Gemacht,    // a registered maker, once per Backend when stored
  Attribut,   // a Backend attribute the window set, or one of its properties
  Zustand,    // the window state object
};

enum class Fehlt {
  Immer,       // set also when missing, as null, so pages can test it
  WennQuelle,  // set when the source object exists, its value may be null
  WennDa,      // set only when the value exists
};

enum class Wache { Keine, Still, Protokolliert };

struct Zeile {
  const char* name;
  Art art;
  const char* gespeichert_als;  // Backend attribute, or the source object
  const char* unter;            // property of the source object, or none
  const char* nur_mit;          // Backend attribute that must exist, or none
  Fehlt fehlt;
  Wache wache;
  int schritt;  // rows of one step share one guard
  const char* logger;
  const char* meldung;
};

constexpr std::array<Zeile, 34> TABELLE{{
    {"Backend", Art::Backend, nullptr, nullptr, nullptr, Fehlt::Immer, Wache::Keine, 1, nullptr, nullptr},
    {"Mikro", Art::Gemacht, "mikro_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Still, 3, nullptr, nullptr},
    {"Konverter", Art::Gemacht, "konverter_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert, 4,
     "quorvel.konverter", "Konverter-Bruecke nicht angehaengt"},
    {"Handy", Art::Gemacht, "handy_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Still, 5, nullptr, nullptr},
    {"Sitzung", Art::Gemacht, "sitzung_steuerung", nullptr, nullptr, Fehlt::WennDa, Wache::Still, 6, nullptr,
     nullptr},
    {"SitzungKi", Art::Gemacht, "sitzung_ki_steuerung", nullptr, nullptr, Fehlt::WennDa, Wache::Still, 7, nullptr,
     nullptr},
    {"Weiter", Art::Gemacht, "weiter_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Still, 8, nullptr, nullptr},
    {"SitzungBibliothek", Art::Gemacht, "sitzung_bibliothek", nullptr, nullptr, Fehlt::WennDa, Wache::Still, 9,
     nullptr, nullptr},
    {"Sprachnotizen", Art::Gemacht, "sprachnotizen_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Still, 11,
     nullptr, nullptr},
    {"Sprecher", Art::Gemacht, "sprecher_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert, 12,
     "quorvel.sprecher", "Sprecher-Bruecke nicht angehaengt"},
    {"Verbrauch", Art::Gemacht, "verbrauch_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert, 13,
     "quorvel.verbrauch", "Verbrauch-Bruecke nicht angehaengt"},
    {"DatenSicherung", Art::Gemacht, "daten_bruecke", nullptr, nullptr, Fehlt::Immer, Wache::Protokolliert, 14,
     "quorvel.daten", "Daten-Bruecken nicht angehaengt"},
    {"DatenHinweise", Art::Gemacht, "daten_hinweise", nullptr, nullptr, Fehlt::Immer, Wache::Protokolliert, 14,
     "quorvel.daten", "Daten-Bruecken nicht angehaengt"},
    {"Modellwahl", Art::Gemacht, "modellwahl_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert, 15,
     "quorvel.modellwahl", "Modellwahl-Bruecke nicht angehaengt"},
    {"Eingaenge", Art::Gemacht, "eingaenge_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert, 151,
     "quorvel.eingaenge", "Eingaenge-Bruecke nicht angehaengt"},
    {"AbschriftAnsicht", Art::Gemacht, "abschrift_ansicht", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert,
     152, "quorvel.abschrift", "AbschriftAnsicht nicht angehaengt"},
    {"Launcher", Art::Gemacht, "launcher_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert, 153,
     "quorvel.launcher", "Launcher-Bruecke nicht angehaengt"},
    {"KopfTraining", Art::Gemacht, "kopftraining_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert,
     154, "quorvel.kopftraining", "Kopftraining-Bruecke nicht angehaengt"},
    {"Startseite", Art::Gemacht, "startseite_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert, 155,
     "quorvel.startseite", "Startseite-Bruecke nicht angehaengt"},
    {"Momente", Art::Gemacht, "momente_bruecke", nullptr, nullptr, Fehlt::WennDa, Wache::Protokolliert, 16,
     "quorvel.momente", "Momente-Bruecke nicht angehaengt"},
    {"LegalGate", Art::Attribut, "legal_gate", nullptr, nullptr, Fehlt::WennDa, Wache::Keine, 17, nullptr, nullptr},
    {"KiSettings", Art::Attribut, "ki_app", "settings", nullptr, Fehlt::WennQuelle, Wache::Keine, 17, nullptr,
     nullptr},
    {"ZiziruApp", Art::Attribut, "ziziru_app", nullptr, nullptr, Fehlt::WennDa, Wache::Keine, 18, nullptr, nullptr},
    {"MeineKi", Art::Attribut, "ziziru_app", "quellen", nullptr, Fehlt::WennQuelle, Wache::Keine, 18, nullptr,
     nullptr},
    {"GroqPilot", Art::Attribut, "ki_app", "groq_pilot", "ziziru_app", Fehlt::WennDa, Wache::Keine, 18, nullptr,
     nullptr},
    {"VorlagenApp", Art::Attribut, "vorlagen_app", nullptr, nullptr, Fehlt::Immer, Wache::Keine, 19, nullptr,
     nullptr},
    {"VorlagenListe", Art::Attribut, "vorlagen_app", "liste", nullptr, Fehlt::Immer, Wache::Keine, 19, nullptr,
     nullptr},
    {"VorlagenWelt", Art::Attribut, "vorlagen_welt", nullptr, nullptr, Fehlt::Immer, Wache::Keine, 19, nullptr,
     nullptr},
    {"WeltListe", Art::Attribut, "vorlagen_welt", "liste", nullptr, Fehlt::Immer, Wache::Keine, 19, nullptr, nullptr},
    {"DolmetscherApp", Art::Attribut, "dolmetscher_app", nullptr, nullptr, Fehlt::Immer, Wache::Keine, 19, nullptr,
     nullptr},
    {"Dolmetscher", Art::Attribut, "dolmetscher_app", "bruecke", nullptr, Fehlt::Immer, Wache::Keine, 19, nullptr,
     nullptr},
    {"DiscordBotApp", Art::Attribut, "discord_bot_app", nullptr, nullptr, Fehlt::Immer, Wache::Keine, 19, nullptr,
     nullptr},
    {"WinFenster", Art::Zustand, nullptr, nullptr, nullptr, Fehlt::Immer, Wache::Keine, 19, nullptr, nullptr},
    // Sets no stored object: the light ring's registration adds its image
    // source to the engine and answers true.
    {"LichtKreisBilder", Art::Gemacht, nullptr, nullptr, nullptr, Fehlt::WennDa, Wache::Still, 20, nullptr,
     nullptr},
}};

std::map<std::string, Quelle, std::less<>>& quellen() {
  static std::map<std::string, Quelle, std::less<>> q;
  return q;
}

const Quelle* quelle(std::string_view name) {
  auto it = quellen().find(name);
  return it == quellen().end() || !it->second.machen ? nullptr : &it->second;
}

bool ist_null(const QVariant& wert) {
  if (!wert.isValid() || wert.isNull()) return true;
  return wert.metaType().flags().testFlag(QMetaType::PointerToQObject) && !wert.value<QObject*>();
}

QVariant gemacht(const Zeile& z, QObject& backend, QQmlEngine& engine) {
  if (z.gespeichert_als) {
    if (QObject* da = attribut(backend, z.gespeichert_als)) return QVariant::fromValue(da);
  }
  const Quelle* q = quelle(z.name);
  if (!q) return {};
  QVariant wert = q->machen(backend, engine);
  if (z.gespeichert_als) attribut_setzen(backend, z.gespeichert_als, wert.value<QObject*>());
  return wert;
}

QVariant vom_attribut(const Zeile& z, const QObject& backend, bool& quelle_da) {
  QObject* objekt = attribut(backend, z.gespeichert_als);
  quelle_da = objekt != nullptr;
  if (!z.unter || !objekt) return objekt ? QVariant::fromValue(objekt) : QVariant();
  return objekt->property(z.unter);
}

void setze(const Zeile& z, QQmlEngine& engine, QObject& backend) {
  QQmlContext* kontext = engine.rootContext();
  if (z.nur_mit && !attribut(backend, z.nur_mit)) return;
  QVariant wert;
  bool quelle_da = true;
  switch (z.art) {
    case Art::Backend:
      kontext->setContextProperty(QString::fromLatin1(z.name), &backend);
      return;
    case Art::Zustand:
      kontext->setContextProperty(QString::fromLatin1(z.name), &fenster_zustand());
      return;
    case Art::Gemacht:
      wert = gemacht(z, backend, engine);
      break;
    case Art::Attribut:
      wert = vom_attribut(z, backend, quelle_da);
      break;
  }
  const bool null = ist_null(wert);
  if ((z.fehlt == Fehlt::WennDa && null) || (z.fehlt == Fehlt::WennQuelle && !quelle_da)) return;
  kontext->setContextProperty(QString::fromLatin1(z.name), null ? QVariant::fromValue<QObject*>(nullptr) : wert);
  if (z.art != Art::Gemacht || null) return;
  if (QObject* objekt = wert.value<QObject*>()) {
    if (std::string_view(z.name) == "Sprachnotizen") _notiz_fenster_verdrahten(engine, *objekt);
    if (const Quelle* q = quelle(z.name); q && q->danach) q->danach(*objekt, backend, engine);
  }
}

void melde(const Zeile& z, std::string_view text) {
  if (z.wache != Wache::Protokolliert) return;
  logging::get(z.logger).log(logging::Level::Error, z.meldung, std::string(text));
}

// Runs one step: its rows under one guard (or none), a failure ends the
// step only.
void schritt(std::size_t von, std::size_t bis, QQmlEngine& engine, QObject& backend) {
  const Zeile& kopf = TABELLE[von];
  if (kopf.wache == Wache::Keine) {
    for (std::size_t i = von; i < bis; ++i) setze(TABELLE[i], engine, backend);
    return;
  }
  try {
    for (std::size_t i = von; i < bis; ++i) setze(TABELLE[i], engine, backend);
  } catch (const std::exception& e) {
    melde(kopf, e.what());
  } catch (...) {
    melde(kopf, "unbekannter Fehler");
  }
}

void vorbereitung(std::string_view name, QObject& backend, QQmlEngine& engine) {
  try {
    if (const Quelle* q = quelle(name)) q->machen(backend, engine);
  } catch (...) {
  }
}

}  // namespace

QObject* attribut(const QObject& backend, const char* name) { return backend.property(name).value<QObject*>(); }

void attribut_setzen(QObject& backend, const char* name, QObject* wert) {
  backend.setProperty(name, QVariant::fromValue(wert));
}

void quelle_registrieren(std::string_view name, Quelle quelle) { quellen()[std::string(name)] = std::move(quelle); }

void quellen_vergessen() { quellen().clear(); }

std::vector<std::string> kontext_namen() {
  std::vector<std::string> namen;
  for (const Zeile& z : TABELLE) namen.emplace_back(z.name);
  return namen;
}

void engine_bestuecken(QQmlEngine& engine, QObject& backend) {
  // The preparations sit between the rows where their effects are needed:
  // the scene-graph guard before any window, the preview element's
  // registration before any QML file.
  std::size_t i = 0;
  while (i < TABELLE.size()) {
    std::size_t bis = i + 1;
    while (bis < TABELLE.size() && TABELLE[bis].schritt == TABELLE[i].schritt) ++bis;
    if (TABELLE[i].schritt == 3) vorbereitung("szenengraph_wache", backend, engine);
    if (TABELLE[i].schritt == 11) vorbereitung("bildschirm_vorschau", backend, engine);
    if (TABELLE[i].schritt == 20) {
      engine.addImageProvider(QStringLiteral("lucide"), new LucideImageProvider());
      engine.addImageProvider(QStringLiteral("pillskin"), new PillSkinImageProvider());
    }
    schritt(i, bis, engine, backend);
    i = bis;
  }
  QQuickWindow::setTextRenderType(QQuickWindow::QtTextRendering);
}

}  // namespace quorvel::ui_qml
