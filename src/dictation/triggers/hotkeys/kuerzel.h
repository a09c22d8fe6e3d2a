#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

// How a shortcut is written down and shown. A shortcut is stored as one text
// of key names joined by "+" ("left windows+left alt"); what it means is its
// key set, a set of canonical names: "ctrl", "alt", "altgr", "shift", "win",
// the special keys ("space", "caps_lock", "f5", ...), a character key by its
// lower-case character, "vk" and the code for a key without one, and the
// mouse buttons "mouse_left" ... "mouse_forward". Values read from the
// settings may be of any JSON type; only a text names keys.
namespace quorvel::hotkeys {

inline constexpr std::array<std::string_view, 5> MAUS_TASTEN{"mouse_left", "mouse_right", "mouse_middle",
                                                            "mouse_back", "mouse_forward"};
// These count in a shortcut only together with a keyboard key.
inline const std::set<std::string, std::less<>> MAUS_NUR_MIT_TASTE{"mouse_left", "mouse_right"};
inline constexpr std::string_view LINKSKLICK = "mouse_left";

// The "+" key has a name of its own, since "+" joins the names of a shortcut.
inline constexpr std::string_view PLUS = "plus";

using Tastensatz = std::set<std::string>;

// One stored name, trimmed, lower-cased and with its alias resolved.
std::string _canon_token(std::string_view tok);

// The key set of a stored shortcut: empty for anything but a text with a
// key; AltGr swallows Ctrl (Windows sends both for it), and a left click
// alone is no shortcut.
Tastensatz _parse(const nlohmann::json& combo);

bool gleiche_kombi(const nlohmann::json& a, const nlohmann::json& b);

// "Ctrl + Alt + Space": by rank and name, or with `gespeichert` in the
// stored order; mouse buttons in German when `sprache` begins with "de".
std::string taste_anzeige(const nlohmann::json& kombi, bool gespeichert = false,
                          const std::optional<std::string>& sprache = std::string("en"));
std::string _name_anzeige(const std::string& k, const std::optional<std::string>& sprache);
// Upper case where that keeps the length ("ß" stays, "SS" would not).
std::string _gross(std::string_view taste);

// The stored form the recorder writes: by rank and name, no blanks.
std::string aufnahme_text(const Tastensatz& tasten);

bool ist_maus(const nlohmann::json& name);

}  // namespace quorvel::hotkeys
