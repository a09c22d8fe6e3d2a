#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>
#include <string_view>

// The voice bot's user settings: one record of eleven fields with its
// defaults, the test every change passes, and the settings file, which never
// holds the bot key. No state. Includes the JSON forward declarations only.
namespace quorvel::discord_bot::einstellungen {

inline constexpr std::string_view WECKNAME = "Quorvel";
inline constexpr std::array<std::string_view, 3> KI_STUFEN = {"leicht", "mittel", "stark"};
inline constexpr std::array<std::string_view, 3> KI_ARTEN = {"stufe", "datei", "ollama"};
inline constexpr std::array<std::string_view, 2> MODI = {"vollgas", "spiel"};
inline constexpr std::array<std::string_view, 3> PERSONAS = {"kumpel", "sachlich", "frech"};
inline constexpr std::array<std::string_view, 2> LAENGEN = {"kurz", "ausfuehrlich"};
inline constexpr std::array<std::string_view, 3> UNTERBRECHEN = {"stoppwort", "reinreden", "nie"};
// The fields the running bot receives, in this order.
inline constexpr std::array<std::string_view, 9> BOT_FELDER = {
    "name", "persona", "answerLength", "followupSeconds", "interrupt", "volume", "guildId", "voiceChannelId", "features"};

// The default record, fields in the order every saved file keeps.
const nlohmann::ordered_json& STANDARD();

// The record of the file at `pfad`: defaults for a missing, unreadable, not
// UTF-8 or not JSON file; each stored field tested alone, a bad one keeping
// its default; unknown fields dropped. Never raises.
nlohmann::ordered_json laden(const std::filesystem::path& pfad) noexcept;

// `basis` with the change `teil` applied; the first bad field raises
// DiscordBotFehler "einstellung" with its sentence and nothing is applied.
nlohmann::ordered_json pruefen(const nlohmann::ordered_json& teil, const nlohmann::ordered_json& basis);

// Writes the record (indented, UTF-8 kept raw, CR LF line ends) through
// "<name>.tmp" beside it; a file-system failure raises DiscordBotFehler
// "einstellung_speichern" and leaves the file as it was.
void speichern(const std::filesystem::path& pfad, const nlohmann::ordered_json& daten);

// The fields of BOT_FELDER in the order of `daten`.
nlohmann::ordered_json fuer_bot(const nlohmann::ordered_json& daten);

}  // namespace quorvel::discord_bot::einstellungen
