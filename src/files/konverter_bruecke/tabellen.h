#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "files/konverter/erkennung.h"
#include "files/konverter/texte.h"

// The bridge's fixed tables and the small pure functions over them: size
// text, the tile rule's rows, the phrases of a kind, the natural name order.
// No Qt here, so the tables are tested without an application.
namespace quorvel::konverter_bruecke::tabellen {

using konverter::erkennung::Typ;
using konverter::texte::T;

inline constexpr std::string_view K_VOREINSTELLUNG = "konverter/voreinstellung";
inline constexpr std::string_view K_QUALITAET = "konverter/qualitaet";
inline constexpr std::string_view K_ART = "konverter/eingangsart";
inline constexpr std::string_view K_ZULETZT = "konverter/zuletzt";

inline constexpr std::size_t MAX_ERGEBNISSE = 200;
inline constexpr double MIN_ZIEL_MB = 0.05;
inline constexpr std::uint64_t MIN_BYTES_ZIELGROESSE = 300000;
inline constexpr std::size_t MAX_ORDNER_DATEIEN = 500;

// Bytes for display with a decimal comma: "999 B", "1,5 KB", "10 KB", "1000,0 MB".
std::string groesse_text(double b);

// The quality levels of the tile in their order: "beste", "ausgewogen", "klein".
const std::vector<std::string>& STUFEN();
bool ist_stufe(std::string_view s);

// The tile's input kinds in their order; "" stands for every file.
const std::vector<std::string>& REGEL_ARTEN();
bool ist_regel_art(std::string_view art);
std::string art_name(std::string_view art);
std::string zusatz_text(std::string_view zusatz);

struct RegelZeile {
  std::string art;
  std::string ziel_id;
  std::string stufe;   // "" where the target has no levels
  std::string format;  // the name shown to the user
  std::string zusatz;  // addition key, "" for none
};
const std::vector<RegelZeile>& REGEL_ZIELE();

// The kinds for which the core offers `ziel_id`, in the order video, audio,
// bild, dokument, tabelle; empty for an Understand target.
std::vector<Typ> erwartete_typen(std::string_view ziel_id);
// Whether the rule (kind, target, level) asks for a smaller file.
bool will_kleiner(std::string_view art, std::string_view ziel_id, std::string_view stufe);

std::string TYP_NAME(Typ typ);
// The kind of a kind text ("video" ...), UNBEKANNT for any other text.
Typ typ_aus(std::string_view text);
// "kein Video" / "ein Video" as sentences of their catalogue families.
T kein(Typ typ);
T ein(Typ typ);
// The AI function serving an Understand target, none for any other.
std::optional<std::string> funktion_je_ziel(std::string_view ziel_id);

// The audio workshop's targets as the target list shows them before any
// file: its Understand targets and its conversions, each with its German name.
struct TonwerkZiel {
  std::string id;
  std::string name;
};
const std::vector<TonwerkZiel>& TONWERK_VERSTEHEN();
const std::vector<TonwerkZiel>& TONWERK_UMWANDELN();

// Lower-cased extension (with its dot) to a kind text, as the format table
// gives it with the bridge's own corrections; "" when unknown.
std::string endung_typ(std::string_view endung);

// Natural order of names: digit runs by value (007 = 7), other pieces case
// folded; stable when used with std::stable_sort.
struct NatuerlichStueck {
  int art;              // 0 a digit run, 1 text
  std::u32string zahl;  // the digit values without leading zeros
  std::u32string text;
  friend bool operator<(const NatuerlichStueck& a, const NatuerlichStueck& b);
  friend bool operator==(const NatuerlichStueck&, const NatuerlichStueck&) = default;
};
using NatuerlichSchluessel = std::vector<NatuerlichStueck>;
NatuerlichSchluessel natuerlich(std::string_view name);

}  // namespace quorvel::konverter_bruecke::tabellen
