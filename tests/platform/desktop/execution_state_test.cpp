#include "platform/execution_state.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include "test_bus.h"

namespace quorvel::platform {
namespace {

using testing::TestBus;
using testing::TestService;

constexpr std::uint32_t ASKS = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;

// A logind that hands out inhibitors as the write end of a pipe: the read
// end hangs up once every holder has let go.
struct Logind {
  std::mutex mutex;
  std::vector<int> lesen;
  std::vector<std::string> arten;

  DBusMessage* antworten(DBusMessage* m) {
    if (!dbus_message_is_method_call(m, "org.freedesktop.login1.Manager", "Inhibit"))
      return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "no");
    const char *was = "", *wer = "", *warum = "", *art = "";
    dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &was, DBUS_TYPE_STRING, &wer, DBUS_TYPE_STRING, &warum,
                          DBUS_TYPE_STRING, &art, DBUS_TYPE_INVALID);
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) return dbus_message_new_error(m, DBUS_ERROR_FAILED, "pipe");
    DBusMessage* a = dbus_message_new_method_return(m);
    dbus_message_append_args(a, DBUS_TYPE_UNIX_FD, &rohr[1], DBUS_TYPE_INVALID);
    ::close(rohr[1]);
    std::lock_guard l(mutex);
    lesen.push_back(rohr[0]);
    arten.push_back(std::string(was) + " " + art);
    return a;
  }
  std::size_t zahl() {
    std::lock_guard l(mutex);
    return lesen.size();
  }
  // Waits for the hang-up of inhibitor `i` at most `ms`.
  bool frei(std::size_t i, int ms) {
    int fd;
    {
      std::lock_guard l(mutex);
      fd = lesen.at(i);
    }
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1 && (p.revents & POLLHUP) != 0;
  }
  ~Logind() {
    for (int fd : lesen) ::close(fd);
  }
};

class ExecutionStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string warum;
    bus = TestBus::start(warum);
    QUORVEL_SKIP_WITHOUT_TEST_BUS(bus, warum);
    set_execution_state_bus(bus->address());
  }
  void TearDown() override { set_execution_state_bus(""); }
  std::unique_ptr<TestBus> bus;
};

TEST_F(ExecutionStateTest, AThreadHoldsAnIdleSleepInhibitorUntilItLetsGoOrEnds) {
  Logind daten;
  auto logind = TestService::start(bus->address(), "org.freedesktop.login1",
                                   [&](DBusMessage* m) { return daten.antworten(m); });
  ASSERT_TRUE(logind);
  std::thread([&] {
    EXPECT_EQ(set_thread_execution_state(ASKS), ES_CONTINUOUS);
    EXPECT_EQ(set_thread_execution_state(ASKS), ASKS);  // asked twice, held once
    ASSERT_EQ(daten.zahl(), 1U);
    EXPECT_EQ(daten.arten[0], "idle:sleep block");
    EXPECT_FALSE(daten.frei(0, 0));
    EXPECT_EQ(set_thread_execution_state(ES_CONTINUOUS), ASKS);
    // Let go: the hang-up comes once every copy of the handle is closed,
    // the bus library's included; waited for, never assumed at once.
    EXPECT_TRUE(daten.frei(0, 30000));
    EXPECT_EQ(set_thread_execution_state(ASKS), ES_CONTINUOUS);
    ASSERT_EQ(daten.zahl(), 2U);
  }).join();
  // the thread ended without letting go: the request went with it
  EXPECT_TRUE(daten.frei(1, 30000));
}

TEST_F(ExecutionStateTest, WithoutLogindTheRequestFailsAndChangesNothing) {
  std::thread([] {
    EXPECT_EQ(set_thread_execution_state(ASKS), 0U);
    EXPECT_EQ(set_thread_execution_state(ES_CONTINUOUS), ES_CONTINUOUS);  // nothing was held
  }).join();
}

}  // namespace
}  // namespace quorvel::platform
