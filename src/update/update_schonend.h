#pragma once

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

// The machine's power state now; never raises.
Stromlage stromlage() noexcept;

}  // namespace quorvel::update_schonend
