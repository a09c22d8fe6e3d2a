#include "notes/sprachnotizen/dienst/verbrauch_anschluss.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "data_folders.h"
#include "notes/verbrauch/verbrauch.h"

namespace quorvel::sprachnotizen::dienst {
namespace {

namespace vb = verbrauch;

struct StilleQuelle : vb::Quelle {
  std::optional<vb::ProzessMessung> prozess(vb::Pid) override { return std::nullopt; }
  std::optional<std::int64_t> ram_gesamt() override { return std::nullopt; }
  std::optional<vb::GpuAntwort> gpu(const std::set<vb::Pid>&) override { return std::nullopt; }
  void schliessen() override { ++geschlossen; }
  int geschlossen = 0;
};

class VerbrauchAnschluss : public testing::DataFolderTest {};

TEST_F(VerbrauchAnschluss, TheNeighbourDrivesTheMeter) {
  auto quelle = std::make_shared<StilleQuelle>();
  VerbrauchAuftrag auftrag{work() / "daten", std::shared_ptr<vb::Quelle>(quelle),
                           [](const std::string&) { return std::optional<std::vector<std::string>>{{"m"}}; }};
  const auto nachbar = verbrauch_anschluss()(auftrag);
  const auto messung = verbrauch_messung(nachbar);
  ASSERT_TRUE(messung);
  EXPECT_EQ(messung->daten, work() / "daten");

  nachbar->server_melden("haupt", [] { return std::optional<int>(11); });
  nachbar->server_melden("weck", [] { return std::optional<int>(12); });
  EXPECT_EQ(messung->prozesse->zuordnung(), (std::vector<std::pair<int, vb::Pid>>{{vb::GROSSES, 11}, {vb::WECKWORT, 12}}));
  nachbar->server_melden("haupt", {});
  EXPECT_EQ(messung->prozesse->zuordnung(), (std::vector<std::pair<int, vb::Pid>>{{vb::WECKWORT, 12}}));

  nachbar->titel_einstellen("http://127.0.0.1:11434", "m");
  EXPECT_FALSE(messung->titel->jetzt_zaehlen());
  nachbar->titel_genutzt();
  EXPECT_EQ(messung->titel->jetzt_zaehlen(), (vb::TitelModell{"http://127.0.0.1:11434", "m"}));

  nachbar->aktiv(true);
  EXPECT_TRUE(messung->laeuft());
  // The first sample builds the sampler over the source.
  const auto bis = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!messung->letzte() && std::chrono::steady_clock::now() < bis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(messung->letzte());
  nachbar->schliessen();
  EXPECT_FALSE(messung->laeuft());
  EXPECT_EQ(quelle->geschlossen, 1);
}

TEST_F(VerbrauchAnschluss, AnyOtherNeighbourHasNoMeter) {
  struct Fremd final : Verbrauch {
    void titel_genutzt() override {}
    void titel_einstellen(const std::string&, const std::string&) override {}
    void schliessen() override {}
  };
  EXPECT_FALSE(verbrauch_messung(std::make_shared<Fremd>()));
  EXPECT_FALSE(verbrauch_messung(nullptr));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
