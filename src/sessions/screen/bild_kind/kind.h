#pragma once

#include <string>
#include <string_view>
#include <vector>

// The branch mode "--bild-kind": one screen recording on behalf of a
// parent, driven over the loopback link named on the command line (port
// and one-time identifier). The child finishes its file also when the
// parent goes away.
namespace quorvel::bild_kind {

inline constexpr std::string_view FLAG = "--bild-kind";
// A replica capture core by name ("sim": a scripted screen on the real
// clock), for probes and tests; empty: the desktop's.
inline constexpr const char* DAZA_ENV = "QUORVEL_BILD_KIND_DAZA";
// "1": a frame at every slot, as a screen that always changes would load
// the encoder.
inline constexpr const char* LAST_ENV = "QUORVEL_BILD_KIND_LAST";
inline constexpr double STOP_FRIST_S = 40.0;
inline constexpr double PULS_S = 1.0;

// Exit codes: 0 done, 2 bad command line or no connection, 3 the start
// failed, 4 the ending hung (3 when the start had failed).
int main(const std::vector<std::string>& argumente);

}  // namespace quorvel::bild_kind
