#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

namespace quorvel::konverter::ziele_tonwerk {
namespace {

using json = nlohmann::ordered_json;

json auswahl(const char* schluessel, const char* name, const char* standard, const std::vector<std::string>& werte) {
  json o = json::object();
  o["schluessel"] = schluessel;
  o["name"] = name;
  o["typ"] = "auswahl";
  o["standard"] = standard;
  o["werte"] = werte;
  return o;
}

json zahl_feld(const char* schluessel, const char* name, double standard, double von, double bis) {
  json o = json::object();
  o["schluessel"] = schluessel;
  o["name"] = name;
  o["typ"] = "zahl";
  o["standard"] = standard;
  o["von"] = von;
  o["bis"] = bis;
  return o;
}

json frei(const char* schluessel, const char* name, const char* typ, json standard) {
  json o = json::object();
  o["schluessel"] = schluessel;
  o["name"] = name;
  o["typ"] = typ;
  o["standard"] = std::move(standard);
  return o;
}

}  // namespace

std::vector<std::string> sprachen() { return SPRACHEN(); }

json optionen_fuer(std::string_view id) {
  json liste = json::array();
  if (id == "vorlesen" || id == "uebersetzt_hoeren") {
    liste.push_back(auswahl("stimme", "Stimme", "leo", STIMMEN()));
    liste.push_back(auswahl("format", "Format", "m4a", {"m4a", "mp3"}));
    if (id == "vorlesen") {
      std::vector<std::string> werte = {"auto"};
      const auto s = sprachen();
      werte.insert(werte.end(), s.begin(), s.end());
      liste.push_back(auswahl("sprache", "Sprache", "auto", werte));
      liste.push_back(zahl_feld("kapitelpause_s", "Pause vor Kapiteln (Sekunden)", 1.2, 0.0, 5.0));
    } else {
      liste.push_back(auswahl("von", "Aus", "auto", {"auto", "de", "en"}));
      liste.push_back(auswahl("nach", "Nach", "en", {"de", "en"}));
    }
  } else if (id == "stille") {
    liste.push_back(zahl_feld("ab_s", "Pausen ab (Sekunden)", 0.7, 0.3, 5.0));
    liste.push_back(zahl_feld("behalten_s", "Pause behalten (Sekunden)", 0.35, 0.1, 2.0));
  } else if (id == "aufraeumen") {
    liste.push_back(zahl_feld("rauschen", "Rauschen mindern", 0.6, 0.0, 1.0));
    liste.push_back(zahl_feld("lautheit_lufs", "Lautheit (LUFS, leer: aus)", -16.0, -30.0, -8.0));
    liste.push_back(zahl_feld("spitzen_dbtp", "Spitzen begrenzen (dBTP, leer: aus)", -1.5, -6.0, 0.0));
  } else if (id == "untertitel") {
    liste.push_back(frei("srt", "Untertitel-Datei (SRT)", "text", ""));
    liste.push_back(auswahl("format", "Format", "auto", {"auto", "9:16"}));
    liste.push_back(zahl_feld("groesse", "Schriftgröße", 1.0, 0.6, 1.8));
    liste.push_back(auswahl("position", "Lage", "unten", {"unten", "mitte"}));
  } else if (id == "schnitt") {
    liste.push_back(frei("entfernen", "Zu entfernende Bereiche", "liste", json::array()));
  }
  return liste;
}

ziele::Ziel angepasst(const ziele::Ziel& ziel, const ziele::Erkannt&, const ziele::Optionen& opt,
                      const ziele::Faehigkeiten& f) {
  if (ziel.id != "vorlesen" && ziel.id != "uebersetzt_hoeren") return ziel;
  const std::string endung = endung_sprache(f, extra(opt)).first;
  if (endung == ziel.endung) return ziel;
  ziele::Ziel kopie = ziel;
  kopie.endung = endung;
  return kopie;
}

}  // namespace quorvel::konverter::ziele_tonwerk
