#include "platform/execution_state.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/linux/idle_inhibitor.h"
#include "platform/linux/dbus.h"

namespace quorvel::platform {
namespace {

std::mutex bus_mutex;
std::string bus_adresse;  // empty: the machine's system bus

std::string bus() {
  std::lock_guard l(bus_mutex);
  return bus_adresse.empty() ? dbus::system_address() : bus_adresse;
}

// One thread's request; its inhibitor goes when the thread ends.
struct Faden {
  std::uint32_t stand = ES_CONTINUOUS;
  int fd = -1;
  ~Faden() {
    if (fd >= 0) ::close(fd);
  }
};
thread_local Faden faden;

std::atomic<bool> ohne_logind_gemeldet{false};

}  // namespace

std::uint32_t set_thread_execution_state(std::uint32_t flags) noexcept {
  try {
    const std::uint32_t vorher = faden.stand;
    if ((flags & ES_CONTINUOUS) == 0) return vorher;  // a one-off nudge: nothing to hold
    if ((flags & ES_SYSTEM_REQUIRED) != 0 && faden.fd < 0) {
      std::string warum;
      const int fd = linux_desktop::idle_inhibitor(bus(), "Quorvel", "Sitzung wird aufgenommen", &warum);
      if (fd < 0) {
        if (!ohne_logind_gemeldet.exchange(true))
          std::fprintf(stderr, "[wach] kein logind: der Rechner darf weiter schlafen (%s)\n", warum.c_str());
        return 0;
      }
      faden.fd = fd;
    } else if ((flags & ES_SYSTEM_REQUIRED) == 0 && faden.fd >= 0) {
      ::close(faden.fd);
      faden.fd = -1;
    }
    faden.stand = flags;
    return vorher;
  } catch (...) {
    return 0;
  }
}

void set_execution_state_bus(std::string address) {
  std::lock_guard l(bus_mutex);
  bus_adresse = std::move(address);
}

}  // namespace quorvel::platform
