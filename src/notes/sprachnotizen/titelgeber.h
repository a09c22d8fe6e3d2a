#pragma once

#include "notes/sprachnotizen/typen.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

// What every title giver of new notes shares: the proposal, the interface,
// the reading of a chat model's answer and the rule title without a model.
namespace quorvel::sprachnotizen::titelgeber {

// Seconds one title request to a chat model may take by default.
inline constexpr double TITEL_FRIST_S = 8.0;

struct TitelVorschlag {
  std::string titel;
  typen::Prioritaet prioritaet;
  bool operator==(const TitelVorschlag&) const = default;
};

class Titelgeber {
 public:
  virtual ~Titelgeber() = default;
  // The kind of title giver, constant for each kind.
  virtual std::string_view name() const = 0;
  // By contract never fails; callers still guard against it.
  virtual TitelVorschlag vorschlagen(std::string_view wortlaut) = 0;
};

// What one model answer said: a shortened, never empty title and perhaps a level.
struct Auswertung {
  std::string titel;
  std::optional<typen::Prioritaet> prioritaet;
  bool operator==(const Auswertung&) const = default;
};

// Reads a chat answer: a JSON object at the first brace decides alone, then
// "Titel:"/"Prio:" lines, then one short line. None: no usable title. Never
// raises, keeps no state.
std::optional<Auswertung> inhalt_auswerten(std::string_view roh);

// The answer without <think> blocks (an unclosed one runs to the end), trimmed.
std::string denken_entfernen(std::string_view text);
// A level from a decoded JSON value; a truth value is never a number.
std::optional<typen::Prioritaet> prio_aus_wert(const nlohmann::ordered_json& wert);
// A level from its marks anywhere in the text, the highest group first.
std::optional<typen::Prioritaet> prio_aus_text(std::string_view text);

// Rule title and the priority said outright, else ZWEI; without any model.
TitelVorschlag notfall_vorschlag(std::string_view wortlaut);

class OhneKi final : public Titelgeber {
 public:
  std::string_view name() const override { return "ohne-ki"; }
  TitelVorschlag vorschlagen(std::string_view wortlaut) override { return notfall_vorschlag(wortlaut); }
};

}  // namespace quorvel::sprachnotizen::titelgeber
