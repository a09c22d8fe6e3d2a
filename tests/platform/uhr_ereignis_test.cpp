#include "platform/uhr_ereignis.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvel::platform {
namespace {

TEST(UhrEreignis, BefristetesWartenLaeuftAufDerEigenenUhr) {
  VirtualClock uhr;
  UhrEreignis e(uhr);
  EXPECT_FALSE(e.warten(Micros{5'000'000}));
  // The bound passed on the virtual clock, not in real time.
  EXPECT_EQ(uhr.now(), Micros{5'000'000});
  e.setzen();
  EXPECT_TRUE(e.warten(Micros{5'000'000}));
  EXPECT_EQ(uhr.now(), Micros{5'000'000});
  e.loeschen();
  EXPECT_FALSE(e.gesetzt());
}

TEST(UhrEreignis, UnbefristetesWartenEndetMitDemSetzen) {
  VirtualClock uhr;
  UhrEreignis e(uhr), wartet(uhr);
  std::thread setzer([&] {
    wartet.warten();
    e.setzen();
  });
  wartet.setzen();
  e.warten();
  EXPECT_TRUE(e.gesetzt());
  EXPECT_EQ(uhr.now(), Micros{0});
  setzer.join();
}

}  // namespace
}  // namespace quorvel::platform
