#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The start page's column layout: its blocks, zones and size classes, the
// editing steps on a layout, the file startseite.json that keeps every
// layout of the page, the default layout and the file's one-time migration.
// Every data operation is pure: it works on a copy and returns new data.
// This area builds on core only and never links Qt; its bridge lives in qt/.
namespace quorvel::startseite::anordnung {

using Json = nlohmann::ordered_json;

// ---- blocks and zones -------------------------------------------------

inline const std::vector<std::string> ZONEN{"links", "rechts", "unten"};
inline const std::vector<std::string> KLASSEN{"schmal", "mittel", "breit"};
inline constexpr double SCHMAL_BIS = 1024;
inline constexpr double MITTEL_BIS = 1440;

struct Baustein {
  std::string id;
  std::string zone;
  std::vector<std::string> zonen;
  std::string art;  // "kachel" or "ablage"
  std::vector<std::string> groessen;
  bool pflicht = false;
  bool standard_sichtbar = true;
};

// The nine blocks in catalogue order.
const std::vector<Baustein>& KATALOG();
// The block of that id, or nullptr outside the catalogue.
const Baustein* baustein(std::string_view bid);

// An edit that cannot be done; its text goes to the log, never to the user.
class AnordnungsFehler : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The catalogue for the interface: fresh maps with "id", "zone", "zonen",
// "art", "groessen", "pflicht".
Json katalog();
// The size class of a window width; anything unreadable is "mittel".
std::string klasse_fuer(const Json& breite);

// ---- editing a layout -------------------------------------------------

Json normalisieren(const Json& liste);
Json verschieben(const Json& liste, std::string_view bid, std::string_view zone, const Json& index);
Json entfernen(const Json& liste, std::string_view bid);
// An empty `zone` keeps the zone the block has now.
Json hinzufuegen(const Json& liste, std::string_view bid, std::string_view zone = {});
Json groesse_setzen(const Json& liste, std::string_view bid, std::string_view groesse);
Json anordnung_fuer(const Json& daten, std::string_view klasse);
bool angepasst(const Json& daten, std::string_view klasse);

// The quoted form of a value inside a refusal's text.
std::string zitiert(const Json& wert);

// ---- default layout and migration -------------------------------------

inline constexpr std::string_view MARKE_SCHLUESSEL = "umstellungen";
inline constexpr std::string_view MARKE_AKTIVITAET = "aktivitaet-nicht-standard-2026-11-23";

Json standard_liste();
bool migriert(const Json& daten);
// Adds the mark to `daten` itself and returns it.
Json& marke_setzen(Json& daten);
Json migrieren(const Json& daten);

// ---- the file ----------------------------------------------------------

inline constexpr std::string_view DATEI = "startseite.json";
inline constexpr int VERSION = 1;

Json standard();

// What loading found. `gesperrt`: a file stands at the path that could not be
// read, or was broken and could not be set aside; it must not be written
// over until beiseite_legen has moved it.
struct Geladen {
  Json daten;
  bool gesperrt = false;
};
Geladen laden_mit_stand(const std::filesystem::path& pfad);
Json laden(const std::filesystem::path& pfad);

// Moves whatever stands at `pfad` to its set-aside name; true when nothing
// stands there afterwards. Never replaces an earlier set-aside file.
bool beiseite_legen(const std::filesystem::path& pfad);

// Writes `daten` atomically, creating missing folders; raises
// std::system_error (and the write lock's refusal) on failure.
void speichern(const std::filesystem::path& pfad, const Json& daten);
// The exact bytes speichern writes.
std::string text_fuer(const Json& daten);

Json setzen(const Json& daten, std::string_view klasse, const Json& liste);
Json zuruecksetzen(const Json& daten, std::string_view klasse);

// The module's own helpers, open to its tests.
namespace intern {
// 0 for a tile, 1 for every other kind; only for catalogue ids.
int _art_rang(std::string_view bid);
// The entry a catalogue block gets when nothing is stored for it.
Json _eintrag(std::string_view bid);
// A map whose id is one of the catalogue's.
bool _ist_bekannt(const Json& e);
// Position of the first entry with that id in a normalised layout.
std::size_t _finde(const Json& liste, std::string_view bid);
inline const std::vector<std::string> _ALT_STANDARD_IDS{
    "woerter", "handy", "auslastung", "kopftraining", "rang", "aktivitaet", "umwandler", "duell", "diktat"};
Json _alt_standard_liste();
// `a` matches the layout `b` by order, zone, visibility and size.
bool _gleich(const Json& a, const Json& b);
}  // namespace intern

}  // namespace quorvel::startseite::anordnung
