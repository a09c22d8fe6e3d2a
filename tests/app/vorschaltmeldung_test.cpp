#include "app/start/vorschaltmeldung.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/start/splash.h"
#include "app_test_support.h"
#include "platform/backend.h"
#include "platform/named_event.h"
#include "platform/process.h"
#include "platform/sim/chrome.h"
#include "platform/sim/desktop.h"
#include "scoped_env.h"

namespace quorvel {
namespace {

namespace vm = start::vorschaltmeldung;
using Post = std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>;

// The start window is a window of another process on the simulated desktop,
// which keeps what was posted to it.
class VorschaltTest : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    fenster = desk->add_window(platform::sim::WindowSpec{.class_name = "QuorvelVorschalt"});
    vm::neu_lesen();
  }
  void TearDown() override {
    env_.reset();
    vm::neu_lesen();
    platform::named_event_remove(vm::ereignis_name(platform::current_process_id()));
    StartTest::TearDown();
  }
  void umgebung(const std::string& wert) {
    env_.reset();
    env_ = std::make_unique<testing::ScopedEnv>(vm::UMGEBUNG, wert);
    vm::neu_lesen();
  }
  std::vector<Post> posts() {
    std::vector<Post> out;
    for (const auto& m : desk->chrome()->posted_to(fenster)) out.emplace_back(m.message, m.wParam, m.lParam);
    desk->chrome()->deliver_posted();
    return out;
  }

  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  platform::Hwnd fenster = 0;
  std::unique_ptr<testing::ScopedEnv> env_;
};

TEST_F(VorschaltTest, TheHandleIsADecimalNumberReadOnce) {
  const std::pair<std::string, std::optional<std::uintptr_t>> faelle[] = {
      {" 1234 ", 1234}, {"0x4d2", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
      {"0", std::nullopt}, {"-5", std::nullopt}, {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [wert, handle] : faelle) {
    umgebung(wert);
    EXPECT_EQ(vm::_fenster(), handle) << "'" << wert << "'";
  }
  umgebung(std::to_string(fenster));
  EXPECT_TRUE(vm::aktiv());
  env_.reset();
  EXPECT_TRUE(vm::aktiv()) << "read once per process";
}

TEST_F(VorschaltTest, MarksOnlyRiseAndEndingsCarryTheirKind) {
  umgebung(std::to_string(fenster));
  for (double p : {50.0, 40.0, 50.0, 2.5, 3.5, 250.0, std::nan("")}) vm::melde(p);
  EXPECT_EQ(posts(), (std::vector<Post>{{32775, 50, 0}, {32775, 100, 0}}));
  vm::neu_lesen();
  for (double p : {-5.0, 2.5, 3.5}) vm::melde(p);
  EXPECT_EQ(posts(), (std::vector<Post>{{32775, 0, 0}, {32775, 2, 0}, {32775, 4, 0}}));

  vm::status(vm::T_START_OBERFLAECHE);
  vm::fertig(true);
  vm::melde(99);
  vm::fertig();
  EXPECT_EQ(posts(), (std::vector<Post>{{32769, 28, 0}, {32775, 100, 0}, {32773, 0, 2}, {32775, 100, 0}, {32773, 0, 3}}));

  vm::fertig_wartend(0xFFFF'FFFF'1234ull);
  vm::gezeigt();
  EXPECT_EQ(posts(), (std::vector<Post>{{32776, 0xFFFF'FFFF'1234ull, 0}, {32775, 100, 0}, {32773, 0, 4}, {32777, 0, 0}}))
      << "the handle keeps its full width";
}

TEST_F(VorschaltTest, SplashStepsWithoutSplashMoveOnlyTheStarterMarkForward) {
  umgebung(std::to_string(fenster));
  auto& app = testing::widget_app();
  for (double frac : {0.0, 0.5, -1.0, 1.0, 2.0}) start::splash_step(app, nullptr, frac);
  EXPECT_EQ(posts(), (std::vector<Post>{{32775, 41, 0}, {32775, 70, 0}, {32775, 100, 0}}));
}

TEST_F(VorschaltTest, TheHandOverWaitsForTheStartersEventOrItsEnd) {
  umgebung(std::to_string(fenster));
  EXPECT_EQ(vm::ereignis_name(4321), "Local\\QuorvelUebergabe-4321");
  ASSERT_TRUE(vm::uebergabe_vorbereiten());
  EXPECT_FALSE(vm::uebergabe_da());
  // The starter, a process of its own, opens the event by name and sets it.
  const std::string name = vm::ereignis_name(platform::current_process_id());
  const pid_t kind = ::fork();
  if (kind == 0) {
    const auto e = platform::OpenEventW(name);
    ::_exit(e.ok() && platform::SetEvent(e.value).ok() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(vm::uebergabe_da());

  // A start window that is gone is not waited for.
  vm::neu_lesen();
  platform::named_event_remove(name);
  ASSERT_TRUE(vm::uebergabe_vorbereiten());
  EXPECT_FALSE(vm::uebergabe_da());
  desk->close_window(fenster);
  EXPECT_TRUE(vm::uebergabe_da());
  vm::melde(10);  // posting to a gone window stays silent
}

TEST_F(VorschaltTest, WithoutAStarterNothingIsSent) {
  umgebung("");
  EXPECT_FALSE(vm::aktiv());
  vm::melde(50);
  vm::fertig(true);
  EXPECT_EQ(vm::hoechste_marke(), -1);
  EXPECT_FALSE(vm::uebergabe_vorbereiten());
  EXPECT_TRUE(vm::uebergabe_da());
  EXPECT_TRUE(posts().empty());
}

}  // namespace
}  // namespace quorvel
