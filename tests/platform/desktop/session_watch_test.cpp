#include "platform/linux/session_watch.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/session.h"
#include "scoped_env.h"
#include "test_bus.h"

namespace quorvel::platform::linux_desktop {
namespace {

using testing::TestBus;
using testing::TestService;

constexpr const char* UNSERE = "/org/freedesktop/login1/session/_31";
constexpr const char* ANDERE = "/org/freedesktop/login1/session/_32";

// The codes a watch reported, waited for as events.
struct Codes {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::uint32_t> codes;
  void operator()(std::uint32_t c) {
    std::lock_guard l(mutex);
    codes.push_back(c);
    cv.notify_all();
  }
  std::vector<std::uint32_t> warte(std::size_t n) {
    std::unique_lock l(mutex);
    cv.wait_for(l, std::chrono::seconds(30), [&] { return codes.size() >= n; });
    return codes;
  }
};

DBusMessage* signal(const char* pfad, const char* schnittstelle, const char* name) {
  return dbus_message_new_signal(pfad, schnittstelle, name);
}

DBusMessage* mit_bool(DBusMessage* m, bool wert) {
  dbus_bool_t b = wert ? TRUE : FALSE;
  dbus_message_append_args(m, DBUS_TYPE_BOOLEAN, &b, DBUS_TYPE_INVALID);
  return m;
}

DBusMessage* entfernt(const char* pfad) {
  DBusMessage* m = signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "SessionRemoved");
  const char* id = "x";
  dbus_message_append_args(m, DBUS_TYPE_STRING, &id, DBUS_TYPE_OBJECT_PATH, &pfad, DBUS_TYPE_INVALID);
  return m;
}

class SessionWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string warum;
    bus = TestBus::start(warum);
    QUORVEL_SKIP_WITHOUT_TEST_BUS(bus, warum);
  }
  testing::ScopedEnv ohne_id{"XDG_SESSION_ID", std::nullopt};
  std::unique_ptr<TestBus> bus;
};

TEST_F(SessionWatchTest, LogindsSignalsForThisSessionBecomeSessionChanges) {
  auto logind = TestService::start(bus->address(), "org.freedesktop.login1", [](DBusMessage* m) {
    if (!dbus_message_is_method_call(m, "org.freedesktop.login1.Manager", "GetSessionByPID")) {
      return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "no");
    }
    DBusMessage* a = dbus_message_new_method_return(m);
    dbus_message_append_args(a, DBUS_TYPE_OBJECT_PATH, &UNSERE, DBUS_TYPE_INVALID);
    return a;
  });
  ASSERT_TRUE(logind);
  Codes codes;
  auto watch = SessionWatch::start(bus->address(), "", std::ref(codes));
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->source(), std::string("logind ") + UNSERE);

  // Another session's lock and end are not ours; the last signal marks the end.
  logind->emit(signal(ANDERE, "org.freedesktop.login1.Session", "Lock"));
  logind->emit(signal(UNSERE, "org.freedesktop.login1.Session", "Lock"));
  logind->emit(signal(UNSERE, "org.freedesktop.login1.Session", "Unlock"));
  logind->emit(mit_bool(signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep"), true));
  logind->emit(mit_bool(signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep"), false));
  logind->emit(entfernt(ANDERE));
  logind->emit(entfernt(UNSERE));
  EXPECT_EQ(codes.warte(5), (std::vector<std::uint32_t>{WTS_SESSION_LOCK, WTS_SESSION_UNLOCK, WTS_SESSION_LOCK,
                                                         WTS_SESSION_UNLOCK, WTS_SESSION_LOGOFF}));
}

TEST_F(SessionWatchTest, WithoutLogindTheScreensaverTells) {
  auto schoner = TestService::start(bus->address(), "org.freedesktop.ScreenSaver",
                                    [](DBusMessage*) -> DBusMessage* { return nullptr; });
  ASSERT_TRUE(schoner);
  Codes codes;
  auto watch = SessionWatch::start(bus->address(), bus->address(), std::ref(codes));
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->source(), "screensaver");
  schoner->emit(mit_bool(signal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged"), true));
  schoner->emit(mit_bool(signal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged"), false));
  EXPECT_EQ(codes.warte(2), (std::vector<std::uint32_t>{WTS_SESSION_LOCK, WTS_SESSION_UNLOCK}));
  // The bus going away ends the watch's thread; ending the watch never waits.
  bus->kill();
  watch.reset();
}

TEST_F(SessionWatchTest, NoBusNoWatch) {
  Codes codes;
  EXPECT_FALSE(SessionWatch::start("", "", std::ref(codes)));
  EXPECT_FALSE(SessionWatch::start("unix:path=/nonexistent/bus", "unix:path=/nonexistent/bus", std::ref(codes)));
}

}  // namespace
}  // namespace quorvel::platform::linux_desktop
