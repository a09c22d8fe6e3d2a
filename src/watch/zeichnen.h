#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/einstellungen.h"

// How the QML interface is rendered, decided once per start before the Qt
// application object exists, by the two variables Qt reads then. Software
// rendering is never chosen on the program's own: the user asks for it by
// setting, or, when a driver keeps the window from working at all, by a
// start parameter, a variable or a file that leave the settings untouched.
// A variable already present always wins. Nothing here raises: a broken
// switch must never stop the start.
namespace quorvel::zeichnen {

inline constexpr std::array<std::string_view, 2> ZEICHNEN_WERTE = {"grafikkarte", "software"};
inline constexpr std::string_view VORGABE_ZEICHNEN = "grafikkarte";
inline constexpr std::array<std::string_view, 3> RENDER_LOOP_WERTE = {"", "basic", "threaded"};
inline constexpr std::string_view VORGABE_RENDER_LOOP = "";
inline constexpr std::array<std::string_view, 2> NOTWEG_ARGUMENTE = {"--software", "--darstellung=software"};
inline constexpr std::string_view NOTWEG_UMGEBUNG = "QUORVEL_SOFTWARE";
inline constexpr std::array<std::string_view, 5> NOTWEG_WERTE = {"1", "true", "ja", "an", "on"};
inline constexpr std::string_view NOTWEG_DATEI = "software.txt";

using Umgebung = std::map<std::string, std::string, std::less<>>;
// In the order "notweg", QT_QUICK_BACKEND, QSG_RENDER_LOOP; a variable's entry
// only once the variable really was set.
using Ergebnis = std::vector<std::pair<std::string, std::string>>;

// One setting of `cfg` (none: `standard`); a failing source gives `standard`.
nlohmann::ordered_json cfg_holen(const config::Quelle* cfg, const std::string& schluessel,
                                 const nlohmann::ordered_json& standard) noexcept;

std::string normalisiere_zeichnen(const nlohmann::ordered_json& wert) noexcept;
std::string normalisiere_render_loop(const nlohmann::ordered_json& wert) noexcept;

// "flag", "umgebung", "datei" or "" for no request. `argv` without the
// program path; an empty `appdata` is not looked in; `umgebung` is read in
// place of the process environment when given.
std::string notweg_grund(const std::vector<std::string>& argv = {}, const std::filesystem::path& appdata = {},
                         const std::optional<Umgebung>& umgebung = std::nullopt) noexcept;

// Sets the process environment for Qt as the settings and any emergency
// request say; answers what it set.
Ergebnis umgebung_setzen(const config::Quelle* cfg, const std::vector<std::string>& argv = {},
                         const std::filesystem::path& appdata = {}) noexcept;

}  // namespace quorvel::zeichnen
