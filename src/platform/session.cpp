#include "platform/session.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/linux/dbus.h"
#include "platform/linux/session_watch.h"
#include "platform/run_kind.h"

namespace quorvel::platform {
namespace {

struct Stand {
  std::mutex mutex;
  std::vector<std::uintptr_t> windows;
  SessionMessageDelivery deliver;
  std::unique_ptr<linux_desktop::SessionWatch> watch;
  bool watch_tried = false;
};

Stand& stand() {
  static auto* s = new Stand;
  return *s;
}

}  // namespace

Result<std::uint32_t> current_session_id() {
  return Result<std::uint32_t>::success(static_cast<std::uint32_t>(::getuid()));
}

Result<bool> WTSRegisterSessionNotification(std::uintptr_t hwnd, std::uint32_t) {
  if (hwnd == 0) return Result<bool>::failure(ERROR_INVALID_WINDOW_HANDLE, "no window");
  bool beobachten = false;
  {
    std::lock_guard lock(stand().mutex);
    stand().windows.push_back(hwnd);
    beobachten = !stand().watch_tried && !measurement_run();
    stand().watch_tried = stand().watch_tried || beobachten;
  }
  if (beobachten) {
    // Started outside the lock: its first questions to the buses may take a
    // moment, and a change it reports takes the lock.
    auto watch = linux_desktop::SessionWatch::start(dbus::system_address(), dbus::session_address(),
                                                    deliver_session_change, deliver_session_end);
    if (!watch) std::fprintf(stderr, "[sitzung] weder logind noch Bildschirmschoner: keine Sitzungswechsel\n");
    std::lock_guard lock(stand().mutex);
    stand().watch = std::move(watch);
  }
  return Result<bool>::success(true);
}

std::vector<std::uintptr_t> registered_session_windows() {
  std::lock_guard lock(stand().mutex);
  return stand().windows;
}

void set_session_message_delivery(SessionMessageDelivery deliver) {
  std::lock_guard lock(stand().mutex);
  stand().deliver = std::move(deliver);
}

namespace {

void an_alle(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam, bool wait) {
  SessionMessageDelivery deliver;
  std::vector<std::uintptr_t> windows;
  {
    std::lock_guard lock(stand().mutex);
    deliver = stand().deliver;
    windows = stand().windows;
  }
  if (!deliver) return;
  for (const auto hwnd : windows) deliver(MSG{hwnd, message, wparam, lparam}, wait);
}

}  // namespace

void deliver_session_change(std::uint32_t wts_code) {
  an_alle(WM_WTSSESSION_CHANGE, wts_code, static_cast<std::intptr_t>(current_session_id().value), false);
}

void deliver_session_end(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  an_alle(message, wparam, lparam, true);
}

}  // namespace quorvel::platform
