#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writing styles as data: overrides of the user's cleanup settings and the
// cosmetic transformations applied after the other text stages.
namespace quorvel::text_styles {

struct Preset {
  std::string name;
  nlohmann::ordered_json cleanup;  // the keys this style overrides
  std::vector<std::string> post;   // the transformation flags it switches on
};

using Presets = std::vector<std::pair<std::string, Preset>>;

// The styles offered to the user, in their order, and those reached by id only.
const Presets& PRESETS();
const Presets& INTERN();

// The offered style of `id`; none when no offered style has it (styles
// reached by id only are not offered).
const Preset* angeboten(std::string_view id);

// The record of a style id; an empty or unknown id gives "standard".
const Preset& _preset(const std::optional<std::string>& preset_id);

// A new map: the user's cleanup map (null counts as empty) with the style's
// overrides written over it.
nlohmann::ordered_json effective_cleanup(const nlohmann::ordered_json& cfg_cleanup,
                                         const std::optional<std::string>& preset_id);

// The last text stage: leading marks go, and on the last piece of a
// dictation the recogniser's closing phrases; then the style's cosmetics
// (those about the text's end only on the last piece). `vortext` is what was
// already delivered of this dictation. Never raises.
std::string post(std::string_view text, const std::optional<std::string>& preset_id,
                 bool is_final_chunk = true, std::string_view vortext = {});

std::u32string _ohne_fuehrende_zeichen(std::u32string_view text);
std::u32string _collapse_punct(std::u32string_view text);
std::u32string _to_bullets(std::u32string_view text);
std::vector<std::u32string> _harte_stuecke(std::u32string_view text);
std::vector<std::u32string> _listen_teile(std::u32string_view stueck);
bool _endet_auf_abkuerzung(std::u32string_view stueck);

// Closing phrases a recogniser appends when a take ends in silence.
std::u32string _norm(std::u32string_view text);
std::vector<std::u32string> _segmente(std::u32string_view text);
bool _ist_schlussfloskel(std::u32string_view segment);
// The text without its trailing closing phrases (never its first segment);
// the empty text when no word is left.
std::u32string _ohne_schlussfloskel(std::u32string_view text);

}  // namespace quorvel::text_styles
