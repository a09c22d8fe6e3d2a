#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The catalogue of the pill's skins: one immutable record per skin, in the
// order the gallery shows them, looked up by identifier. Identifiers are
// stored in the settings, so they never change for a skin that stays.
namespace quorvel::ui::pill::skins {

// Per-skin switches and values; a missing key stays apart from one that is off.
// Lists hold colour texts (the burst colours).
using Extra = std::variant<bool, double, std::string, std::vector<std::string>>;
using Extras = std::map<std::string, Extra, std::less<>>;

struct Skin {
  std::string id;
  std::string name;
  std::string cat;
  // "capsule" selects the capsule painter, any other mode the card and the
  // drawer of that mode.
  std::string mode;
  int w = 0;
  int h = 0;
  std::string c1;
  std::string c2;
  std::string core;
  bool glow = true;
  int bars = 12;
  Extras extras;

  // The value under `key`, or null when the skin does not set it.
  const Extra* extra(std::string_view key) const;
  // Whether the skin switches `key` on: a true flag, a number other than 0
  // or a text that is not empty.
  bool schalter(std::string_view key) const;
  // The text under `key`; "" when missing or not a text.
  std::string text(std::string_view key) const;
  // The number under `key`; `vorgabe` when missing or not a number.
  double zahl(std::string_view key, double vorgabe) const;
  // The list under `key`; empty when missing or not a list.
  std::vector<std::string> liste(std::string_view key) const;
};

// The seven categories, in gallery order.
inline constexpr std::string_view K = "Kompakt";
inline constexpr std::string_view U = "Ultra";
inline constexpr std::string_view E = "Elegant";
inline constexpr std::string_view M = "Minimal";
inline constexpr std::string_view S = "Spezial";
inline constexpr std::string_view Z = "Zen";
inline constexpr std::string_view P = "Premium";

inline constexpr std::string_view DEFAULT_SKIN = "capsule";

const std::vector<Skin>& SKINS();
const std::map<std::string, const Skin*, std::less<>>& SKIN_MAP();

// The record of `skin_id`; the one of DEFAULT_SKIN for any other text.
const Skin& get_skin(std::string_view skin_id);

// Does this colour reach 3:1 against the lighter tone of the gallery's black
// stage?
bool erkennbar_auf_buehne(std::string_view hex_color);
// Whether the skin in its own colours would vanish on the stage, so that the
// gallery frames its preview. The core is the same bright tone everywhere
// and always passes, so only c1 and c2 count.
bool braucht_stage_rahmen(const Skin& sk);

}  // namespace quorvel::ui::pill::skins
