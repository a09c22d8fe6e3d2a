#include "ui/startseite/qt/startseite_bruecke.h"

#include <exception>

#include "core/config_appdata.h"
#include "core/logging.h"
#include "ui/startseite/anordnung/anordnung.h"
#include "ui/startseite/qt/qml_werte.h"
#include "ui/startseite/raster/raster.h"
#include "ui/startseite/werkzeug_dock.h"

namespace quorvel::startseite {
namespace {

using Json = nlohmann::ordered_json;
using qml_werte::als_json;
using qml_werte::als_liste;

logging::Channel& protokoll() { return logging::get("quorvel.startseite"); }

std::string text(const QString& s) { return s.toStdString(); }

bool ist_rasterklasse(const std::string& klasse) {
  return std::find(raster::RASTER_KLASSEN.begin(), raster::RASTER_KLASSEN.end(), klasse) !=
         raster::RASTER_KLASSEN.end();
}

// The elements of a list handed over by QML, or none when it is no list.
std::optional<Json> liste_von(const QVariant& wert) {
  Json liste = als_json(wert);
  if (!liste.is_array()) return std::nullopt;
  return liste;
}

}  // namespace

StartseiteBruecke::StartseiteBruecke(std::optional<std::filesystem::path> ordner, QObject* parent)
    : QObject(parent), ordner_(std::move(ordner)) {}

std::filesystem::path StartseiteBruecke::_pfad() const {
  const std::filesystem::path ordner = ordner_ ? *ordner_ : config::appdata_dir();
  return ordner / std::string(anordnung::DATEI);
}

const Json& StartseiteBruecke::_holen() {
  if (!daten_) {
    try {
      anordnung::Geladen geladen = anordnung::laden_mit_stand(_pfad());
      daten_ = std::move(geladen.daten);
      gesperrt_ = geladen.gesperrt;
    } catch (const std::exception& e) {
      // A file that could not even be looked at is treated as one that must
      // not be written over.
      protokoll().log(logging::Level::Error, "Startseite: Anordnung nicht lesbar", e.what());
      daten_ = anordnung::standard();
      gesperrt_ = true;
    }
  }
  return *daten_;
}

bool StartseiteBruecke::_uebernehmen(Json daten) {
  daten_ = std::move(daten);
  bool gespeichert = false;
  try {
    const std::filesystem::path pfad = _pfad();
    if (gesperrt_ && anordnung::beiseite_legen(pfad)) gesperrt_ = false;
    if (gesperrt_) throw std::runtime_error("die alte Datei steht noch und wird nicht überschrieben");
    anordnung::speichern(pfad, *daten_);
    gespeichert = true;
  } catch (const std::exception& e) {
    protokoll().log(logging::Level::Error, "Startseite: Anordnung nicht gespeichert", e.what());
  } catch (...) {
    protokoll().log(logging::Level::Error, "Startseite: Anordnung nicht gespeichert", "unbekannter Fehler");
  }
  fehler_ = !gespeichert;
  ++stand_;
  Q_EMIT geaendert();
  return gespeichert;
}

bool StartseiteBruecke::_bearbeiten(const QString& klasse, const std::function<Json(const Json&)>& schritt) {
  const std::string k = text(klasse);
  Json neu;
  try {
    const Json& daten = _holen();
    neu = anordnung::setzen(daten, k, schritt(anordnung::anordnung_fuer(daten, k)));
  } catch (const anordnung::AnordnungsFehler& e) {
    protokoll().info("Startseite: abgelehnt: {}", e.what());
    return false;
  }
  _uebernehmen(std::move(neu));
  return true;
}

QVariantList StartseiteBruecke::katalog() { return als_liste(anordnung::katalog()); }

QVariantList StartseiteBruecke::holen(const QString& klasse) {
  return als_liste(anordnung::anordnung_fuer(_holen(), text(klasse)));
}

QString StartseiteBruecke::klasseFuer(double breite) {
  return QString::fromStdString(anordnung::klasse_fuer(breite));
}

bool StartseiteBruecke::angepasst(const QString& klasse) { return anordnung::angepasst(_holen(), text(klasse)); }

bool StartseiteBruecke::verschieben(const QString& klasse, const QString& bid, const QString& zone, int index) {
  return _bearbeiten(klasse, [&](const Json& liste) {
    return anordnung::verschieben(liste, text(bid), text(zone), index);
  });
}

bool StartseiteBruecke::entfernen(const QString& klasse, const QString& bid) {
  return _bearbeiten(klasse, [&](const Json& liste) { return anordnung::entfernen(liste, text(bid)); });
}

bool StartseiteBruecke::hinzufuegen(const QString& klasse, const QString& bid) {
  return _bearbeiten(klasse, [&](const Json& liste) { return anordnung::hinzufuegen(liste, text(bid)); });
}

bool StartseiteBruecke::groesseSetzen(const QString& klasse, const QString& bid, const QString& groesse) {
  return _bearbeiten(klasse,
                     [&](const Json& liste) { return anordnung::groesse_setzen(liste, text(bid), text(groesse)); });
}

bool StartseiteBruecke::setzen(const QString& klasse, const QVariant& liste) {
  const std::optional<Json> neu = liste_von(liste);
  if (!neu) return false;
  return _bearbeiten(klasse, [&](const Json&) { return *neu; });
}

bool StartseiteBruecke::zuruecksetzen(const QString& klasse) {
  const std::string k = text(klasse);
  if (std::find(anordnung::KLASSEN.begin(), anordnung::KLASSEN.end(), k) == anordnung::KLASSEN.end()) return false;
  _uebernehmen(anordnung::zuruecksetzen(_holen(), k));
  return true;
}

QVariantList StartseiteBruecke::rasterHolen(const QString& klasse) {
  const std::optional<Json> gitter = raster::raster_fuer(_holen(), text(klasse));
  return gitter ? als_liste(*gitter) : QVariantList();
}

QVariantList StartseiteBruecke::rasterStandard(const QString& klasse) {
  const std::string k = text(klasse);
  return als_liste(raster::normalisieren(raster::standard_raster(k), k));
}

QVariantList StartseiteBruecke::rasterKatalog() { return als_liste(raster::katalog()); }

bool StartseiteBruecke::_raster_speichern(const QString& klasse, const QVariant& liste, const Json& zeilen) {
  const std::string k = text(klasse);
  const std::optional<Json> neu = liste_von(liste);
  if (!ist_rasterklasse(k) || !neu) return false;
  return _uebernehmen(raster::setzen(_holen(), k, *neu, zeilen));
}

bool StartseiteBruecke::rasterSetzen(const QString& klasse, const QVariant& liste) {
  return _raster_speichern(klasse, liste, raster::ZEILEN);
}

int StartseiteBruecke::rasterZeilen(const QString& klasse) {
  return static_cast<int>(raster::zeilen_fuer(_holen(), text(klasse)));
}

bool StartseiteBruecke::rasterSetzenZ(const QString& klasse, const QVariant& liste, int zeilen) {
  return _raster_speichern(klasse, liste, zeilen);
}

bool StartseiteBruecke::rasterEntfernen(const QString& klasse) {
  const std::string k = text(klasse);
  if (!ist_rasterklasse(k)) return false;
  const Json& daten = _holen();
  const bool gespeichert = daten.contains("raster") && daten["raster"].is_object() && daten["raster"].contains(k);
  if (!gespeichert) return true;
  return _uebernehmen(raster::entfernen(daten, k));
}

QVariantList StartseiteBruecke::dockHolen(const QVariant& verfuegbar) {
  QVariantList liste;
  for (const std::string& art : werkzeug_dock::angeheftet(_holen(), als_json(verfuegbar))) {
    liste.push_back(QString::fromStdString(art));
  }
  return liste;
}

QString StartseiteBruecke::_dock(const std::function<Json(const Json&)>& schritt) {
  Json neu;
  try {
    neu = schritt(_holen());
  } catch (const werkzeug_dock::DockFehler& e) {
    return QString::fromStdString(e.grund());
  }
  return _uebernehmen(std::move(neu)) ? QStringLiteral("ok") : QStringLiteral("fehler");
}

QString StartseiteBruecke::dockAnheften(const QString& art, const QVariant& verfuegbar) {
  return _dock([&](const Json& d) { return werkzeug_dock::anheften(d, text(art), als_json(verfuegbar)); });
}

QString StartseiteBruecke::dockLoesen(const QString& art, const QVariant& verfuegbar) {
  return _dock([&](const Json& d) { return werkzeug_dock::loesen(d, text(art), als_json(verfuegbar)); });
}

QString StartseiteBruecke::dockUmschalten(const QString& art, const QVariant& verfuegbar) {
  return _dock([&](const Json& d) { return werkzeug_dock::umschalten(d, text(art), als_json(verfuegbar)); });
}

StartseiteBruecke* bruecke_anhaengen(QObject& backend) {
  if (auto* da = qobject_cast<StartseiteBruecke*>(backend.property("startseite_bruecke").value<QObject*>())) {
    return da;
  }
  auto* neu = new StartseiteBruecke(std::nullopt, &backend);
  backend.setProperty("startseite_bruecke", QVariant::fromValue<QObject*>(neu));
  return neu;
}

}  // namespace quorvel::startseite
