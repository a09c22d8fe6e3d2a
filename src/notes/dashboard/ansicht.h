#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the dashboard shows of service and settings values: the short form of
// the notes folder, the language picker, readiness lines and the routes of
// their actions, microphone roles and the listening pill. Texts leave as
// `nd.` keys or codes the page maps; pure functions.
namespace quorvel::notiz_dashboard {

inline constexpr std::array<std::string_view, 10> SPRACHEN{"de", "en", "fr", "es", "it",
                                                           "nl", "pl", "pt", "tr", "auto"};

// The button key of each readiness action 0..9; empty: no button.
inline constexpr std::array<std::string_view, 10> HANDLUNG_KNOPF{
    "",
    "nd.handlung.mikrofon",
    "nd.handlung.neu_starten",
    "nd.handlung.modell_laden",
    "nd.handlung.ollama_starten",
    "nd.handlung.ollama_installieren",
    "nd.handlung.schluessel",
    "nd.handlung.ordner",
    "nd.handlung.einstellungen",
    "nd.handlung.neu_suchen"};
// The actions the service carries out itself.
inline constexpr std::array<long long, 4> HANDLUNG_DIENST{2, 3, 4, 9};
inline constexpr std::string_view OLLAMA_SEITE = "https://ollama.com/download";

// The folder's last two names joined by " › "; the default folder's name
// under `dokumente` when none is set.
std::string ordner_anzeige(const std::optional<std::string>& ordner, std::string_view dokumente = "Dokumente");

// SPRACHEN and the position of `code` (compared lower-cased, blanks
// trimmed); an unknown code is appended and selected, never dropped.
std::pair<std::vector<std::string>, long long> sprachen_liste(std::string_view code);
// The code at `index`, else `bisher` (an unknown code's own entry included).
std::string sprache_code(const nlohmann::ordered_json& index, const std::string& bisher);

// (kind, target) of a readiness action: "dienst", "einstellungen",
// "ordnerdialog", "webseite" or "nichts". Only numbers are action numbers.
std::pair<std::string, std::string> handlung_weg(const nlohmann::ordered_json& n);

// One readiness line {stand, text, schluessel, werte, handlung, knopf}:
// `stand` clamped to 0..3, an unknown action becomes 0. A `stand` or
// `handlung` that is no integer raises std::invalid_argument.
nlohmann::ordered_json pruef_zeile(const nlohmann::ordered_json& stand, const nlohmann::ordered_json& text,
                                   const nlohmann::ordered_json& handlung);
nlohmann::ordered_json pruef_zeile(const nlohmann::ordered_json& stand, const nlohmann::ordered_json& text,
                                   const nlohmann::ordered_json& handlung, std::string_view schluessel,
                                   const nlohmann::ordered_json& werte);

// The label key and kind (1 working, 2 mute or failing, 0 other) of a
// microphone's role.
std::pair<std::string, long long> rolle_schluessel(std::string_view rolle, bool mix);

// The listening pill's state for a service state; "aus" for anything unknown.
std::string lausch(std::string_view zustand);

}  // namespace quorvel::notiz_dashboard
