#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/konverter/erkennung.h"
#include "files/konverter/texte.h"
#include "files/konverter/ziele.h"

// The rules of thumb behind the tile's estimate before and after the
// measurement: options from the tile's choice, the saving, the warnings, the
// sentence under the quality choice and the expected duration. No Qt here.
namespace quorvel::konverter_bruecke::schaetzung {

using konverter::erkennung::Erkannt;
using konverter::texte::T;
using konverter::ziele::Optionen;
using konverter::ziele::Qualitaet;
using konverter::ziele::Schaetzung;
using konverter::ziele::Ziel;

// "beste", "ausgewogen", "klein"; anything else is AUSGEWOGEN. A size of 0
// or less wishes for none.
Optionen optionen(std::string_view stufe, double ziel_mb);
std::string stufen_name(Qualitaet q);

// Percent saved against the source, halves to even; 0 for an empty source.
int ersparnis(const Erkannt& e, const Schaetzung& sch);
// Whether a size goal leaves too few bits per second to be any use.
bool zu_klein(const Erkannt& e, double ziel_mb);
std::optional<T> qualitaets_satz(std::string_view stufe, int prozent, std::string_view ziel_id);
T dauer_aus_sekunden(double sek);
T dauer_text(const Erkannt& e, const Ziel& ziel, Qualitaet stufe);

// What a full answer says besides the size.
struct Worte {
  std::vector<T> warnungen;
  std::optional<T> qualitaet;
  std::optional<T> vorab;
};
Worte worte(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Schaetzung& sch, bool gemessen);

// The size text after its first blank ("ca. 12,3 MB" gives "12,3 MB").
std::string groesse_wert(const std::string& text);

}  // namespace quorvel::konverter_bruecke::schaetzung
