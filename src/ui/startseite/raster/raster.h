#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The start page's grid of small cells: its measures and block catalogue,
// placement on the grid, row counts, the default grids, normalisation, the
// grid of each size class inside the start-page file data, and the one-time
// return of old default grids. Pure logic over values; no files.
namespace quorvel::startseite::raster {

using Json = nlohmann::ordered_json;

inline constexpr long long SPALTEN = 24;
inline constexpr long long ZEILEN = 16;
inline constexpr long long ZEILEN_ALT = 16;
inline constexpr long long ZEILEN_MIN = 8;
inline constexpr long long ZEILEN_MAX = 64;
inline constexpr std::string_view ZEILEN_SCHLUESSEL = "raster_zeilen";
inline const std::vector<std::string> RASTER_KLASSEN{"schmal", "mittel", "breit"};

struct Baustein {
  std::string id;
  long long min_w, min_h, max_w, max_h;  // in cells of a 16-row grid
  bool pflicht;
};

// The fourteen blocks in catalogue order.
const std::vector<Baustein>& KATALOG();
const Baustein* baustein(std::string_view bid);

// A refused grid edit (a size class outside RASTER_KLASSEN).
class RasterFehler : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// ---- geometry ------------------------------------------------------------

struct Rechteck {
  long long x = 0, y = 0, w = 0, h = 0;
};
// The four numbers of a grid entry, each read with _ganz and fallback 0.
Rechteck rechteck(const Json& eintrag);

bool schneidet(const Rechteck& a, const Rechteck& b);
bool frei(const std::vector<Rechteck>& belegt, long long x, long long y, long long w, long long h,
          long long zeilen = ZEILEN_ALT);
std::optional<std::pair<long long, long long>> naechster_freier_platz(const std::vector<Rechteck>& belegt,
                                                                      long long x0, long long y0, long long w,
                                                                      long long h, long long zeilen = ZEILEN_ALT);

// ---- catalogue and bounds --------------------------------------------------

struct Grenzen {
  long long min_w, min_h, max_w, max_h;
};
Grenzen grenzen(std::string_view bid, long long zeilen = ZEILEN);
Json katalog();

// ---- rows and default grids -------------------------------------------------

Json umrechnen_roh(const Json& liste, long long von, long long nach);
Json standard_raster(std::string_view klasse, const Json& zeilen = ZEILEN);

// ---- normalisation ------------------------------------------------------------

Json normalisieren(const Json& liste, std::string_view klasse = "mittel", const Json& zeilen = ZEILEN_ALT);

// ---- the grid of a size class in the file data -------------------------------

std::optional<Json> raster_fuer(const Json& daten, std::string_view klasse);
long long zeilen_fuer(const Json& daten, std::string_view klasse);
Json setzen(const Json& daten, std::string_view klasse, const Json& liste, const Json& zeilen = ZEILEN);
Json entfernen(const Json& daten, std::string_view klasse);

// ---- old default grids ----------------------------------------------------------

bool war_alte_vorgabe(const Json& roh, std::string_view klasse);
// Changes `neu` in place.
void migrieren(Json& neu);

// The module's own helpers, open to its tests.
namespace intern {
// A map whose id is one of the grid catalogue's.
bool _im_katalog(const Json& e);
long long _ganz(const Json& wert, long long vorgabe);
long long _zeilen_ok(const Json& zeilen);
long long _zeile_um(double y, long long von, long long nach);
Json _sauber_eintrag(const Json& roh, long long zeilen = ZEILEN_ALT);
// One pass: the grid and whether every mandatory block found a place.
std::pair<Json, bool> _normalisieren(const Json& liste, std::string_view klasse, bool pflicht_klein,
                                     long long zeilen = ZEILEN_ALT);
void _zeilen_merken(Json& daten, std::string_view klasse, long long zeilen);
// The comparable form of a grid: (id, x, y, w, h, sichtbar) per entry, by id.
using Kennung = std::vector<std::array<Json, 6>>;
Kennung _kennung(const Json& liste);
// Rows of a default table: id, x, y, w, h, visible.
struct Zeile {
  const char* id;
  long long x, y, w, h;
  bool sichtbar;
};
// A table's rows as grid entries, in catalogue order.
Json _eintraege(const std::vector<Zeile>& tabelle);
// The earlier version's default grid of a class, as entries.
Json _alte_vorgabe(std::string_view klasse);
}  // namespace intern

}  // namespace quorvel::startseite::raster
