#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Whether fetching or applying an update would bother the user now: a
// pause, the fetch mode, a weak battery, the energy saver or a metered
// connection. A fact that cannot be measured never holds anything back.
namespace quorvel::update_schonend {

inline constexpr int AKKU_MIN_STANDARD = 30;
inline constexpr int AKKU_MIN_EINSPIELEN = 15;

// None wherever the system cannot tell.
struct Stromlage {
  std::optional<bool> auf_akku;
  std::optional<int> prozent;
  std::optional<bool> sparmodus;
  std::optional<bool> getaktet;
};

struct Vorbehalt {
  // Unix time until which nothing happens.
  double pause_bis = 0.0;
  int akku_min_pct = AKKU_MIN_STANDARD;
  // A mandatory update is never held back.
  bool kritisch = false;
};

// The first reason against fetching now: "pause", "laden-manuell",
// "nur-netzstrom", "energiesparen", "akku-schwach", "getaktet"; else empty.
// `modus`: "auto", "netzstrom" or "manuell"; other values count as "auto".
std::string warum_nicht_laden(const std::string& modus, const Stromlage& strom, const Vorbehalt& vorbehalt);
// The first reason against applying now: "pause", "akku-schwach"; else empty.
std::string warum_nicht_einspielen(const Stromlage& strom, const Vorbehalt& vorbehalt);

// The fetch modes the settings offer, in order.
inline constexpr std::array<const char*, 3> LADEN_MODI = {"auto", "netzstrom", "manuell"};
// The longest pause the settings may set.
inline constexpr long long PAUSE_MAX_S = 30LL * 24 * 3600;

// A stored fetch mode: trimmed and lower-cased; "auto" for anything else.
std::string modus_laden(const std::string& wert);
// Whether a pause until `pause_bis` (seconds since 1970) still runs at
// `jetzt` (now when none).
bool pause_laeuft(double pause_bis, std::optional<double> jetzt = std::nullopt);
// A stored battery limit clamped to 0..100; none (not a number) gives the
// standard limit.
int akku_min(std::optional<double> wert);
// The end of a pause of `stunden` hours from `jetzt` (now when none), as
// whole seconds since 1970, at most 30 days ahead; 0 ends a pause (hours 0
// or fewer).
long long pause_bis_berechnen(double stunden, std::optional<double> jetzt = std::nullopt);

// The machine's power state now, with the metered flag from the network
// memory; never raises and never waits for the network probe.
Stromlage stromlage() noexcept;

// ---- metered connection -----------------------------------------------
// How long an answer about the connection's cost is reused, in seconds.
inline constexpr double NETZ_FRAGE_ALLE_S = 600;
// How long the system's cost question may take.
inline constexpr std::chrono::milliseconds NETZ_FRIST{8000};
// The question the probe asks the system's shell.
extern const char* const PS_KOSTEN;

// "Fixed" and "Variable" are metered, "Unrestricted" is not (trimmed, any
// case); anything else, also nothing, is undetermined.
std::optional<bool> getaktet_aus_kosten(const std::optional<std::string>& kostentyp);

// A source of the connection's cost type; nothing when it cannot tell.
using Kostenquelle = std::function<std::optional<std::string>()>;

// Whether the connection is metered, from memory while the last question
// (started at `jetzt`, monotonic seconds; now when none) is younger than
// ten minutes. Otherwise: with `fragen`, asks it on this thread and answers
// the new value; without, starts one background probe (none while one
// runs) and answers the stored value at once. Never raises.
std::optional<bool> netz_getaktet(std::optional<double> jetzt = std::nullopt, const Kostenquelle& fragen = {});

// The cost type the system shell prints ("powershell" found on the search
// path), or nothing: no program, a time-out (the child is ended), an exit
// code other than 0 or an empty output.
std::optional<std::string> _frage_netzkosten(std::chrono::milliseconds frist = NETZ_FRIST);

// For tests: forget the answer; whether a background probe runs.
void _netz_merk_vergessen_for_tests();
bool _netz_frage_laeuft_for_tests();

}  // namespace quorvel::update_schonend
