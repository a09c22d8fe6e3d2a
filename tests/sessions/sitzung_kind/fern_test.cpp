#include "sessions/sitzung_kind/fern.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "data_folders.h"
#include "platform/clock.h"
#include "scoped_env.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung_kind/entdeckung.h"
#include "sessions/sitzung_kind/start.h"

namespace quorvel::sitzung_kind {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Still : sitzung::Quelle {
  void start() override {}
  void stop() override {}
};

template <class F>
bool bis_dass(F f) {
  const auto ende = std::chrono::steady_clock::now() + 120s;
  while (!f()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class Fern : public ::testing::Test {
 protected:
  fs::path basis = testing::fresh_directory("fern");
  fs::path ordner = basis / "00112233445566778899aabbccddeeff";
  std::mutex m;
  std::vector<std::string> ereignisse;
  int kind_pid = 0;

  void TearDown() override {
    if (kind_pid > 0 && lebt_prozess(kind_pid, 0)) ::kill(kind_pid, SIGKILL);
  }
  FernOptionen optionen(std::vector<std::string> argv = {QUORVEL_SITZUNG_KIND_PROBE}) {
    FernOptionen o;
    o.kind_argv = std::move(argv);
    o.env = {{NACHBAU_ENV, "stille"}};
    o.parameter = {{"quelle", "mikro"}};
    o.auf_ereignis = [this](const std::string& n, const std::map<std::string, std::string>&) {
      std::lock_guard l(m);
      ereignisse.push_back(n);
    };
    o.innen.uhr = std::make_shared<platform::VirtualClock>();
    o.innen.jetzt = [] { return std::int64_t{0}; };
    o.innen.wach = [](bool) { return true; };
    o.innen.mikro_fabrik = [](std::function<void(std::span<const float>)>, std::int64_t) {
      return std::unique_ptr<sitzung::Quelle>(std::make_unique<Still>());
    };
    return o;
  }
  int zahl(const std::string& e) {
    std::lock_guard l(m);
    return static_cast<int>(std::count(ereignisse.begin(), ereignisse.end(), e));
  }
};

TEST_F(Fern, ARemoteSessionIsDrivenThroughTheChild) {
  SitzungFern s(ordner, "konto", optionen());
  s.start();
  kind_pid = s.pid();
  EXPECT_FALSE(s.im_prozess());
  EXPECT_GT(s.pid(), 0);
  EXPECT_NE(s.pid(), ::getpid());
  EXPECT_EQ(s.zustand(), "laeuft");
  EXPECT_THROW(s.start(), std::runtime_error);
  s.weiter();  // running: nothing is sent
  s.pause();
  EXPECT_EQ(s.zustand(), "pause");
  const auto marke = s.markiere();
  ASSERT_TRUE(marke);
  EXPECT_EQ(s.marken(), std::vector<double>{*marke});  // listed once
  s.weiter();
  EXPECT_EQ(s.zustand(), "laeuft");
  const auto r = s.stop();
  EXPECT_EQ(r.value("zustand", ""), "aufgenommen");
  EXPECT_EQ(s.zustand(), "aufgenommen");
  ASSERT_TRUE(bis_dass([&] { return !lebt_prozess(kind_pid, 0); }));
  EXPECT_EQ(zahl("abgerissen"), 0);
}

TEST_F(Fern, WithoutAChildTheSessionRecordsInOurOwnProcess) {
  {
    SitzungFern s(ordner, "konto", optionen({"/gibt/es/nicht"}));
    s.start();
    EXPECT_TRUE(s.im_prozess());
    EXPECT_EQ(s.zustand(), "laeuft");
    EXPECT_EQ(s.stop().value("zustand", ""), "aufgenommen");
  }
  testing::ScopedEnv aus(IM_PROZESS_ENV, "1");
  SitzungFern s(basis / "ffeeddccbbaa99887766554433221100", "konto", optionen());
  s.start();
  EXPECT_TRUE(s.im_prozess());
  EXPECT_EQ(s.pid(), 0);
  s.stop();
}

TEST_F(Fern, AStartFailureOfTheChildIsRaisedAndNotRecordedHere) {
  auto o = optionen();
  o.parameter = {{"quelle", "radio"}};
  SitzungFern s(ordner, "konto", o);
  EXPECT_THROW(s.start(), std::system_error);
  EXPECT_FALSE(s.im_prozess());
  EXPECT_EQ(s.zustand(), "fehler");
  EXPECT_FALSE(fs::exists(ordner));
}

TEST_F(Fern, ATakeoverFindsTheChildAndALostChildIsReportedOnce) {
  auto s = std::make_unique<SitzungFern>(ordner, "konto", optionen());
  s->start();
  kind_pid = s->pid();
  s->trennen();
  s.reset();
  EXPECT_EQ(zahl("abgerissen"), 0);
  EXPECT_FALSE(SitzungFern::uebernimm(basis / "fehlt"));

  auto neu = SitzungFern::uebernimm(ordner, [this](const std::string& n, const std::map<std::string, std::string>&) {
    std::lock_guard l(m);
    ereignisse.push_back(n);
  });
  ASSERT_TRUE(neu);
  EXPECT_EQ(neu->zustand(), "laeuft");
  EXPECT_EQ(neu->pid(), kind_pid);
  ASSERT_EQ(::kill(kind_pid, SIGKILL), 0);
  ASSERT_TRUE(bis_dass([&] { return zahl("abgerissen") == 1; }));
  EXPECT_EQ(neu->zustand(), "fehler");
  EXPECT_EQ(neu->fehler(), "abgerissen");
  // the record comes from disk: the session lies there for the rescue
  EXPECT_EQ(neu->stop().value("zustand", ""), "laeuft");
  EXPECT_EQ(sitzung::unterbrochene(basis), std::vector<fs::path>{ordner});
}

}  // namespace
}  // namespace quorvel::sitzung_kind
