#include "app/diktat/vorrang_sperre.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "warten.h"

namespace quorvel::start {
namespace {

using testing::warte_bis;

enum class Halter { keiner, vorrang, nachrang };
enum class Versuch { nachrang, vorrang_sofort, vorrang_mit_frist };

bool versuche(diktat::VorrangSperre& sperre, Versuch v) {
  switch (v) {
    case Versuch::nachrang: return sperre.acquire_nachrang();
    case Versuch::vorrang_sofort: return sperre.acquire(false);
    case Versuch::vorrang_mit_frist: return sperre.acquire(true, 0.01);
  }
  return false;
}

TEST(VorrangSperre, EveryDoorOpensOnlyOnAFreeLockAndLeavesNoWaiterBehind) {
  for (Halter halter : {Halter::keiner, Halter::vorrang, Halter::nachrang}) {
    for (Versuch versuch : {Versuch::nachrang, Versuch::vorrang_sofort, Versuch::vorrang_mit_frist}) {
      SCOPED_TRACE(::testing::Message() << "holder " << static_cast<int>(halter) << ", try "
                                      << static_cast<int>(versuch));
      diktat::VorrangSperre sperre;
      if (halter == Halter::vorrang) {
        ASSERT_TRUE(sperre.acquire());
      }
      if (halter == Halter::nachrang) {
        ASSERT_TRUE(sperre.acquire_nachrang());
      }
      EXPECT_EQ(versuche(sperre, versuch), halter == Halter::keiner);
      EXPECT_TRUE(sperre.locked());
      EXPECT_FALSE(sperre.vorrang_wartet());
      sperre.release();
      EXPECT_FALSE(sperre.locked());
    }
  }
}

// The interface thread takes a piece through the secondary door and a worker
// computes it; a dictation arrives meanwhile.
TEST(VorrangSperre, APriorityCallerWaitsOnlyForTheRunningPieceAndBlocksTheNext) {
  diktat::VorrangSperre sperre;
  auto stueck = sperre.nachrang();
  ASSERT_TRUE(stueck);
  std::promise<void> stueck_fertig;
  std::thread rechner([&, halter = std::move(stueck), fertig = stueck_fertig.get_future()]() mutable {
    fertig.wait();
    halter.freigeben();
  });
  std::promise<void> diktat_fertig;
  std::atomic<bool> diktat_hat{false};
  std::thread diktat([&, fertig = diktat_fertig.get_future()] {
    auto h = sperre.vorrang();
    diktat_hat = true;
    fertig.wait();
  });

  ASSERT_TRUE(warte_bis([&] { return sperre.vorrang_wartet(); }));
  EXPECT_FALSE(sperre.acquire_nachrang());
  EXPECT_FALSE(diktat_hat.load());

  stueck_fertig.set_value();
  ASSERT_TRUE(warte_bis([&] { return diktat_hat.load(); }));
  EXPECT_FALSE(sperre.vorrang_wartet());
  EXPECT_TRUE(sperre.locked());
  EXPECT_FALSE(sperre.acquire_nachrang());

  diktat_fertig.set_value();
  diktat.join();
  rechner.join();
  EXPECT_FALSE(sperre.locked());
  EXPECT_TRUE(sperre.acquire_nachrang());
  sperre.release();
}

TEST(VorrangSperre, ReleasingAFreeLockRaisesAndChangesNothing) {
  diktat::VorrangSperre sperre;
  EXPECT_THROW(sperre.release(), diktat::SperrFehler);
  EXPECT_FALSE(sperre.locked());
  // Had the bad release counted, a second user would get in beside the first.
  ASSERT_TRUE(sperre.acquire(false));
  EXPECT_FALSE(sperre.acquire(false));
  EXPECT_FALSE(sperre.acquire_nachrang());
  sperre.release();
  EXPECT_THROW(sperre.release(), diktat::SperrFehler);
}

TEST(VorrangSperre, AFailingTryOrGuardedBlockLeavesTheLockAsItWas) {
  diktat::VorrangSperre sperre;
  for (double falsch : {-0.5, -2.0, std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(sperre.acquire(true, falsch), diktat::SperrFehler) << falsch;
  }
  EXPECT_FALSE(sperre.vorrang_wartet());
  EXPECT_FALSE(sperre.locked());
  // Not blocking, the timeout is not looked at.
  EXPECT_TRUE(sperre.acquire(false, -2.0));
  sperre.release();

  EXPECT_THROW(
      {
        auto h = sperre.vorrang();
        EXPECT_TRUE(sperre.locked());
        throw std::runtime_error("engine");
      },
      std::runtime_error);
  EXPECT_FALSE(sperre.locked());

  diktat::VorrangSperre::Halter aussen;
  {
    auto innen = sperre.vorrang();
    aussen = std::move(innen);
  }
  EXPECT_TRUE(sperre.locked());
  aussen = diktat::VorrangSperre::Halter();
  EXPECT_FALSE(sperre.locked());
}

// Many users through both doors at once: never two inside, and when all have
// left nobody counts as waiting and the lock is free.
TEST(VorrangSperre, UnderAMixOfAllCallsOnlyOneHoldsAndTheCountReturnsToZero) {
  diktat::VorrangSperre sperre;
  std::atomic<int> drinnen{0};
  std::atomic<bool> doppelt{false};
  std::vector<std::thread> nutzer;
  for (int n = 0; n < 8; ++n) {
    nutzer.emplace_back([&, n] {
      std::mt19937 zufall(static_cast<unsigned>(n));
      for (int i = 0; i < 2000; ++i) {
        bool hat = false;
        switch (zufall() % 4) {
          case 0: hat = sperre.acquire(); break;
          case 1: hat = sperre.acquire(false); break;
          case 2: hat = sperre.acquire(true, 0.0001); break;
          default: hat = sperre.acquire_nachrang(); break;
        }
        if (!hat) continue;
        if (drinnen.fetch_add(1) != 0) doppelt = true;
        drinnen.fetch_sub(1);
        sperre.release();
      }
    });
  }
  for (auto& t : nutzer) t.join();
  EXPECT_FALSE(doppelt.load());
  EXPECT_FALSE(sperre.vorrang_wartet());
  EXPECT_FALSE(sperre.locked());
}

}  // namespace
}  // namespace quorvel::start
