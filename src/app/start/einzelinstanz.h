#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/start/lokales_netz.h"

// One interactive instance per logon session: a TCP port on 127.0.0.1 that
// the first start binds and keeps. A later start hands its request over that
// port (bring the window up, or files to convert) and ends. Requests are
// obeyed only from a start that proves it belongs to the same user, and a
// holder of the port that cannot prove it is never taken for our instance
// and hears nothing of the request. The same port carries the external
// trigger's lines of local tools, which prove themselves by the token of
// this start instead.
namespace quorvel::start {

inline constexpr int SINGLE_PORT_BASIS = 49517;
inline constexpr std::array<int, 8> PORT_AUSWEICHE{137, 271, 409, 547, 683, 821, 967, 1103};
inline constexpr const char* PORT_UMGEBUNG = "QUORVEL_SINGLE_PORT";

// `basis` plus the session id modulo 1000; `basis` when the id is unknown.
int sitzungs_port(int basis) noexcept;

// True when this process is the only instance (or the guard gave up); false
// after handing over to the running one.
bool ensure_single_instance(int port = 0);

struct Zuhoerer {
  std::function<void()> on_activate;
  // Without it the external trigger is off.
  std::function<void(const std::string&)> on_extern;
  std::function<bool()> extern_aktiv;
  std::optional<std::filesystem::path> appdata;
};
// Starts the listener thread that obeys the proven requests, also those that
// came in since the port was bound; returns at once.
void start_single_instance_listener(Zuhoerer zuhoerer);

// Closes the port and ends the listener's threads, waiting for a connection
// in hand: after it nothing more reaches the callbacks, so the objects they
// call may go. The end of the program calls it before the controller goes.
void stop_single_instance_listener();

// Whether the hand-over reached the running instance.
bool anstups_geglueckt() noexcept;
// The bound port of this instance; 0 without one.
int gebundener_port() noexcept;

// Test seam: how a port is bound, so that the system's refusal of a port can
// be staged; empty restores the real binding.
using Binder = std::function<std::error_code(int port, netz::Socket&)>;
void binder_setzen(Binder binder);

// Test seam: closes this process's guard and forgets its state.
void einzelinstanz_zuruecksetzen();

}  // namespace quorvel::start
