#pragma once

#include "notes/sprachnotizen/typen.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Spoken commands on existing notes (priority, done, delete) and the note
// match score the voice edits share. Pure functions; includes the note record
// and the phrase matching.
namespace quorvel::sprachnotizen::befehle {

using typen::Notiz;
using typen::NotizId;
using typen::Prioritaet;

inline constexpr std::size_t HOECHSTENS_WOERTER = 12;

enum class HandlungArt { PRIO, ERLEDIGT, LOESCHEN };
std::string_view wert(HandlungArt a);

struct Handlung {
  HandlungArt art;
  std::optional<Prioritaet> prio;
  static Handlung Prio(Prioritaet p) { return {HandlungArt::PRIO, p}; }
  bool operator==(const Handlung&) const = default;
};
inline const Handlung ERLEDIGT{HandlungArt::ERLEDIGT, std::nullopt};
inline const Handlung LOESCHEN{HandlungArt::LOESCHEN, std::nullopt};

struct Sprachbefehl {
  Handlung handlung;
  std::vector<std::string> ziel;  // normalised target words, never empty
  bool operator==(const Sprachbefehl&) const = default;
};

// Lower case, ä ö ü ß spelt out, only letters and numeric characters kept.
std::string norm(std::string_view wort);
std::vector<std::string> woerter(std::string_view text);

std::optional<Sprachbefehl> erkennen_mit(std::string_view text, bool drei_hoechste);
std::optional<Sprachbefehl> erkennen(std::string_view text);

// Share of target words found in the title (1.0 each) or the first 40 text
// words (0.6 each); `ziel` must not be empty.
double treffer(const std::vector<std::string>& ziel, const Notiz& n);
// The one note the command names, judged clearly above all others.
std::optional<NotizId> ziel_finden(const std::vector<Notiz>& notizen, const Sprachbefehl& befehl);

// Does a spoken word fit a word of a note (shared start or one typo).
bool passt(std::string_view gesagt, std::string_view wort);

}  // namespace quorvel::sprachnotizen::befehle
