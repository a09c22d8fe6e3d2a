#include "app/start/crash_nets.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <regex>
#include <thread>

#include "app_test_support.h"
#include "core/json_text.h"
#include "watch/fehlermelder.h"
#include "scoped_env.h"

namespace quorvel::start {
namespace {

using testing::ScopedEnv;
using testing::StartTest;

class CrashNetsTest : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    absturz_gezeigt_vergessen();
  }
};

TEST_F(CrashNetsTest, EveryUnhandledErrorWritesItsOwnBlock) {
  std::thread([] { im_faden([] { throw std::runtime_error("erster Fehler"); }); }).join();
  report(beschreibe(std::make_exception_ptr(std::logic_error("zweiter Fehler"))));
  std::string log = crash_log();
  EXPECT_EQ(testing::vorkommen(log, "\n" + std::string(60, '=') + "\n"), 2u);
  EXPECT_TRUE(std::regex_search(log, std::regex("={60}\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\nTraceback")));
  EXPECT_NE(log.find("std::runtime_error: erster Fehler\n"), std::string::npos);
  EXPECT_NE(log.find("std::logic_error: zweiter Fehler\n"), std::string::npos);
}

// The place named is where our code threw, not where the net caught it.
TEST_F(CrashNetsTest, AnErrorThrownInOurCodeIsQueuedWithThePlaceOfItsThrow) {
  std::thread([] {
    im_faden([] { json_text::parse("\xEF\xBB\xBF{}", json_text::ParseOptions{.reject_bom = true}); });
  }).join();
  std::vector<std::string> kennungen;
  for (const auto& a : fehlermelder::ausstehend()) kennungen.push_back(a.kennung);
  EXPECT_EQ(std::count_if(kennungen.begin(), kennungen.end(),
                          [](const std::string& k) {
                            return std::regex_match(k, std::regex("prog:ParseError:json_text\\.[a-z_]+:[0-9]+"));
                          }),
            1)
      << ::testing::PrintToString(kennungen);
}

TEST_F(CrashNetsTest, AnErrorInAnEventHandlerLeavesTheLoopRunning) {
  testing::widget_app();
  QObject empfaenger;
  bool weiter = false;
  QTimer::singleShot(0, &empfaenger, [] { throw std::runtime_error("im Ereignis"); });
  QTimer::singleShot(5, &empfaenger, [&] { weiter = true; });
  for (int i = 0; i < 200 && !weiter; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(weiter);
  EXPECT_NE(crash_log().find("std::runtime_error: im Ereignis"), std::string::npos);
}

TEST_F(CrashNetsTest, TestRunsOpenNoWindow) {
  struct Fall {
    const char* testlauf;
    const char* sperre;
    const char* plattform;
    bool erlaubt;
  } faelle[] = {
      {nullptr, nullptr, " OffScreen ", false}, {"A.b", nullptr, "xcb", false}, {nullptr, "1", "xcb", false},
      {nullptr, "true", "xcb", true},           {nullptr, nullptr, "xcb", true},
  };
  for (const auto& f : faelle) {
    ScopedEnv a("QUORVEL_TESTLAUF", std::string(f.testlauf ? f.testlauf : ""));
    ScopedEnv b("QUORVEL_SCHREIBSPERRE", f.sperre ? std::optional<std::string>(f.sperre) : std::nullopt);
    ScopedEnv c("QT_QPA_PLATFORM", std::string(f.plattform));
    EXPECT_EQ(absturzfenster_erlaubt(), f.erlaubt) << f.plattform;
  }
  EXPECT_TRUE(flacher_hinweis("Quorvel", "kein Infobereich"));
  zeige_absturz("/tmp/crash.log");
  EXPECT_FALSE(absturz_gezeigt());
}

TEST_F(CrashNetsTest, TheCrashDrillActsOnlyInADevelopmentRun) {
  EXPECT_EQ(testhaken_frist("", false), std::nullopt);
  EXPECT_EQ(testhaken_frist("abc", false), std::nullopt);
  EXPECT_EQ(testhaken_frist("-3", false), 0.0);
  EXPECT_EQ(testhaken_frist(" 5 ", false), 5.0);
  EXPECT_EQ(testhaken_frist("5", true), std::nullopt);
  EXPECT_EQ(testhaken_zeile(0.0), "[absturz] Testhaken scharf: Absturz in 0.0 s");
  EXPECT_EQ(testhaken_zeile(5.0), "[absturz] Testhaken scharf: Absturz in 5.0 s");
  EXPECT_EQ(testhaken_zeile(0.25), "[absturz] Testhaken scharf: Absturz in 0.25 s");
}

TEST_F(CrashNetsTest, WithoutAControllerThereIsNoSendButton) { EXPECT_FALSE(absturz_sendeweg()); }

}  // namespace
}  // namespace quorvel::start
