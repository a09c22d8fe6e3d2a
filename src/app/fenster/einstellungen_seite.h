#pragma once

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// What the settings page reads and writes: its keys in the page's order,
// the keys a reset to the factory values never touches, and the patch a
// performance level brings with it.
namespace quorvel::fenster::einstellungen_seite {

extern const std::array<std::string_view, 49> SETTINGS_KEYS;
extern const std::array<std::string_view, 29> RESET_PROTECTED;
// The post-processing switches a save may write into `cleanup`.
extern const std::array<std::string_view, 8> CLEANUP_SCHALTER;

bool ist_settings_key(std::string_view key);
bool ist_geschuetzt(std::string_view key);

// "fast": model_size "" and beam_size 5; "light": beam_size 2 for
// "whispercpp", else model_size "small"; anything else: empty.
nlohmann::ordered_json stufe_patch(const nlohmann::ordered_json& stufe, const std::string& backend);

}  // namespace quorvel::fenster::einstellungen_seite
