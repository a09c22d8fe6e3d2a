#pragma once

#include "notes/sprachnotizen/typen.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Changing an existing note by voice: append text to it or rename it. The
// target must name exactly one open note; otherwise the dictation is filed
// as a new note by the caller. Pure functions.
namespace quorvel::sprachnotizen::bearbeiten {

using typen::Notiz;
using typen::NotizId;

struct Ergaenzen {
  std::string text;
  bool operator==(const Ergaenzen&) const = default;
};
struct Umbenennen {
  std::string titel;
  bool operator==(const Umbenennen&) const = default;
};
using Art = std::variant<Ergaenzen, Umbenennen>;

struct Treffer {
  NotizId id;
  std::string titel;
  Art art;
  bool operator==(const Treffer&) const = default;
};
struct KeinZiel {
  std::string gesagt;
  bool operator==(const KeinZiel&) const = default;
};
using Ergebnis = std::variant<Treffer, KeinZiel>;

// One word of the dictation: code-point span of the raw word, its
// normalised form, and whether a separator follows it.
struct Wort {
  std::size_t von = 0;
  std::size_t bis = 0;
  std::string norm;
  bool trenner = false;
  bool operator==(const Wort&) const = default;
};
std::vector<Wort> zerlegen(std::string_view text);

std::optional<Ergebnis> erkennen(std::string_view text, const std::vector<Notiz>& notizen);

}  // namespace quorvel::sprachnotizen::bearbeiten
