#include "platform/linux/session_watch.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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

// A logind of the test's own that hands out delay inhibitors: the write end
// of a pipe, so the test sees the moment the program lets go of it.
struct InhibitLogind {
  std::mutex mutex;
  std::vector<int> lesen;  // one read end per inhibitor handed out
  std::vector<std::string> arten;

  DBusMessage* antworten(DBusMessage* m) {
    if (dbus_message_is_method_call(m, "org.freedesktop.login1.Manager", "GetSessionByPID")) {
      DBusMessage* a = dbus_message_new_method_return(m);
      dbus_message_append_args(a, DBUS_TYPE_OBJECT_PATH, &UNSERE, DBUS_TYPE_INVALID);
      return a;
    }
    if (!dbus_message_is_method_call(m, "org.freedesktop.login1.Manager", "Inhibit")) {
      return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "no");
    }
    const char *was = nullptr, *wer = nullptr, *warum = nullptr, *art = nullptr;
    dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &was, DBUS_TYPE_STRING, &wer, DBUS_TYPE_STRING, &warum,
                          DBUS_TYPE_STRING, &art, DBUS_TYPE_INVALID);
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) return dbus_message_new_error(m, DBUS_ERROR_FAILED, "pipe");
    DBusMessage* a = dbus_message_new_method_return(m);
    dbus_message_append_args(a, DBUS_TYPE_UNIX_FD, &rohr[1], DBUS_TYPE_INVALID);
    ::close(rohr[1]);  // the message holds its own copy
    std::lock_guard l(mutex);
    lesen.push_back(rohr[0]);
    arten.push_back(std::string(was ? was : "") + " " + (art ? art : ""));
    return a;
  }
  std::size_t zahl() {
    std::lock_guard l(mutex);
    return lesen.size();
  }
  // Whether every holder of inhibitor `i` has let go of it.
  bool frei(std::size_t i) {
    int fd;
    {
      std::lock_guard l(mutex);
      fd = lesen.at(i);
    }
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
  }
  ~InhibitLogind() {
    for (int fd : lesen) ::close(fd);
  }
};

template <class F>
bool bis(F f) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!f()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(SessionWatchTest, SleepAndShutdownWaitForTheHandlerUnderADelayInhibitor) {
  InhibitLogind daten;
  auto logind = TestService::start(bus->address(), "org.freedesktop.login1",
                                   [&](DBusMessage* m) { return daten.antworten(m); });
  ASSERT_TRUE(logind);
  struct Ende {
    std::uint32_t nachricht;
    std::uintptr_t wparam;
  };
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Ende> enden;
  bool weiter = false;
  Codes codes;
  auto watch = SessionWatch::start(bus->address(), "", std::ref(codes),
                                   [&](std::uint32_t nachricht, std::uintptr_t wparam, std::intptr_t lparam) {
                                     EXPECT_EQ(lparam, 0);
                                     std::unique_lock l(mutex);
                                     enden.push_back({nachricht, wparam});
                                     cv.notify_all();
                                     cv.wait_for(l, std::chrono::seconds(30), [&] { return weiter; });
                                     weiter = false;
                                   });
  ASSERT_TRUE(watch);
  ASSERT_EQ(daten.zahl(), 1U);
  EXPECT_EQ(daten.arten.front(), "sleep:shutdown delay");
  const auto warte_ende = [&](std::size_t n) {
    std::unique_lock l(mutex);
    return cv.wait_for(l, std::chrono::seconds(30), [&] { return enden.size() >= n; });
  };
  const auto lass_weiter = [&] {
    std::lock_guard l(mutex);
    weiter = true;
    cv.notify_all();
  };
  const char* MANAGER_PFAD = "/org/freedesktop/login1";
  const char* MANAGER = "org.freedesktop.login1.Manager";

  logind->emit(mit_bool(signal(MANAGER_PFAD, MANAGER, "PrepareForSleep"), true));
  ASSERT_TRUE(warte_ende(1));
  EXPECT_EQ(enden[0].nachricht, WM_POWERBROADCAST);
  EXPECT_EQ(enden[0].wparam, PBT_APMSUSPEND);
  // The sleep waits while the handler runs...
  EXPECT_FALSE(daten.frei(0));
  lass_weiter();
  // ...and goes on once it returned.
  EXPECT_TRUE(bis([&] { return daten.frei(0); }));

  // Awake again: a new inhibitor for the next time.
  logind->emit(mit_bool(signal(MANAGER_PFAD, MANAGER, "PrepareForSleep"), false));
  ASSERT_TRUE(warte_ende(2));
  EXPECT_EQ(enden[1].wparam, PBT_APMRESUMEAUTOMATIC);
  lass_weiter();
  ASSERT_TRUE(bis([&] { return daten.zahl() == 2; }));

  logind->emit(mit_bool(signal(MANAGER_PFAD, MANAGER, "PrepareForShutdown"), true));
  ASSERT_TRUE(warte_ende(3));
  EXPECT_EQ(enden[2].nachricht, WM_ENDSESSION);
  EXPECT_EQ(enden[2].wparam, 1U);
  EXPECT_FALSE(daten.frei(1));
  lass_weiter();
  EXPECT_TRUE(bis([&] { return daten.frei(1); }));

  // A shutdown called off withdraws the end and takes the inhibitor again.
  logind->emit(mit_bool(signal(MANAGER_PFAD, MANAGER, "PrepareForShutdown"), false));
  ASSERT_TRUE(warte_ende(4));
  EXPECT_EQ(enden[3].nachricht, WM_ENDSESSION);
  EXPECT_EQ(enden[3].wparam, 0U);
  lass_weiter();
  ASSERT_TRUE(bis([&] { return daten.zahl() == 3; }));
  EXPECT_EQ(codes.warte(2), (std::vector<std::uint32_t>{WTS_SESSION_LOCK, WTS_SESSION_UNLOCK}));
  watch.reset();
  EXPECT_TRUE(bis([&] { return daten.frei(2); })) << "ending the watch lets go of its inhibitor";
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
