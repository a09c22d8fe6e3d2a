#include "testmarke.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/paths.h"
#include "scoped_env.h"
#include "watch/faden_streng.h"

extern char** environ;

namespace quorvel::testing {
namespace {

std::size_t eintraege() {
  std::size_t n = 0;
  for (char** e = environ; *e != nullptr; ++e) ++n;
  return n;
}

const std::string TESTLAUF(paths::TESTLAUF_MARKE);
const std::string STRENG(fadenwache::STRENG_MARKE);

// Adding or removing a variable reallocates the environment and frees the old
// array under any thread reading it; the listener must only swap values.
TEST(TestMarke, StartAndEndOfATestNeverAddOrRemoveAVariable) {
  const ::testing::TestInfo& info = *::testing::UnitTest::GetInstance()->current_test_info();
  std::unique_ptr<::testing::TestEventListener> marke(neue_testmarke());
  const std::size_t vorher = eintraege();
  marke->OnTestEnd(info);
  EXPECT_EQ(eintraege(), vorher);
  ASSERT_NE(std::getenv(TESTLAUF.c_str()), nullptr);
  ASSERT_NE(std::getenv(STRENG.c_str()), nullptr);
  EXPECT_STREQ(std::getenv(TESTLAUF.c_str()), "");
  EXPECT_STREQ(std::getenv(STRENG.c_str()), "");
  EXPECT_FALSE(paths::im_testlauf());
  marke->OnTestStart(info);
  EXPECT_EQ(eintraege(), vorher);
  EXPECT_EQ(std::getenv(TESTLAUF.c_str()), std::string("TestMarke.StartAndEndOfATestNeverAddOrRemoveAVariable"));
  EXPECT_TRUE(paths::im_testlauf());
}

// Not deterministic: without the fixed variables this crashed in getenv only
// now and then. It stays as a guard; the test above catches the cause.
TEST(TestMarke, AThreadReadingTheEnvironmentSurvivesManyTestStartsAndEnds) {
  const ::testing::TestInfo& info = *::testing::UnitTest::GetInstance()->current_test_info();
  std::unique_ptr<::testing::TestEventListener> marke(neue_testmarke());
  std::atomic<bool> fertig{false};
  std::atomic<long> gelesen{0};
  std::thread leser([&] {
    while (!fertig.load()) {
      if (std::getenv("QUORVEL_GIBT_ES_NICHT") == nullptr && std::getenv("PATH") != nullptr) gelesen.fetch_add(1);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    marke->OnTestEnd(info);
    marke->OnTestStart(info);
  }
  fertig.store(true);
  leser.join();
  EXPECT_GT(gelesen.load(), 0);
  EXPECT_TRUE(paths::im_testlauf());
}

TEST(TestMarke, AnEmptyMarkIsNoTestRun) {
  struct Fall {
    const char* wert;
    bool im_test;
  };
  for (const Fall& f : {Fall{"", false}, Fall{"A.b", true}, Fall{" ", true}}) {
    const ScopedEnv marke(TESTLAUF, std::string(f.wert));
    const ScopedEnv eigen("QUORVEL_TEST_ORT", std::string("da"));
    const ScopedEnv plattform("QT_QPA_PLATFORM", std::string("xcb"));
    const ScopedEnv kasten("QUORVEL_KEIN_KASTEN", std::string(""));
    EXPECT_EQ(paths::im_testlauf(), f.im_test) << '"' << f.wert << '"';
    EXPECT_EQ(paths::kasten_zeigen(), !f.im_test) << '"' << f.wert << '"';
    EXPECT_EQ(paths::testlauf_einstellung("QUORVEL_TEST_ORT").has_value(), f.im_test) << '"' << f.wert << '"';
  }
}

}  // namespace
}  // namespace quorvel::testing
