#include "notes/sprachnotizen/dienst/hintergrund.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace quorvel::sprachnotizen::dienst {
namespace {

TEST(DienstHintergrund, JobsAreNamedAndTheirFailuresCaught) {
  std::promise<std::pair<std::string, std::string>> absturz;
  Hintergrund h([&](const std::string& name, const std::string& grund) { absturz.set_value({name, grund}); });
  std::promise<std::string> os_name;
  ASSERT_TRUE(h.starten("titel-aufwaermen", [&](std::stop_token) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    os_name.set_value(name);
  }));
  EXPECT_EQ(os_name.get_future().get(), "sprachnotizen-t");
  ASSERT_TRUE(h.starten("pruefen", [](std::stop_token) { throw std::runtime_error("kaputt"); }));
  EXPECT_EQ(absturz.get_future().get(), (std::pair<std::string, std::string>{"sprachnotizen-pruefen", "kaputt"}));
}

TEST(DienstHintergrund, ClosingAsksJobsToStopAndRefusesNewOnes) {
  Hintergrund h;
  std::promise<void> laeuft;
  ASSERT_TRUE(h.starten("modell-laden", [&](std::stop_token halt) {
    laeuft.set_value();
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock l(m);
    cv.wait(l, halt, [] { return false; });
  }));
  laeuft.get_future().wait();
  EXPECT_EQ(h.laufende(), std::vector<std::string>{"sprachnotizen-modell-laden"});
  EXPECT_TRUE(h.schliessen(60.0));  // the stop request ends the wait long before
  EXPECT_TRUE(h.laufende().empty());
  EXPECT_FALSE(h.starten("pruefen", [](std::stop_token) {}));
}

TEST(DienstHintergrund, NoGraceMeansNoWait) {
  Hintergrund h;
  std::promise<void> los;
  auto los_f = los.get_future().share();
  std::promise<void> laeuft;
  ASSERT_TRUE(h.starten("auswerten", [&, los_f](std::stop_token) {
    laeuft.set_value();
    los_f.wait();
  }));
  laeuft.get_future().wait();
  EXPECT_FALSE(h.schliessen(0.0));
  los.set_value();
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
