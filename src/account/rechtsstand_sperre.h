#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace quorvel::platform {
class Clock;
}

// Remembers that the account server refused a path because the account has
// not accepted the current legal terms, and keeps those paths closed for a
// pause after the last refusal, so that they do not go on sending what the
// server refuses. Memory only, one state for the whole program, any thread;
// the mutex is a leaf, never held while a listener runs.
namespace quorvel::account::rechtsstand_sperre {

inline constexpr const char* CODE = "legal_acceptance_required";
inline constexpr double PAUSE_S = 600.0;

// Records a refusal; a new one (none within the pause) tells the listeners,
// on this thread, in the order they registered. A listener that raises is
// skipped.
void melden() noexcept;
// One server answer: 403 or 409 with a body object whose `code` is CODE
// counts as a refusal (recorded, true); no status never does. Never raises.
bool aus_antwort(std::optional<int> status, const nlohmann::ordered_json& body) noexcept;

// Closed: a refusal less than PAUSE_S ago on the monotonic clock and no
// release since.
bool gesperrt() noexcept;
// An acceptance was stored: the paths may send again at once.
void freigeben() noexcept;

// A listener only hands the news to its own thread; it does no I/O.
using Hoerer = std::function<void()>;
using Marke = std::uint64_t;
Marke bei_meldung(Hoerer fn);
// Removes that registration; an unknown token does nothing.
void nicht_mehr_melden(Marke marke) noexcept;

// Test seam: the clock of the pause (none: the machine's).
void setze_uhr(std::shared_ptr<platform::Clock> uhr);

}  // namespace quorvel::account::rechtsstand_sperre
