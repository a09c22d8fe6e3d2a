#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The feedback dialog's quick choices: at most three buttons that fit the
// end of the program's log (the last real dictation error, a frequent one, a
// general button) and the subject line that carries the dictation code.
// Pure functions on text.
namespace quorvel::feedback_schnellwahl {

inline constexpr std::size_t HOECHSTENS = 3;
inline constexpr std::size_t FENSTER_LETZTER = 10;
inline constexpr std::size_t FENSTER_HAEUFIG = 40;
inline constexpr int HAEUFIG_AB = 3;
inline constexpr const char* UNBEKANNT = "sonst";
inline constexpr const char* SUPER = "super";
inline constexpr const char* IDEE = "idee";

struct Knopf {
  std::string id;
  // "letzter", "haeufig" or "allgemein".
  std::string art;
  // The dictation code; empty for the general buttons.
  std::string code;
  bool operator==(const Knopf&) const = default;
};

// The codes of the log's dictation end lines, oldest first.
std::vector<std::string> codes_aus_protokoll(const std::optional<std::string>& text);
// The group of a dictation code, "sonst" for one not listed.
std::string gruppe(std::string_view code);
// The buttons for codes given oldest first.
std::vector<Knopf> wahl(const std::vector<std::string>& codes);
// The buttons for a log text. Never raises.
std::vector<Knopf> wahl_aus_protokoll(const std::optional<std::string>& text) noexcept;
// "[Schnellwahl: <satz>]" or "[Schnellwahl: <satz> · <code>]"; empty for a
// blank label.
std::string betreff(const std::string& satz, const std::string& code = "");

}  // namespace quorvel::feedback_schnellwahl
