#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "models/hardware_intern.h"

namespace quorvel::hardware {
namespace {

constexpr double LANGE = 60.0;  // only stops a broken fill from hanging the run

Adapter karte(const char* name, double gb, bool rechenwerk = true, const char* vendor = "nvidia",
              const char* treiber = "") {
  return Adapter{.name = name, .vendor = vendor, .vram_gb = gb, .luid = {}, .rechenwerk = rechenwerk, .treiber = treiber};
}
BestandWeg liefert(std::vector<Adapter> liste) {
  return [liste] { return liste; };
}
BestandWeg wirft(const char* text) {
  return [text]() -> std::vector<Adapter> { throw std::runtime_error(text); };
}

class Bestand : public ::testing::Test {
 protected:
  void SetUp() override { bestand_zuruecksetzen(); }
  void TearDown() override {
    set_bestand_wege(std::nullopt);
    bestand_zuruecksetzen();
  }
};

TEST(GpuBestandSichten, ViewsOverRealAdaptersOnly) {
  struct Fall {
    std::vector<Adapter> adapter;
    std::optional<std::string> bester;
    std::vector<std::string> hersteller;
  };
  const Fall faelle[] = {
      {{}, std::nullopt, {}},
      {{karte("a", 4.0), karte("b", 8.0)}, "b", {"nvidia"}},
      {{karte("a", 8.0), karte("b", 8.0)}, "a", {"nvidia"}},
      {{karte("anzeige", 16.0, false), karte("b", 2.0)}, "b", {"nvidia"}},
      {{karte("software", 1.0, false, "microsoft")}, std::nullopt, {}},
      {{karte("n1", 8.0), karte("uhd", 1.0, true, "intel"), karte("n2", 8.0)}, "n1", {"intel", "nvidia"}},
  };
  for (const auto& f : faelle) {
    const GpuBestand b{.adapter = f.adapter, .weg = "dxgi", .dauer_ms = 0.0, .grund = {}};
    const auto bester = b.bester();
    EXPECT_EQ(bester ? std::optional<std::string>(bester->name) : std::nullopt, f.bester);
    EXPECT_EQ(b.hersteller(), f.hersteller);
    EXPECT_EQ(b.vorhanden(), f.bester.has_value());
  }
  EXPECT_FALSE((GpuBestand{.adapter = {karte("a", 1.0)}, .weg = {}, .dauer_ms = 3.0, .grund = "x"}).sicher());
}

TEST(GpuBestandKette, TheFirstWayWithAnAdapterWinsAndTheOthersAreNotAsked) {
  struct Fall {
    const char* name;
    BestandWege wege;
    std::string weg;
    std::string grund;
    std::size_t adapter;
  };
  std::atomic<int> cim_rufe{0};
  const BestandWeg cim_zaehlt = [&] {
    ++cim_rufe;
    return std::vector<Adapter>{karte("cim", 4.0)};
  };
  const Fall faelle[] = {
      {"dxgi fails, registry answers",
       {{"dxgi", wirft("kaputt")}, {"registry", liefert({karte("reg", 2.0)})}, {"cim", cim_zaehlt}},
       "registry", "", 1},
      {"all empty",
       {{"dxgi", liefert({})}, {"registry", liefert({})}, {"cim", liefert({})}},
       "",
       "dxgi: nichts gemeldet; registry: nichts gemeldet; cim: nichts gemeldet", 0},
      {"errors and empties together",
       {{"dxgi", wirft("DXGI fehlt")}, {"registry", liefert({})}, {"cim", wirft("Zeitlimit")}},
       "", "dxgi: DXGI fehlt; registry: nichts gemeldet; cim: Zeitlimit", 0},
      {"only a basic render adapter",
       {{"dxgi", liefert({karte("Microsoft Basic Render Driver", 0.0, false, "microsoft")})},
        {"registry", liefert({})},
        {"cim", cim_zaehlt}},
       "dxgi", "", 1},
      {"no way at all", {}, "", "kein Weg lief", 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    set_bestand_wege(f.wege);
    const GpuBestand b = bestand_ermitteln();
    EXPECT_EQ(b.weg, f.weg);
    EXPECT_EQ(b.grund, f.grund);
    EXPECT_EQ(b.adapter.size(), f.adapter);
    EXPECT_GE(b.dauer_ms, 0.0);
  }
  EXPECT_EQ(cim_rufe.load(), 0);
  set_bestand_wege(std::nullopt);
}

TEST(GpuBestandKette, DriverVersionsOfADxgiAnswerComeFromTheRegistry) {
  struct Fall {
    const char* name;
    std::vector<Adapter> dxgi;
    BestandWeg registry;
    std::vector<std::string> treiber;
  };
  const Fall faelle[] = {
      {"registry fails: the list as it was",
       {karte("RTX", 8.0)}, wirft("kein Zugriff"), {""}},
      {"single pair under another name, the basic adapter keeps none",
       {karte("NVIDIA GeForce RTX 3060", 12.0), karte("Microsoft Basic Render Driver", 0.0, false)},
       liefert({karte("NVIDIA GeForce RTX 3060 Laptop GPU", 6.0, true, "nvidia", " 31.0.15.3623 "),
                karte("Microsoft Basic Display Adapter", 0.0, false, "microsoft", "10.0.1")}),
       {"31.0.15.3623", ""}},
      {"two cards not in the registry keep none",
       {karte("A", 8.0), karte("B", 8.0)}, liefert({karte("C", 4.0, true, "nvidia", "1.0")}), {"", ""}},
      {"names match trimmed and without case, the first entry counts",
       {karte("  Radeon RX 6600 ", 8.0), karte("Intel UHD", 1.0)},
       liefert({karte("radeon rx 6600", 0.0, true, "amd", "1.1"), karte("RADEON RX 6600", 0.0, true, "amd", "2.2"),
                karte("Intel  UHD", 0.0, true, "intel", "3.3")}),
       {"1.1", ""}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    set_bestand_wege(BestandWege{{"dxgi", liefert(f.dxgi)}, {"registry", f.registry}});
    const GpuBestand b = bestand_ermitteln();
    EXPECT_EQ(b.weg, "dxgi");
    EXPECT_EQ(b.grund, "");
    ASSERT_EQ(b.adapter.size(), f.treiber.size());
    for (std::size_t i = 0; i < f.treiber.size(); ++i) {
      EXPECT_EQ(b.adapter[i].treiber, f.treiber[i]);
      Adapter sonst = b.adapter[i];
      sonst.treiber = f.dxgi[i].treiber;
      EXPECT_EQ(sonst, f.dxgi[i]) << "only the driver changes";
    }
  }
  set_bestand_wege(std::nullopt);
}

TEST_F(Bestand, AFailingChainIsStoredAsUnknownWithItsReason) {
  set_bestand_wege(BestandWege{{"dxgi", []() -> std::vector<Adapter> { throw 7; }}});
  const auto b = bestand(LANGE);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->sicher());
  EXPECT_TRUE(b->adapter.empty());
  EXPECT_EQ(b->dauer_ms, 0.0);
  EXPECT_EQ(b->grund, "unbekannter Fehler");
}

TEST_F(Bestand, ManyReadersStartOneFillThatTheyNeverWaitForUnasked) {
  std::promise<void> weiter;
  std::shared_future<void> tor = weiter.get_future().share();
  std::atomic<int> laeufe{0};
  set_bestand_wege(BestandWege{{"dxgi", [&, tor] {
                                  ++laeufe;
                                  tor.wait();
                                  return std::vector<Adapter>{karte("rtx", 12.0)};
                                }}});
  std::vector<std::thread> leser;
  std::atomic<int> ohne{0};
  for (int i = 0; i < 16; ++i) {
    leser.emplace_back([&] {
      if (!bestand(0.0)) ++ohne;
    });
  }
  for (auto& l : leser) l.join();
  EXPECT_EQ(ohne.load(), 16) << "no reader waits while the fill runs";
  weiter.set_value();
  const auto b = bestand(LANGE);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->weg, "dxgi");
  EXPECT_EQ(b->bester()->name, "rtx");
  bestand_anstossen();
  EXPECT_TRUE(bestand(0.0)) << "cached";
  EXPECT_EQ(laeufe.load(), 1);

  bestand_zuruecksetzen();
  EXPECT_TRUE(bestand(LANGE)) << "a reset to none fills anew";
  EXPECT_EQ(laeufe.load(), 2);
}

TEST_F(Bestand, AResetStoresTheGivenInventory) {
  bestand_zuruecksetzen(GpuBestand{.adapter = {karte("a", 6.0)}, .weg = "cim", .dauer_ms = 0.0, .grund = {}});
  std::atomic<int> laeufe{0};
  set_bestand_wege(BestandWege{{"dxgi", [&] {
                                  ++laeufe;
                                  return std::vector<Adapter>{};
                                }}});
  const auto b = bestand(0.0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->weg, "cim");
  EXPECT_EQ(laeufe.load(), 0) << "a stored inventory is never taken again";
}

}  // namespace
}  // namespace quorvel::hardware
