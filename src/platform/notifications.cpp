#include "platform/notifications.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/linux/dbus.h"
#include "platform/linux/notices.h"
#include "platform/run_kind.h"

namespace quorvel::platform {
namespace {

struct Stand {
  std::mutex mutex;
  ProgramIdentity identity;
  std::vector<Notice> aufgezeichnet;
  std::string adresse;
  std::shared_ptr<linux_desktop::NoticeClient> client;
  bool gemeldet = false;  // the one line about a missing server
};

Stand& stand() {
  static auto* s = new Stand;
  return *s;
}

// The client for the session bus as it is now; a new address (a new
// session) gets a new client.
std::shared_ptr<linux_desktop::NoticeClient> client() {
  Stand& s = stand();
  const std::string adresse = dbus::session_address();
  std::lock_guard l(s.mutex);
  if (adresse.empty()) return nullptr;
  if (!s.client || s.adresse != adresse) {
    s.client = std::make_shared<linux_desktop::NoticeClient>(adresse);
    s.adresse = adresse;
  }
  return s.client;
}

}  // namespace

void set_program_identity(ProgramIdentity identity) {
  std::lock_guard l(stand().mutex);
  stand().identity = std::move(identity);
}

ProgramIdentity program_identity() {
  std::lock_guard l(stand().mutex);
  return stand().identity;
}

void show_desktop_notice(const Notice& notice, std::function<void()> not_shown) {
  if (measurement_run()) {
    {
      std::lock_guard l(stand().mutex);
      stand().aufgezeichnet.push_back(notice);
    }
    if (not_shown) not_shown();
    return;
  }
  auto c = client();
  // Holds no reference to the client: its own thread runs this.
  auto nicht_gezeigt = [not_shown = std::move(not_shown)](const std::string& warum) {
    Stand& s = stand();
    {
      std::lock_guard l(s.mutex);
      if (!s.gemeldet) {
        s.gemeldet = true;
        std::fprintf(stderr, "[hinweis] kein Benachrichtigungsdienst (%s): Hinweise kommen vom Symbol\n",
                     warum.c_str());
      }
    }
    if (not_shown) not_shown();
  };
  if (!c) return nicht_gezeigt("no session bus");
  c->show_async(notice, program_identity(), [nicht_gezeigt](std::optional<unsigned> id, const std::string& warum) {
    if (!id) nicht_gezeigt(warum);
  });
}

std::optional<bool> desktop_notices_inhibited() {
  if (measurement_run()) return std::nullopt;
  auto c = client();
  return c ? c->inhibited() : std::nullopt;
}

std::vector<Notice> sim_desktop_notices() {
  std::lock_guard l(stand().mutex);
  return stand().aufgezeichnet;
}

void sim_desktop_notices_clear() {
  std::lock_guard l(stand().mutex);
  stand().aufgezeichnet.clear();
}

}  // namespace quorvel::platform
