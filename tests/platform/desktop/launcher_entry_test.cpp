#include "platform/linux/launcher_entry.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/linux/dbus.h"
#include "platform/taskbar.h"
#include "test_bus.h"

namespace quorvel::platform::linux_desktop {
namespace {

using testing::TestBus;

struct Stand {
  std::string uri;
  double progress = -1;
  bool visible = false;
  bool urgent = false;
  bool operator==(const Stand&) const = default;
};

// A dock of the tests' own: it reads every launcher entry update.
struct Dock {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Stand> gesehen;
  std::shared_ptr<dbus::Connection> c;

  bool lauschen(const std::string& adresse) {
    c = dbus::Connection::open(adresse);
    return c && c->listen({"type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"},
                          [this](DBusMessage* m) { lesen(m); });
  }
  void lesen(DBusMessage* m) {
    // The bus's own word to this connection (NameAcquired) comes too.
    if (!dbus_message_is_signal(m, "com.canonical.Unity.LauncherEntry", "Update")) return;
    Stand s;
    DBusMessageIter it, dict;
    dbus_message_iter_init(m, &it);
    const char* uri = nullptr;
    dbus_message_iter_get_basic(&it, &uri);
    s.uri = uri;
    dbus_message_iter_next(&it);
    dbus_message_iter_recurse(&it, &dict);
    while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
      DBusMessageIter eintrag, wert;
      dbus_message_iter_recurse(&dict, &eintrag);
      const char* name = nullptr;
      dbus_message_iter_get_basic(&eintrag, &name);
      dbus_message_iter_next(&eintrag);
      dbus_message_iter_recurse(&eintrag, &wert);
      const std::string n = name;
      if (n == "progress") {
        dbus_message_iter_get_basic(&wert, &s.progress);
      } else {
        dbus_bool_t b = FALSE;
        dbus_message_iter_get_basic(&wert, &b);
        (n == "urgent" ? s.urgent : s.visible) = b != FALSE;
      }
      dbus_message_iter_next(&dict);
    }
    std::lock_guard l(mutex);
    gesehen.push_back(s);
    cv.notify_all();
  }
  std::vector<Stand> warte(std::size_t n) {
    std::unique_lock l(mutex);
    cv.wait_for(l, std::chrono::seconds(30), [&] { return gesehen.size() >= n; });
    return gesehen;
  }
};

TEST(LauncherEntryTest, TheDockSeesTheShareAndTheStateUnderTheProgramsEntry) {
  std::string warum;
  auto bus = TestBus::start(warum);
  QUORVEL_SKIP_WITHOUT_TEST_BUS(bus, warum);
  Dock dock;
  ASSERT_TRUE(dock.lauschen(bus->address()));
  auto eintrag = LauncherEntry::open(bus->address(), "quorvel");
  ASSERT_TRUE(eintrag);
  const std::string uri = "application://quorvel.desktop";
  EXPECT_EQ(eintrag->app_uri(), uri);
  EXPECT_TRUE(eintrag->set_state(TBPF_NORMAL));
  EXPECT_TRUE(eintrag->set_value(42, 100));
  EXPECT_TRUE(eintrag->set_value(250, 100));
  EXPECT_TRUE(eintrag->set_state(TBPF_ERROR));
  EXPECT_TRUE(eintrag->set_state(TBPF_INDETERMINATE));
  EXPECT_TRUE(eintrag->set_value(1, 0));
  EXPECT_TRUE(eintrag->set_state(TBPF_NOPROGRESS));
  EXPECT_EQ(dock.warte(7), (std::vector<Stand>{{uri, 0.0, true, false},
                                               {uri, 0.42, true, false},
                                               {uri, 1.0, true, false},
                                               {uri, 1.0, true, true},
                                               {uri, 0.0, true, false},
                                               {uri, 0.0, true, false},
                                               {uri, 0.0, false, false}}));
  bus->kill();
  // A gone bus is a failed call as soon as the connection notices it, and
  // never a wait.
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool geht = true;
  while (geht && std::chrono::steady_clock::now() < ende) geht = eintrag->set_state(TBPF_NORMAL);
  EXPECT_FALSE(geht);
  EXPECT_FALSE(LauncherEntry::open("", "quorvel"));
}

}  // namespace
}  // namespace quorvel::platform::linux_desktop
