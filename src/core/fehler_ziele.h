#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where the link of a red error line leads: a settings tab, a main page, or
// the help page anchored at the code. A code without a row of its own leads
// to the help page, so no red line is left without a way forward.
namespace quorvel::fehler_ziele {

inline constexpr std::string_view ART_EINSTELLUNGEN = "einstellungen";  // target: settings group
inline constexpr std::string_view ART_SEITE = "seite";                  // target: main page
inline constexpr std::string_view ART_WEB = "web";                      // address in `url`

// (kind, target)
using Ziel = std::pair<std::string_view, std::string_view>;

struct Zeile {
  std::string_view schluessel;  // a code for ZIELE, a source for QUELLEN
  Ziel ziel;
};

extern const std::array<Zeile, 25> ZIELE;
// Sources of error lines that carry no code.
extern const std::array<Zeile, 3> QUELLEN;

// Every code that can be shown (catalogue and converter codes), each once,
// sorted by character code.
std::vector<std::string> alle_codes();
// The code's ZIELE row, else (ART_WEB, "").
Ziel ziel(std::string_view code);
// The anchored help address for a known code, else the bare help page.
std::string hilfe_adresse(std::string_view code = {});
// The link of an error line: an empty object for a blank text, else an
// object with exactly "art", "ziel", "url", "text" (a caption key of the
// language files) and "code", in this order. A bracketed code in the text
// wins over `code`; `quelle` counts only when there is no code at all.
nlohmann::ordered_json aktion(std::string_view text = {}, std::string_view quelle = {},
                              std::string_view code = {});

}  // namespace quorvel::fehler_ziele
