#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/tcp.h"

// The server port of this login session, its fallbacks, and who listens.
// Two users signed in at once would otherwise want the same port; the port
// is the only thing of the server that is machine-wide.
namespace quorvel::whispercpp {

inline constexpr int SERVER_PORT_BASIS = 8178;
inline constexpr std::array<int, 3> PORT_AUSWEICHE_BLOECKE{1, 2, 3};

// The session id modulo 1000; 0 when it cannot be read. Never throws.
int sitzungs_id_offset() noexcept;

// The primary port: the variable (QUORVEL_WHISPER_PORT unless another
// server names its own) in a development run when it is a non-zero integer,
// else basis + the session offset. Never throws.
int sitzungs_port(int basis = SERVER_PORT_BASIS, const char* variable = "QUORVEL_WHISPER_PORT") noexcept;

// A bare TCP connect, no HTTP. A port outside 0..65535 raises.
bool port_erreichbar(const std::string& host, long port, double timeout = 0.5);

// The owner of the first listening entry for `port`, absent when nobody
// listens or the owner cannot be seen. Never throws.
std::optional<int> listener_pid(int port) noexcept;

// True when the child `kind_pid` holds `port`, or when that cannot be told;
// false without a child.
bool listener_ist_unserer(std::optional<int> kind_pid, int port);

// The first free candidate basis + b * 1000 + offset for b = 1, 2, 3 (built
// from the base, never from the current port); absent when all answer.
std::optional<int> sitzungs_ausweichport(const std::string& host, int basis = SERVER_PORT_BASIS);

// Test seams: the session id query and the TCP table; empty restores.
void set_sitzungs_quelle(std::function<platform::Result<std::uint32_t>()> quelle);
void set_tcp_tabelle(std::function<platform::Result<std::vector<platform::TcpEntry>>()> quelle);

}  // namespace quorvel::whispercpp
