#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Performs, once per process and in idle time, the one-time set-ups that
// pages would otherwise trigger on the interface thread at their first
// opening, and loads the silence gate's voice model ahead of the first
// dictation (loaded at a recording's release it would stall the interface,
// loaded at its start it would cost audio). Initialising a module means
// loading it through the module registry, where each area registers its
// loader; a name nobody registered is skipped like a failing one. Nothing
// here creates a Qt object, writes, logs or fails outward.
namespace quorvel::ui_qml::vorwaermen {

inline constexpr std::array<std::string_view, 7> MODULE = {
    "optimizer", "audio_wahl", "discord_pushmute", "discord_profile", "ui_qml.discord_settings",
    "sprachnotizen.dienst", "http_client"};
inline constexpr std::array<std::string_view, 2> MODULE_PARAKEET = {"parakeet", "parakeet_provision"};

using Pruefung = std::function<void()>;

// The modules and the check of a recogniser; the name is trimmed and
// compared in lower case.
std::pair<std::vector<std::string>, Pruefung> fuer_backend(std::string_view backend_name);

// The run of this process. Owned here and joined by `beenden`, so it never
// touches what the application's end takes away.
class Lauf;
using Faden = std::shared_ptr<Lauf>;

// The thread of the first run, also after it ended; none when no thread
// could be started (a later call tries again).
Faden starten(std::vector<std::string> module = {MODULE.begin(), MODULE.end()}, Pruefung pruefen = nullptr);
// Forgets the run, so the next `starten` starts anew; a running thread is
// not stopped.
void _zuruecksetzen();
// The modules initialised so far, in their order.
std::vector<std::string> geladen();
// Asks the run to stop after its current module and waits at most
// `warte_s`; the quit sequence calls it before the application goes.
void beenden(double warte_s = 5.0) noexcept;
bool laeuft(const Faden& faden);
// Waits at most `warte_s` for the run to end by itself; true when it had.
bool warte(const Faden& faden, double warte_s);

// The checks; each swallows nothing itself, the run does.
void _stimmerkenner_laden();
void _laufzeit_pruefen();
void _parakeet_und_stimmerkenner();

}  // namespace quorvel::ui_qml::vorwaermen
