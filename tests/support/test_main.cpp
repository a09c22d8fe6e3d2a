#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/paths.h"
#include "core/schreibsperre.h"
#include "testmarke.h"
#include "watch/faden_streng.h"

namespace quorvel::testing {
void init_binary_root();
void remove_binary_root();

namespace {

// Marks each running test in the environment, so the program knows that no
// window may pop up (children started by a test inherit the mark).
//
// The marks are put in the environment once, before any thread runs
// (marks_anlegen), and from then on only get a new value: adding or removing
// a variable makes the C library reallocate the environment and free the old
// array under any other thread that reads it at that moment, while replacing
// a value only swaps one string pointer. Between tests the value is empty,
// which every reader takes as "not set".
class TestMark : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    ::setenv(std::string(paths::TESTLAUF_MARKE).c_str(), name.c_str(), 1);
    ::setenv(std::string(fadenwache::STRENG_MARKE).c_str(), "1", 1);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { marks_leeren(); }
};

}  // namespace

void marks_leeren() {
  ::setenv(std::string(paths::TESTLAUF_MARKE).c_str(), "", 1);
  ::setenv(std::string(fadenwache::STRENG_MARKE).c_str(), "", 1);
}

::testing::TestEventListener* neue_testmarke() { return new TestMark; }

}  // namespace quorvel::testing

// Shared entry point of every test binary. The write lock is armed first,
// while the environment still names the real user's folders, so those are
// the ones it protects; only then do the data folders move to a temporary
// directory. Qt never looks for a display.
int main(int argc, char** argv) {
  // First of all, while no thread can read the environment yet.
  quorvel::testing::marks_leeren();
  // Tests fix the time zone with TZ while their threads run; so that they
  // only replace a value, the variable is there from the start, naming the
  // zone the C library takes when it is unset.
  ::setenv("TZ", ":/etc/localtime", 0);
  // Every process a test starts inherits the mark; the run's last test looks
  // for processes of this build that carry it.
  ::setenv("QUORVEL_TEST_BUILD", QUORVEL_TEST_BUILD, 1);
  quorvel::schreibsperre::scharf("Testlauf");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QUICK_BACKEND", "software", 0);
  // No test reaches the real release host: a feed no test set points at a
  // local port nobody listens on, and answers as unreachable at once.
  ::setenv("QUORVEL_RELEASES_URL_OVERRIDE", "http://127.0.0.1:9", 0);
  quorvel::testing::init_binary_root();
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(quorvel::testing::neue_testmarke());
  int result = RUN_ALL_TESTS();
  quorvel::testing::remove_binary_root();
  return result;
}
