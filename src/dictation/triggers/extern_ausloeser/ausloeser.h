#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The external trigger: local tools (a button deck, a desktop shortcut, a
// script) toggle, start or stop a dictation or bring the window forward
// through the running instance's single-instance channel. A line holds the
// token of this start, one blank and a command; the answer is one short line.
// Protected by the loopback address, the token, a fixed command list, the
// user's consent (`externer_ausloeser`, off by default) and a minimum
// interval; the command itself runs in the controller, behind the same gates
// as the toggle shortcut. Nothing here raises to its caller.
namespace quorvel::extern_ausloeser {

inline constexpr std::array<std::string_view, 4> KOMMANDOS{"toggle", "start", "stop", "show"};
inline constexpr std::size_t MAX_BYTES = 160;  // line break included
inline constexpr std::string_view ANTWORT_OK = "ok\n";
inline constexpr std::string_view ANTWORT_AUS = "aus\n";
inline constexpr std::string_view ANTWORT_NEIN = "nein\n";
inline constexpr double MIN_ABSTAND_S = 0.4;

bool ist_kommando(std::string_view befehl);

// The line to send: token, blank, command, line feed; a character outside
// ASCII becomes "?".
std::string zeile_bauen(std::string_view token, std::string_view befehl);
// The command of a valid line, else none.
std::optional<std::string> pruefe_zeile(std::string_view daten, std::string_view token) noexcept;
// The old second-start nudge: nothing or "show" between white space.
bool ist_anstups(std::string_view daten) noexcept;

// At most one accepted command per `abstand`; the interval counts from the
// last accepted one, not from the last attempt. One thread only.
class Begrenzer {
 public:
  using Uhr = std::function<double()>;
  explicit Begrenzer(double abstand = MIN_ABSTAND_S, Uhr uhr = {});
  bool erlaubt();

 private:
  double abstand_;
  Uhr uhr_;
  std::optional<double> letzter_;
};

// The answer to one connection's bytes. `ausfuehren` gets only a validated
// command and only while `aktiv`; without a limiter there is no interval.
std::string verarbeite(std::string_view daten, std::string_view token, bool aktiv,
                       const std::function<void(const std::string&)>& ausfuehren,
                       Begrenzer* begrenzer = nullptr) noexcept;

}  // namespace quorvel::extern_ausloeser
