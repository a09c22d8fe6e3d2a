#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "notes/bruecke/arbeiter.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using namespace std::chrono_literals;

TEST(Arbeiter, RunsJobsInTheOrderGivenOnItsNamedThread) {
  std::mutex m;
  std::vector<int> reihe;
  std::promise<std::string> name;
  {
    Arbeiter a("sprachnotizen_steuerung");
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(a.submit([&, i] {
        const std::lock_guard l(m);
        reihe.push_back(i);
      }));
    }
    ASSERT_TRUE(a.submit([&] {
      char n[16] = {};
      ::pthread_getname_np(::pthread_self(), n, sizeof n);
      name.set_value(n);
    }));
    EXPECT_EQ(name.get_future().get(), "sprachnotizen_s");
  }
  std::vector<int> erwartet(50);
  for (int i = 0; i < 50; ++i) erwartet[i] = i;
  EXPECT_EQ(reihe, erwartet);
}

// Shutting down drops what waits (releasing what it holds), lets the running
// job finish, and refuses everything afterwards.
TEST(Arbeiter, ShutdownCancelsTheQueueAndRefusesNewJobs) {
  Arbeiter a("sprachnotizen");
  std::promise<void> laeuft, weiter;
  auto weiter_f = weiter.get_future().share();
  std::atomic<bool> fertig{false}, verworfen_lief{false};
  ASSERT_TRUE(a.submit([&] {
    laeuft.set_value();
    weiter_f.wait();
    fertig = true;
  }));
  auto gehalten = std::make_shared<int>(1);
  std::weak_ptr<int> beobachter = gehalten;
  ASSERT_TRUE(a.submit([&, g = std::move(gehalten)] { verworfen_lief = true; }));
  laeuft.get_future().wait();
  a.herunterfahren();
  EXPECT_TRUE(beobachter.expired());
  EXPECT_FALSE(a.submit([&] { verworfen_lief = true; }));
  weiter.set_value();
  EXPECT_TRUE(a.beenden(std::chrono::minutes(1)));
  EXPECT_TRUE(fertig);
  EXPECT_FALSE(verworfen_lief);
}

TEST(Arbeiter, AJobThatThrowsDoesNotStopTheWorker) {
  Arbeiter a("sprachnotizen");
  std::promise<void> danach;
  ASSERT_TRUE(a.submit([] { throw std::runtime_error("weg"); }));
  ASSERT_TRUE(a.submit([&] { danach.set_value(); }));
  EXPECT_EQ(danach.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
