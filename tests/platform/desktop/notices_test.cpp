#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/dbus.h"
#include "platform/linux/notices.h"
#include "test_bus.h"

namespace quorvel::platform::linux_desktop {
namespace {

using testing::TestBus;
using testing::TestService;

// What the tests' notification server was handed.
struct Gesehen {
  std::string app, icon, summary, body, desktop_entry;
  int timeout = 0;
};

// A notification server of the tests' own: it names `faehig` as its
// capabilities, says `gehemmt` for "Inhibited", answers Notify with id 7
// and records it; `stumm` leaves every call unanswered.
struct Server {
  std::vector<std::string> faehig = {"body"};
  bool gehemmt = false;
  bool stumm = false;
  std::mutex mutex;
  std::vector<Gesehen> gesehen;

  DBusMessage* antwort(DBusMessage* ruf) {
    if (stumm) return nullptr;
    if (dbus_message_is_method_call(ruf, "org.freedesktop.Notifications", "GetCapabilities")) {
      DBusMessage* a = dbus_message_new_method_return(ruf);
      DBusMessageIter it, feld;
      dbus_message_iter_init_append(a, &it);
      dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &feld);
      for (const auto& f : faehig) {
        const char* t = f.c_str();
        dbus_message_iter_append_basic(&feld, DBUS_TYPE_STRING, &t);
      }
      dbus_message_iter_close_container(&it, &feld);
      return a;
    }
    if (dbus_message_is_method_call(ruf, "org.freedesktop.Notifications", "Notify")) {
      Gesehen g;
      DBusMessageIter it;
      dbus_message_iter_init(ruf, &it);
      auto text = [&] {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&it, &s);
        dbus_message_iter_next(&it);
        return std::string(s ? s : "");
      };
      g.app = text();
      dbus_message_iter_next(&it);  // replaces_id
      g.icon = text();
      g.summary = text();
      g.body = text();
      dbus_message_iter_next(&it);  // actions
      DBusMessageIter hinweise;
      dbus_message_iter_recurse(&it, &hinweise);
      while (dbus_message_iter_get_arg_type(&hinweise) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter eintrag, wert;
        dbus_message_iter_recurse(&hinweise, &eintrag);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&eintrag, &key);
        dbus_message_iter_next(&eintrag);
        dbus_message_iter_recurse(&eintrag, &wert);
        if (std::string(key) == "desktop-entry" && dbus_message_iter_get_arg_type(&wert) == DBUS_TYPE_STRING) {
          const char* s = nullptr;
          dbus_message_iter_get_basic(&wert, &s);
          g.desktop_entry = s;
        }
        dbus_message_iter_next(&hinweise);
      }
      dbus_message_iter_next(&it);
      dbus_int32_t dauer = 0;
      dbus_message_iter_get_basic(&it, &dauer);
      g.timeout = dauer;
      {
        std::lock_guard l(mutex);
        gesehen.push_back(g);
      }
      DBusMessage* a = dbus_message_new_method_return(ruf);
      dbus_uint32_t id = 7;
      dbus_message_append_args(a, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
      return a;
    }
    if (dbus_message_is_method_call(ruf, DBUS_INTERFACE_PROPERTIES, "Get")) {
      DBusMessage* a = dbus_message_new_method_return(ruf);
      DBusMessageIter it, variante;
      dbus_bool_t b = gehemmt ? TRUE : FALSE;
      dbus_message_iter_init_append(a, &it);
      dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "b", &variante);
      dbus_message_iter_append_basic(&variante, DBUS_TYPE_BOOLEAN, &b);
      dbus_message_iter_close_container(&it, &variante);
      return a;
    }
    return dbus_message_new_error(ruf, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  }
};

class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string warum;
    bus = TestBus::start(warum);
    QUORVEL_SKIP_WITHOUT_TEST_BUS(bus, warum);
  }

  std::unique_ptr<TestService> dienst(Server& s) {
    return TestService::start(bus->address(), "org.freedesktop.Notifications",
                              [&s](DBusMessage* m) { return s.antwort(m); });
  }

  const ProgramIdentity ich{"Quorvel", "quorvel", "quorvel"};
  std::unique_ptr<TestBus> bus;
};

