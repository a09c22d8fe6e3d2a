#include "account/rechtsstand_sperre.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/clock.h"

namespace quorvel::account::rechtsstand_sperre {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

class SperreTest : public ::testing::Test {
 protected:
  void SetUp() override { setze_uhr(uhr); }
  void TearDown() override {
    for (Marke m : marken) nicht_mehr_melden(m);
    setze_uhr(nullptr);
  }
  void bei(double s) { uhr->advance(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(s) - uhr->now())); }
  Marke hoeren(std::function<void()> fn) { return marken.emplace_back(bei_meldung(std::move(fn))); }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::vector<Marke> marken;
};

const Json REFUSAL{{"code", "legal_acceptance_required"}};

TEST_F(SperreTest, OnlyA403Or409WithTheExactCodeCounts) {
  struct Fall {
    int status;
    Json body;
    bool zaehlt;
  };
  for (const Fall& f : std::vector<Fall>{{403, REFUSAL, true},
                                         {409, REFUSAL, true},
                                         {401, REFUSAL, false},
                                         {404, REFUSAL, false},
                                         {500, REFUSAL, false},
                                         {403, {{"code", "legal_version_or_choice_invalid"}}, false},
                                         {403, {{"code", "Legal_Acceptance_Required"}}, false},
                                         {403, {{"error", "legal_acceptance_required"}}, false},
                                         {403, Json("legal_acceptance_required"), false},
                                         {403, Json::array({REFUSAL}), false},
                                         {403, Json(), false}}) {
    freigeben();
    EXPECT_EQ(aus_antwort(f.status, f.body), f.zaehlt) << f.status << " " << f.body.dump();
    EXPECT_EQ(gesperrt(), f.zaehlt) << f.status << " " << f.body.dump();
  }
}

TEST_F(SperreTest, PauseRunsFromTheLastRefusalAndListenersHearOnlyNewOnes) {
  int gehoert = 0;
  hoeren([&] { ++gehoert; });
  bei(0);
  EXPECT_FALSE(gesperrt());
  EXPECT_TRUE(aus_antwort(403, REFUSAL));  // a refusal at second 0 counts, too
  bei(300);
  melden();
  EXPECT_EQ(gehoert, 1) << "a repeat within the pause restarts it silently";
  bei(899.999);
  EXPECT_TRUE(gesperrt());
  bei(900);
  EXPECT_FALSE(gesperrt()) << "exactly 600 s after the last refusal the paths are open";
  melden();
  EXPECT_EQ(gehoert, 2) << "after the pause ran out a refusal is new";

  bei(1000);
  freigeben();
  EXPECT_FALSE(gesperrt());
  freigeben();  // while open: nothing changes
  bei(1100);
  melden();
  EXPECT_EQ(gehoert, 3) << "after a release a refusal is new";
}

TEST_F(SperreTest, AThrowingListenerIsSkippedAndRemovalStopsOne) {
  std::vector<int> reihe;
  const Marke erste = hoeren([&] { reihe.push_back(1); });
  hoeren([&] {
    reihe.push_back(2);
    throw std::runtime_error("listener");
  });
  hoeren([&] {
    reihe.push_back(3);
    EXPECT_TRUE(gesperrt()) << "listeners run outside the lock";
  });
  EXPECT_TRUE(aus_antwort(409, REFUSAL));
  EXPECT_EQ(reihe, (std::vector<int>{1, 2, 3}));

  nicht_mehr_melden(erste);
  nicht_mehr_melden(erste);
  nicht_mehr_melden(987654);
  freigeben();
  reihe.clear();
  melden();
  EXPECT_EQ(reihe, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace quorvel::account::rechtsstand_sperre
