#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The writing style chosen by the program that had the focus when a
// dictation started: only its executable's file name decides.
namespace quorvel::saubere_saetze {

inline constexpr const char* STIL_CHAT = "chat";
inline constexpr const char* STIL_MAIL = "email";
inline constexpr const char* STIL_EDITOR = "roh";

// The style ids a mapping may produce.
bool ist_erlaubter_stil(std::string_view stil);

// The lower-case file name of a path or name; empty when nothing is known.
std::string programmdatei(const std::optional<std::string>& pfad_oder_name);

// The lower-case executable path of a window's process, "" when unknown:
// the text-injection layer's window facts in the program, a stand-in in tests.
using ProgrammPfad = std::function<std::string(std::uintptr_t hwnd)>;

// The file name of the program that owns `hwnd`, or the empty text; never raises.
std::string programmname(std::optional<std::uintptr_t> hwnd, const ProgrammPfad& pfad_fuer);

// The user's mapping (a map in stored order; anything else is ignored) first,
// then the built-in table; none means "change nothing", never "standard".
std::optional<std::string> stil_fuer_programm(const std::optional<std::string>& programm,
                                              const nlohmann::ordered_json& zuordnung);

// The style of one dictation: the user's preset, unless it is "standard" and
// `stil_je_programm` is on and the program has a style.
std::string stil_der_diktat(const std::string& style_preset, const nlohmann::ordered_json& cfg_cleanup,
                            const std::string& ziel_programm);

}  // namespace quorvel::saubere_saetze
