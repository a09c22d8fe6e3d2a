#pragma once

#include "files/konverter/texte.h"

#include <cstdint>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The table converter: CSV and XLSX read into plain tables of the texts a
// spreadsheet shows, written as CSV, XLSX or one HTML page, without any
// spreadsheet library. Nothing is recomputed and no cell is ever written as
// a formula. No state; may include core and the document module's XML and
// text helpers; no Qt.
namespace quorvel::konverter::tabellen {

using texte::T;
using Zeilen = std::vector<std::vector<std::string>>;
using Blaetter = std::vector<std::pair<std::string, Zeilen>>;

inline constexpr std::int64_t MAX_ZEILEN = 1048576;
inline constexpr std::int64_t MAX_SPALTEN = 16384;
inline constexpr std::string_view CSV_TRENNER_AUS = ";";
// Cells a sheet's rectangle may hold before it is built: one value far out
// would otherwise ask for billions of texts.
inline constexpr std::uint64_t MAX_ZELLEN = 50000000;

// ---- Number formats and displayed values.

struct Art {
  std::string kind = "general";  // "general", "datum", "zeit", "datumzeit", "prozent", "zahl"
  int stellen = 0;
  bool operator==(const Art&) const = default;
};
Art _format_art(std::int64_t fid, std::string_view code);
// `text` rounded half up to `stellen` decimals in 28-digit decimal arithmetic,
// written as that arithmetic's standard text form; raises DezimalFehler
// where it cannot.
std::string _dezimal(std::string_view text, int stellen);
// The text a spreadsheet shows for the stored value of a numeric cell.
std::string _zeige(std::string_view text, const Art& art, bool datum1904);

class DezimalFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- Reading and writing.

// Every visible sheet holding a value, in workbook order.
Blaetter lies_xlsx_blaetter(const std::filesystem::path& pfad);
Zeilen lies_xlsx(const std::filesystem::path& pfad);
// Column index of a reference ("B12" gives 1); saturates, never overflows.
std::int64_t _spaltenindex(std::string_view ref);

Zeilen lies_csv(const std::filesystem::path& pfad);
// The delimiter found in a sample (at most 8192 characters of it are used).
char csv_trenner(std::string_view probe);
void schreibe_csv(const Zeilen& zeilen, const std::filesystem::path& pfad);
// A cell as the CSV writer writes it.
std::string csv_zelle(const std::string& zelle);

void schreibe_xlsx(const Zeilen& zeilen, const std::filesystem::path& pfad);
std::string _spaltenname(std::int64_t i);

std::string _html_tabelle(const Zeilen& zeilen);
void schreibe_html_blaetter(const Blaetter& blaetter, const std::filesystem::path& pfad, const std::string& titel = {});
void schreibe_html(const Zeilen& zeilen, const std::filesystem::path& pfad, const std::string& titel = {});

// Converts one table file and answers the hints.
std::vector<T> umwandeln(const std::string& quelle_format, const std::string& ziel_id,
                         const std::filesystem::path& quelle, const std::filesystem::path& ziel);

}  // namespace quorvel::konverter::tabellen
