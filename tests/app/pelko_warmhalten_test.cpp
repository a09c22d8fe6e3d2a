#include "app/engines/warmhalten.h"
#include "controller_fixture.h"
#include "models/hardware.h"

// Warm-keeping as construction starts it and the controller's end stops it.
namespace quorvel::start::testing_ctl {
namespace {

using Json = nlohmann::ordered_json;


class WarmhaltenAmController : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    auto bauen_vorher = b.verwaltung.build_engine;
    b.verwaltung.build_engine = [this, bauen_vorher](const config::Quelle& cfg) {
      ablauf.push_back("engine");
      return bauen_vorher(cfg);
    };
    b.verwaltung.warmhalten_starten = [this](config::Config& cfg) {
      ablauf.push_back("warmhalten");
      gestartet_mit = &cfg;
    };
    b.verwaltung.warmhalten_beenden = [this] { ablauf.push_back("beenden"); };
  }
  void TearDown() override {
    hardware::bestand_zuruecksetzen();
    ControllerFixture::TearDown();
  }
  std::vector<std::string> ablauf;
  config::Config* gestartet_mit = nullptr;
};

TEST_F(WarmhaltenAmController, StartedOnceBeforeTheFirstEngineAndEndedWhenTheControllerGoes) {
  auto c = bauen();
  EXPECT_EQ(gestartet_mit, &c->config()) << "the controller's own settings";
  ASSERT_GE(ablauf.size(), 2u);
  EXPECT_EQ(ablauf[0], "warmhalten");
  EXPECT_EQ(ablauf[1], "engine");
  EXPECT_EQ(std::count(ablauf.begin(), ablauf.end(), "warmhalten"), 1);
  c->_quit();
  // Its thread writes the settings: joined before they go.
  EXPECT_EQ(std::count(ablauf.begin(), ablauf.end(), "beenden"), 0) << "ended after the event loop";
  c.reset();
  EXPECT_EQ(std::count(ablauf.begin(), ablauf.end(), "beenden"), 1);
  EXPECT_EQ(std::count(ablauf.begin(), ablauf.end(), "warmhalten"), 1);
}

TEST_F(WarmhaltenAmController, AFailingStartIsLoggedAndTheControllerStillEndsIt) {
  b.verwaltung.warmhalten_starten = [](config::Config&) { throw Fehlschlag(); };
  auto c = bauen();
  EXPECT_NE(c->engine(), nullptr);
  EXPECT_NE(log().find("warmhalten_entscheiden"), std::string::npos);
  c.reset();
  EXPECT_EQ(std::count(ablauf.begin(), ablauf.end(), "beenden"), 1);
}

// The program's own warm-keeping, on a simulated inventory: the machine's
// best computing adapter decides, stored once.
TEST_F(WarmhaltenAmController, TheProgramsWarmKeepingReadsTheHardwareInventory) {
  struct Fall {
    std::vector<hardware::Adapter> adapter;
    bool warm;
  };
  const Fall faelle[] = {
      {{{.name = "rtx", .vendor = "nvidia", .vram_gb = 6.0, .luid = {}, .rechenwerk = true, .treiber = {}}}, true},
      {{{.name = "uhd", .vendor = "intel", .vram_gb = 5.99, .luid = {}, .rechenwerk = true, .treiber = {}}}, false},
      {{{.name = "basic", .vendor = "ms", .vram_gb = 16.0, .luid = {}, .rechenwerk = false, .treiber = {}}}, false},
      {{}, false},
  };
  for (const auto& f : faelle) {
    hardware::bestand_zuruecksetzen(hardware::GpuBestand{.adapter = f.adapter, .weg = "dxgi", .dauer_ms = 0.0, .grund = {}});
    const auto programm = controller::programm_bausteine().verwaltung;
    config::Config cfg(Json{{"backend", "whispercpp"}, {"engine_variant", "vulkan"}});
    programm.warmhalten_starten(cfg);
    programm.warmhalten_beenden();
    EXPECT_EQ(cfg.get("modell_warmhalten"), f.warm) << f.adapter.size();
  }
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