TEST_F(NoticeTest, TheServerGetsTheProgramsNameIconEntryAndTheTextAsItsCapabilitiesAllow) {
  struct Fall {
    std::vector<std::string> faehig;
    std::string summary, body;
  };
  const Notice hinweis{"Titel <b>", "Text & <i>mehr</i>", 4000};
  const Fall faelle[] = {
      {{"body"}, "Titel <b>", "Text & <i>mehr</i>"},
      // A server that reads markup would take the text's own tags.
      {{"body", "body-markup"}, "Titel <b>", "Text &amp; &lt;i&gt;mehr&lt;/i&gt;"},
      // One without bodies shows the summary alone: the text goes there.
      {{}, "Titel <b>: Text & <i>mehr</i>", ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.summary + "|" + f.body);
    Server s;
    s.faehig = f.faehig;
    auto d = dienst(s);
    ASSERT_TRUE(d);
    NoticeClient client(bus->address());
    EXPECT_EQ(client.show(hinweis, ich), 7u);
    std::lock_guard l(s.mutex);
    ASSERT_EQ(s.gesehen.size(), 1u);
    EXPECT_EQ(s.gesehen[0].app, "Quorvel");
    EXPECT_EQ(s.gesehen[0].icon, "quorvel");
    EXPECT_EQ(s.gesehen[0].desktop_entry, "quorvel");
    EXPECT_EQ(s.gesehen[0].summary, f.summary);
    EXPECT_EQ(s.gesehen[0].body, f.body);
    EXPECT_EQ(s.gesehen[0].timeout, 4000);
  }
}

TEST_F(NoticeTest, WithoutAServerOrWithOneThatNeverAnswersNothingIsShownAndTheWaitIsBounded) {
  NoticeClient ohne(bus->address());
  EXPECT_FALSE(ohne.show({"T", "B"}, ich));
  EXPECT_FALSE(ohne.inhibited());

  Server s;
  s.stumm = true;
  auto d = dienst(s);
  ASSERT_TRUE(d);
  NoticeClient client(bus->address());
  EXPECT_FALSE(client.show({"T", "B"}, ich));
  EXPECT_NE(client.last_failure().find("NoReply"), std::string::npos) << client.last_failure();
  // Having waited once, the client does not ask whether notices are held
  // back: that question comes from the interface thread.
  EXPECT_FALSE(client.inhibited());
  EXPECT_EQ(d->calls().size(), 1u);
  // A server that answers again gets the later notices.
  s.stumm = false;
  EXPECT_TRUE(client.show({"T", "B"}, ich));
  EXPECT_EQ(client.inhibited(), std::optional<bool>(false));
}

// A server that takes its time holds up nobody: the notices queue behind
// it on the client's own thread and each one arrives.
TEST_F(NoticeTest, ASlowServerHoldsUpNoCallerAndLosesNoNotice) {
  Server s;
  std::mutex tor_mutex;
  std::condition_variable tor_cv;
  bool offen = false;
  auto d = TestService::start(bus->address(), "org.freedesktop.Notifications", [&](DBusMessage* m) {
    std::unique_lock l(tor_mutex);
    tor_cv.wait(l, [&] { return offen; });
    return s.antwort(m);
  });
  ASSERT_TRUE(d);
  NoticeClient client(bus->address());
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::optional<unsigned>> ids;
  for (const char* titel : {"eins", "zwei", "drei"}) {
    // Returns while the server still holds the first call.
    client.show_async({titel, "B"}, ich, [&](std::optional<unsigned> id, const std::string&) {
      std::lock_guard l(mutex);
      ids.push_back(id);
      cv.notify_all();
    });
  }
  {
    std::lock_guard l(mutex);
    EXPECT_TRUE(ids.empty());
  }
  {
    std::lock_guard l(tor_mutex);
    offen = true;
  }
  tor_cv.notify_all();
  std::unique_lock l(mutex);
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return ids.size() == 3; }));
  EXPECT_EQ(ids, (std::vector<std::optional<unsigned>>(3, 7U)));
  std::lock_guard g(s.mutex);
  ASSERT_EQ(s.gesehen.size(), 3U);
  EXPECT_EQ(s.gesehen[0].summary, "eins");
  EXPECT_EQ(s.gesehen[2].summary, "drei");
}

TEST_F(NoticeTest, TheBusGoingAwayLeavesTheFallbackToAnswer) {
  Server s;
  auto d = dienst(s);
  ASSERT_TRUE(d);
  NoticeClient client(bus->address());
  ASSERT_TRUE(client.show({"T", "B"}, ich));
  bus->kill();
  EXPECT_FALSE(client.show({"T", "B"}, ich));
  EXPECT_FALSE(client.inhibited());
}

TEST_F(NoticeTest, DoNotDisturbIsTheServersInhibitedProperty) {
  for (bool gehemmt : {false, true}) {
    Server s;
    s.gehemmt = gehemmt;
    auto d = dienst(s);
    ASSERT_TRUE(d);
    NoticeClient client(bus->address());
    EXPECT_EQ(client.inhibited(), std::optional<bool>(gehemmt));
  }
}

}  // namespace
}  // namespace quorvel::platform::linux_desktop
