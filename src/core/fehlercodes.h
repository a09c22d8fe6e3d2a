#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/diktat_codes.h"

// The one catalogue of error codes of the whole program. Every failure the
// user sees is a plain German sentence with its code in square brackets
// behind it (`mit_code`); a code keeps its meaning for ever.
//
// A catalogue code is an upper-case area letter, a hyphen and three digits
// (D-402); the first digit is the class (1 precondition, 2 start or
// connection, 3 download, 4 run time, 5 rights, 7 restart, 9 catch fence).
// The file converter's word codes (K-LEER, K-DATEI-FEHLT) are no catalogue
// codes but share the lookups and the help page.
//
// Everything is built on first use and only read afterwards, so any thread
// may call in, the crash path included. Nothing here raises for a text.
namespace quorvel::fehlercodes {

struct Eintrag {
  std::string kurz;       // lower-case identifier with underscores
  std::string bedeutung;  // the case explained, for support and the help page
  std::string was_tun;    // a short instruction
};

// Codes in the order they were entered, with a lookup by code.
class Tabelle {
 public:
  void eintragen(std::string code, Eintrag eintrag);
  const Eintrag* finden(std::string_view code) const;
  bool enthaelt(std::string_view code) const { return finden(code) != nullptr; }
  const std::vector<std::pair<std::string, Eintrag>>& zeilen() const { return zeilen_; }

 private:
  std::vector<std::pair<std::string, Eintrag>> zeilen_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Pair of user sentences: what happened, what you can do.
using Nutzertext = std::pair<std::string, std::string>;

// The dictation codes first (with an empty what-to-do), then the areas E, A,
// K, S and W.
const Tabelle& KATALOG();
// The converter's word codes, 43 rows.
const Tabelle& UMWANDLER();
// The sentences written for the user, for dictation and crash codes.
const std::unordered_map<std::string, Nutzertext>& NUTZER();
// The help page with one section per code, anchored by the code.
const std::string& HILFE_URL();

inline constexpr std::string_view OK = diktat_codes::OK;

// Catalogue form and a row in KATALOG (case counts).
bool ist_gueltig(std::string_view code);
// Converter form (K- and upper-case words) and a row in UMWANDLER.
bool ist_umwandler_code(std::string_view code);
// The area letter: the code's first character, untested; empty for "".
std::string bereich(std::string_view code);

// Fields of the code's KATALOG row, else of its UMWANDLER row, else
// "unbekannt" and empty texts.
std::string kurz(std::string_view code);
std::string bedeutung(std::string_view code);
std::string was_tun(std::string_view code);  // empty for a dictation code
// The NUTZER pair when the code has one, else (bedeutung, was_tun).
Nutzertext nutzertext(std::string_view code);

// See diktat_codes::mit_code.
std::string mit_code(std::string_view text, std::string_view code);
// HILFE_URL, "#" and the code, for any code.
std::string hilfe_url(std::string_view code);
// The first catalogue-form code in square brackets in `text`, without the
// brackets; empty when there is none.
std::string code_aus_text(std::string_view text);

}  // namespace quorvel::fehlercodes
