#include "platform/linux/session_watch.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/linux/dbus.h"
#include "platform/session.h"

namespace quorvel::platform::linux_desktop {
namespace {

constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* MANAGER_PFAD = "/org/freedesktop/login1";
constexpr const char* MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* SITZUNG = "org.freedesktop.login1.Session";
constexpr int FRAGE_MS = 2000;

// The one line when the watched bus goes away: no later change arrives.
void verloren() {
  std::fprintf(stderr, "[sitzung] der Bus ist weg: keine Sitzungswechsel mehr\n");
}

// This process's session object: by our pid, else by the session id the
// login left in the environment.
std::string sitzungs_pfad(dbus::Connection& c) {
  dbus::Message ruf = dbus::method_call(LOGIND, MANAGER_PFAD, MANAGER, "GetSessionByPID");
  const dbus_uint32_t pid = static_cast<dbus_uint32_t>(::getpid());
  if (ruf && dbus_message_append_args(ruf.get(), DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID)) {
    if (dbus::Message a = c.call(ruf, FRAGE_MS)) {
      const auto w = dbus::arguments(a.get());
      if (!w.empty() && w[0].kind == dbus::Value::Kind::String) return w[0].s;
    }
  }
  const char* id = std::getenv("XDG_SESSION_ID");
  if (id == nullptr || *id == '\0') return {};
  dbus::Message nach_id = dbus::method_call(LOGIND, MANAGER_PFAD, MANAGER, "GetSession");
  if (!nach_id || !dbus_message_append_args(nach_id.get(), DBUS_TYPE_STRING, &id, DBUS_TYPE_INVALID)) return {};
  dbus::Message a = c.call(nach_id, FRAGE_MS);
  const auto w = dbus::arguments(a.get());
  return (!w.empty() && w[0].kind == dbus::Value::Kind::String) ? w[0].s : std::string();
}

}  // namespace

// logind's delay inhibitor for sleep and shutdown: while its descriptor is
// open, both wait (up to logind's own bound) for the program to be ready.
// Taken at the start and again after every wake-up or withdrawn shutdown,
// closed once the handler has run.
struct SessionWatch::Sperre {
  std::mutex mutex;
  int fd = -1;

  void nehmen(dbus::Connection& c) {
    std::lock_guard l(mutex);
    if (fd >= 0) return;
    dbus::Message ruf = dbus::method_call(LOGIND, MANAGER_PFAD, MANAGER, "Inhibit");
    const char* was = "sleep:shutdown";
    const char* wer = "Quorvel";
    const char* warum = "Laufende Aufnahme sichern";
    const char* art = "delay";
    if (!ruf || !dbus_message_append_args(ruf.get(), DBUS_TYPE_STRING, &was, DBUS_TYPE_STRING, &wer, DBUS_TYPE_STRING,
                                          &warum, DBUS_TYPE_STRING, &art, DBUS_TYPE_INVALID)) {
      return;
    }
    dbus::Message a = c.call(ruf, FRAGE_MS);
    if (!a) return;
    DBusError fehler;
    dbus_error_init(&fehler);
    int neu = -1;
    if (dbus_message_get_args(a.get(), &fehler, DBUS_TYPE_UNIX_FD, &neu, DBUS_TYPE_INVALID)) fd = neu;
    dbus_error_free(&fehler);
  }
  void freigeben() {
    std::lock_guard l(mutex);
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~Sperre() { freigeben(); }
};

std::unique_ptr<SessionWatch> SessionWatch::start(const std::string& system_bus, const std::string& session_bus,
                                                  OnChange on_change, OnEnd on_end) {
  std::unique_ptr<SessionWatch> w(new SessionWatch());
  if (auto c = dbus::Connection::open(system_bus)) {
    const std::string pfad = sitzungs_pfad(*c);
    if (!pfad.empty()) {
      const std::string absender = std::string("type='signal',sender='") + LOGIND + "',";
      const std::vector<std::string> regeln = {
          absender + "interface='" + SITZUNG + "',path='" + pfad + "'",
          absender + "interface='" + MANAGER + "',member='PrepareForSleep'",
          absender + "interface='" + MANAGER + "',member='PrepareForShutdown'",
          absender + "interface='" + MANAGER + "',member='SessionRemoved'",
      };
      auto sperre = std::make_shared<Sperre>();
      // The listener's own thread asks logind again; the connection lives
      // as long as its listener.
      dbus::Connection* leitung = c.get();
      auto ende = [on_end, sperre, leitung](std::uint32_t nachricht, std::uintptr_t w, bool vorbei) {
        if (!on_end) return;
        on_end(nachricht, w, 0);
        if (vorbei) {
          sperre->freigeben();
        } else {
          sperre->nehmen(*leitung);
        }
      };
      auto melde = [on_change, ende, pfad](DBusMessage* m) {
        if (dbus_message_is_signal(m, SITZUNG, "Lock")) {
          on_change(WTS_SESSION_LOCK);
        } else if (dbus_message_is_signal(m, SITZUNG, "Unlock")) {
          on_change(WTS_SESSION_UNLOCK);
        } else if (dbus_message_is_signal(m, MANAGER, "PrepareForSleep")) {
          // Going to sleep leaves the desktop as a lock does; waking up
          // brings the user back.
          const auto w = dbus::arguments(m);
          if (!w.empty() && w[0].kind == dbus::Value::Kind::Bool) {
            on_change(w[0].b ? WTS_SESSION_LOCK : WTS_SESSION_UNLOCK);
            ende(WM_POWERBROADCAST, w[0].b ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, w[0].b);
          }
        } else if (dbus_message_is_signal(m, MANAGER, "PrepareForShutdown")) {
          // The machine goes down: the session ends. False: it does not
          // after all.
          const auto w = dbus::arguments(m);
          if (!w.empty() && w[0].kind == dbus::Value::Kind::Bool) ende(WM_ENDSESSION, w[0].b ? 1 : 0, w[0].b);
        } else if (dbus_message_is_signal(m, MANAGER, "SessionRemoved")) {
          const auto w = dbus::arguments(m);
          if (w.size() >= 2 && w[1].kind == dbus::Value::Kind::String && w[1].s == pfad) {
            on_change(WTS_SESSION_LOGOFF);
          }
        }
      };
      if (on_end) sperre->nehmen(*c);
      if (c->listen(regeln, melde, verloren)) {
        w->sperre_ = std::move(sperre);
        w->c_ = std::move(c);
        w->source_ = "logind " + pfad;
        return w;
      }
    }
  }
  if (auto c = dbus::Connection::open(session_bus)) {
    const std::vector<std::string> regeln = {
        "type='signal',interface='org.freedesktop.ScreenSaver',member='ActiveChanged'",
        "type='signal',interface='org.gnome.ScreenSaver',member='ActiveChanged'",
    };
    auto melde = [on_change](DBusMessage* m) {
      if (!dbus_message_has_member(m, "ActiveChanged")) return;
      const auto w = dbus::arguments(m);
      if (w.empty() || w[0].kind != dbus::Value::Kind::Bool) return;
      on_change(w[0].b ? WTS_SESSION_LOCK : WTS_SESSION_UNLOCK);
    };
    if (c->listen(regeln, melde, verloren)) {
      w->c_ = std::move(c);
      w->source_ = "screensaver";
      return w;
    }
  }
  return nullptr;
}

SessionWatch::~SessionWatch() = default;

}  // namespace quorvel::platform::linux_desktop
