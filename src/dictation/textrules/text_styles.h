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

// The record of a style id; an empty or unknown id gives "standard".
const Preset& _preset(const std::optional<std::string>& preset_id);

// A new map: the user's cleanup map (null counts as empty) with the style's
// overrides written over it.
nlohmann::ordered_json effective_cleanup(const nlohmann::ordered_json& cfg_cleanup,
                                         const std::optional<std::string>& preset_id);

}  // namespace quorvel::text_styles
