#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

// The effective cleanup settings of one piece: the user's settings group
// "cleanup" with the writing style's overrides laid over it. Every field has
// the default a missing key takes.
namespace quorvel::cleanup {

struct CleanupSettings {
  bool enabled = true;
  bool dictation_commands = false;
  bool remove_fillers = true;
  std::vector<std::string> fillers;  // a missing list counts as empty
  std::string comma_reduce = "none";
  bool collapse_spaces = true;
  bool fix_punct_spacing = true;
  bool capitalize = true;
  bool nachbearbeitung = true;
  bool nachbearbeitung_gruendlich = true;
  bool nachbearbeitung_fuellwoerter = false;
  bool fuellpartikel_weglassen = false;
  bool selbstkorrektur_aufloesen = false;
  bool blockwords_enabled = false;
  std::string blockwords_mode = "mask";

  // Reads a settings map (null counts as empty). A present switch is off when
  // its value is false, zero, empty or null; a missing key keeps its default.
  static CleanupSettings from_json(const nlohmann::ordered_json& map);
};

// The filler words of the settings group's defaults, in their order.
const std::vector<std::string>& default_fillers();

}  // namespace quorvel::cleanup
