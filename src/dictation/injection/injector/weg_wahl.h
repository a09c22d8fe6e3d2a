#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/win32_types.h"

// Which output path runs first for the window in front, and the binding of
// an output to one frozen window. The path the user chose decides only the
// first layer of the chain; a built-in table improves the default path for
// terminals that cannot take a paste, and the user's own per-program table
// always wins. The settings themselves are never rewritten here: a value
// that is no path gives the default and one log line, so a typo in the
// settings file never silently selects another path.
namespace quorvel::injector {

using platform::Hwnd;

inline const std::array<std::string, 3> WEGE = {"paste", "type", "sendinput"};
inline const std::string VORGABE_WEG = "paste";

inline const std::map<std::string, std::string> WEGNAME = {
    {"paste", "einfuegen"}, {"type", "tippen"}, {"sendinput", "block"}};
// The log name of a path; the value itself for anything else.
std::string _wegname(const std::string& weg);

// Switch reasons (also the paths' words for what went wrong) to the note
// that explains the switch to the user.
inline const std::map<std::string, std::string> ABWEICHUNG_TEXTE = {
    {"bild_in_ablage", "inject.weg.bild"},   {"ablage_besetzt", "inject.weg.ablage"},
    {"taste_gehalten", "inject.weg.taste"},  {"strg_v_abgelehnt", "inject.weg.fenster"},
    {"fenster_holt_nicht_ab", "inject.weg.fenster"}, {"sonderzeichen", "inject.weg.emoji"},
    {"block_gescheitert", "inject.weg.block"}, {"rettung", "inject.weg.rettung"},
    {"strom", "inject.weg.strom"}};
inline const std::string STRENG_TEXT = "inject.weg.streng";

// Terminals take Ctrl+V as a character of its own (or not at all): their
// text is typed. The X desktop's terminals are known by their program file
// and by their window class (WM_CLASS).
inline const std::map<std::string, std::string> WEG_JE_PROGRAMM = {
    {"putty.exe", "type"}, {"puttytel.exe", "type"}, {"kitty.exe", "type"},
    {"kitty_portable.exe", "type"}, {"mintty.exe", "type"},
    {"xterm", "type"}, {"gnome-terminal-server", "type"}, {"konsole", "type"}, {"kitty", "type"},
    {"alacritty", "type"}, {"tilix", "type"}, {"xfce4-terminal", "type"}, {"mate-terminal", "type"},
    {"lxterminal", "type"}, {"qterminal", "type"}, {"urxvt", "type"}, {"rxvt", "type"}, {"st", "type"},
    {"terminology", "type"}, {"sakura", "type"}, {"wezterm-gui", "type"}, {"yakuake", "type"},
    {"cool-retro-term", "type"}, {"deepin-terminal", "type"}};
inline const std::map<std::string, std::string> WEG_JE_KLASSE = {
    {"putty", "type"}, {"mintty", "type"},
    {"xterm", "type"}, {"uxterm", "type"}, {"gnome-terminal", "type"}, {"konsole", "type"}, {"kitty", "type"},
    {"alacritty", "type"}, {"tilix", "type"}, {"xfce4-terminal", "type"}, {"mate-terminal", "type"},
    {"lxterminal", "type"}, {"qterminal", "type"}, {"urxvt", "type"}, {"st-256color", "type"},
    {"terminator", "type"}, {"guake", "type"}, {"terminology", "type"}, {"sakura", "type"},
    {"org.wezfurlong.wezterm", "type"}, {"yakuake", "type"}};

// Program file name (lower case, no folder) to path, in entry order.
using Programmwege = std::vector<std::pair<std::string, std::string>>;

// One of WEGE; anything else gives VORGABE_WEG and a log line naming the
// raw value as the settings file holds it.
std::string normalisiere_weg(const nlohmann::ordered_json& wert);
Programmwege normalisiere_programmwege(const nlohmann::ordered_json& wert);
// The program file name and the window class, both lower case, each empty
// when the window tells nothing.
std::pair<std::string, std::string> _programm_kennung(std::optional<Hwnd> hwnd);

// The path for a program and where it came from: "nutzer", "tabelle", or
// two empty texts when neither table knows it.
std::pair<std::string, std::string> weg_fuer_programm(const std::string& exe, const std::string& klasse,
                                                      const Programmwege* nutzer = nullptr);

// Whether output may still go to the window in front: not when a strict
// target is bound and another window (or none) is in front, not when the
// caller's validity test says no or fails, and not once a password field
// stopped the output of this delivery on this thread.
bool _strict_target_ok() noexcept;

// Binds the output of the calling thread to one window and a validity test
// for the binding's life, and restores the previous binding (the test
// first, then the window) on every way out. A strict target without a
// window is refused with "strict_target_requires_window" before anything
// changes.
class StrikteBindung {
 public:
  StrikteBindung(std::optional<Hwnd> ziel_hwnd, bool strict_target, std::function<bool()> still_valid);
  ~StrikteBindung();
  StrikteBindung(const StrikteBindung&) = delete;
  StrikteBindung& operator=(const StrikteBindung&) = delete;

 private:
  std::optional<Hwnd> vorher_hwnd_;
  std::function<bool()> vorher_gueltig_;
};

}  // namespace quorvel::injector
