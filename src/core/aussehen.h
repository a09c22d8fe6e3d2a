#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// Appearance rules without any window toolkit, so the settings object can
// apply them while it loads and the interface bridge at run time: the motion
// level, the colour worlds and the one theme.
namespace quorvel::aussehen {

inline constexpr std::array<std::string_view, 3> BEWEGUNG_STUFEN{"voll", "ruhig", "aus"};
inline constexpr std::string_view BEWEGUNG_NEU = "ruhig";
inline constexpr std::array<std::string_view, 1> THEME_MODI{"dark"};
inline constexpr std::string_view FARBWELT_STANDARD = "blau";

// True when `roh` (the stored settings before the defaults) is no object, or
// holds nothing but keys of `geraete_schluessel`: nothing the user chose yet.
bool ist_neuinstallation(const nlohmann::ordered_json& roh,
                         std::span<const char* const> geraete_schluessel = {});

// The motion level "voll", "ruhig" or "aus" the stored data imply, with the
// older switch `reduced_motion` taken into account.
std::string bewegung_aus_datei(const nlohmann::ordered_json& roh, bool neu);

// A level from the interface, trimmed and lower-cased; none when it is no level.
std::optional<std::string> normalisiere_bewegung(const nlohmann::ordered_json& wert);

// True only when the system says animation effects are off; any failure
// counts as on.
bool windows_animationen_aus();

// The system's switch wins; an unknown level runs as "voll".
std::string wirksame_bewegung(std::string_view gewaehlt, bool windows_aus);

// The interface has only the dark theme.
std::string normalisiere_theme(const nlohmann::ordered_json& theme);

struct Farbwelt {
  std::string id, name, name_en, akzent, akzent_text, grund;
};

// The short records of the worlds in table order, and their ids.
const std::vector<Farbwelt>& FARBWELTEN();
const std::vector<std::string>& FARBWELT_IDS();

// The world nearest to a colour by hue; grey and near-black colours go to
// "graphit", unreadable ones to "blau".
std::string naechste_farbwelt(std::string_view hexwert);

// A copy of the world's record; the first world for an unknown id.
Farbwelt farbwelt(std::string_view welt_id);

// "#RRGGBB", "RGB" or "#AARRGGBB" (alpha first) as fractions; none otherwise.
std::optional<std::array<double, 3>> _rgb(std::string_view hexwert);
std::tuple<double, double, double> _hsv(double r, double g, double b);

}  // namespace quorvel::aussehen
