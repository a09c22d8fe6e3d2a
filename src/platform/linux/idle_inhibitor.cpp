#include "platform/linux/idle_inhibitor.h"

#include <dbus/dbus.h>

#include "platform/linux/dbus.h"

namespace quorvel::platform::linux_desktop {

int idle_inhibitor(const std::string& system_bus, const char* wer, const char* warum, std::string* why) noexcept {
  try {
    auto c = dbus::Connection::open(system_bus, why);
    if (!c) return -1;
    dbus::Message ruf =
        dbus::method_call("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit");
    const char* was = "idle:sleep";
    const char* art = "block";
    if (!ruf || !dbus_message_append_args(ruf.get(), DBUS_TYPE_STRING, &was, DBUS_TYPE_STRING, &wer, DBUS_TYPE_STRING,
                                          &warum, DBUS_TYPE_STRING, &art, DBUS_TYPE_INVALID)) {
      if (why) *why = "out of memory";
      return -1;
    }
    dbus::Message a = c->call(ruf, 2000, why);
    if (!a) return -1;
    DBusError fehler;
    dbus_error_init(&fehler);
    int fd = -1;
    if (!dbus_message_get_args(a.get(), &fehler, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID)) {
      if (why) *why = fehler.message ? fehler.message : "no descriptor";
      fd = -1;
    }
    dbus_error_free(&fehler);
    return fd;
  } catch (...) {
    if (why) *why = "failed";
    return -1;
  }
}

}  // namespace quorvel::platform::linux_desktop
