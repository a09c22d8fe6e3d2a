#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "models/hardware.h"

namespace quorvel::hardware {
namespace {

constexpr double LANGE = 60.0;  // only stops a broken fill from hanging the run

Adapter karte(const char* name, double gb, bool rechenwerk = true) {
  return Adapter{.vendor = "v", .name = name, .vram_gb = gb, .rechenwerk = rechenwerk};
}

class Bestand : public ::testing::Test {
 protected:
  void SetUp() override { bestand_zuruecksetzen(); }
  void TearDown() override {
    set_bestand_ermitteln({});
    bestand_zuruecksetzen();
  }
};

TEST(GpuBestandBester, TheComputingAdapterWithTheMostMemoryFirstOnTies) {
  struct Fall {
    std::vector<Adapter> adapter;
    std::optional<std::string> bester;
  };
  const Fall faelle[] = {
      {{}, std::nullopt},
      {{karte("a", 4.0), karte("b", 8.0)}, "b"},
      {{karte("a", 8.0), karte("b", 8.0)}, "a"},
      {{karte("anzeige", 16.0, false), karte("b", 2.0)}, "b"},
      {{karte("software", 1.0, false)}, std::nullopt},
  };
  for (const auto& f : faelle) {
    const GpuBestand b{.adapter = f.adapter, .weg = "dxgi", .dauer_ms = 0.0, .grund = {}};
    const auto bester = b.bester();
    EXPECT_EQ(bester ? std::optional<std::string>(bester->name) : std::nullopt, f.bester);
  }
}

TEST_F(Bestand, WithoutAWayNothingIsKnownWhichIsNoMachineWithoutGraphics) {
  const auto b = bestand(LANGE);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->sicher());
  EXPECT_TRUE(b->adapter.empty());
  EXPECT_EQ(b->grund, "kein Weg lief");
}

TEST_F(Bestand, AFailingChainIsRecordedWithItsReason) {
  set_bestand_ermitteln([]() -> GpuBestand { throw std::runtime_error("DXGI fehlt"); });
  const auto b = bestand(LANGE);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->sicher());
  EXPECT_EQ(b->grund, "DXGI fehlt");
}

TEST_F(Bestand, OneFillPerProcessThatReadersNeverWaitForUnasked) {
  std::promise<void> weiter;
  std::shared_future<void> tor = weiter.get_future().share();
  std::atomic<int> laeufe{0};
  set_bestand_ermitteln([&, tor] {
    ++laeufe;
    tor.wait();
    return GpuBestand{.adapter = {karte("rtx", 12.0)}, .weg = "dxgi", .dauer_ms = 1.0, .grund = {}};
  });
  EXPECT_FALSE(bestand()) << "no wait while the fill runs";
  EXPECT_FALSE(bestand(0.0));
  weiter.set_value();
  const auto b = bestand(LANGE);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->sicher());
  EXPECT_EQ(b->bester()->name, "rtx");
  EXPECT_TRUE(bestand(0.0)) << "cached";
  EXPECT_EQ(laeufe.load(), 1);
}

TEST_F(Bestand, AResetStoresTheGivenInventory) {
  bestand_zuruecksetzen(GpuBestand{.adapter = {karte("a", 6.0)}, .weg = "cim", .dauer_ms = 0.0, .grund = {}});
  std::atomic<int> laeufe{0};
  set_bestand_ermitteln([&] {
    ++laeufe;
    return GpuBestand{};
  });
  const auto b = bestand(0.0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->weg, "cim");
  EXPECT_EQ(laeufe.load(), 0) << "a stored inventory is never taken again";
}

}  // namespace
}  // namespace quorvel::hardware
