#include "dictation/injection/injector/erreichbarkeit.h"

#include <gtest/gtest.h>

#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "sim_desktop.h"

namespace quorvel::injector {
namespace {

using platform::sim::Pump;
using platform::Micros;
using std::chrono::milliseconds;

class ErreichbarkeitTest : public testing::SimDesktopTest {
 protected:
  void SetUp() override {
    setze_protokoll([this](const std::string& z) { zeilen.push_back(z); });
  }
  void TearDown() override {
    setze_protokoll({});
    setze_sende_roh({});
  }
  platform::Hwnd mit_stufe(std::optional<std::uint32_t> stufe) {
    return desk.add_window({.pid = desk.add_process({.integrity = stufe})});
  }
  std::vector<std::string> zeilen;
};

TEST_F(ErreichbarkeitTest, HigherOnlyWhenBothLevelsAreKnownAndTheTargetsIsGreater) {
  EXPECT_TRUE(_ziel_laeuft_hoeher(mit_stufe(0x3000)));
  EXPECT_FALSE(_ziel_laeuft_hoeher(mit_stufe(0x2000)));
  EXPECT_FALSE(_ziel_laeuft_hoeher(mit_stufe(std::nullopt)));
  EXPECT_FALSE(_ziel_laeuft_hoeher(0));
  desk.set_own_integrity(0x3000);
  EXPECT_FALSE(_ziel_laeuft_hoeher(mit_stufe(0x2000)));
  EXPECT_EQ(_integritaetsstufe(desk.own_pid()), 0x3000u);
  // Every process and token handle opened on the way was closed again.
  EXPECT_GT(desk.trace().count("handle"), 0u);
  for (const auto& [h, entry] : desk.state()->handles) {
    EXPECT_NE(entry.kind, platform::sim::HandleKind::token);
    EXPECT_NE(entry.kind, platform::sim::HandleKind::process);
  }
}

TEST_F(ErreichbarkeitTest, RightsCheckRecordsTheReasonAndLogsOnce) {
  std::vector<std::string> gruende;
  _pruefe_zielrechte(mit_stufe(0x3000), [&](const std::string& g) { gruende.push_back(g); });
  EXPECT_EQ(gruende, std::vector<std::string>{"rechte"});
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0],
            "ziel laeuft mit hoeheren Rechten als Quorvel - Windows verwirft unsere "
            "Tastenereignisse (Rechteschranke)");
  _pruefe_zielrechte(mit_stufe(0x2000), [&](const std::string& g) { gruende.push_back(g); });
  EXPECT_EQ(gruende.size(), 1u);
}

TEST_F(ErreichbarkeitTest, PickupProbeAnswersByPumpMode) {
  struct Case {
    Pump pump;
    Micros slow_by;
    std::string status;
    Micros dauer;
  };
  const Case cases[] = {
      {Pump::answers, Micros{0}, PUMPT_JA, Micros{0}},
      {Pump::slow, milliseconds(600), PUMPT_JA, milliseconds(850)},
      {Pump::slow, milliseconds(1500), PUMPT_STUMM, milliseconds(1250)},
      {Pump::hung, Micros{0}, PUMPT_STUMM, Micros{0}},
      {Pump::access_denied, Micros{0}, PUMPT_RECHTE, Micros{0}},
  };
  for (const auto& c : cases) {
    const auto w = desk.add_window({.pump = c.pump, .slow_by = c.slow_by});
    const auto start = desk.clock().now();
    EXPECT_EQ(_abholstatus(w), c.status);
    EXPECT_EQ(elapsed_since(start), c.dauer);
  }
  EXPECT_EQ(_ziel_pumpt(mit_stufe(0x3000)), PUMPT_RECHTE);
  EXPECT_EQ(_ziel_pumpt(0x7777), PUMPT_JA);  // an invalid handle blames nobody
  EXPECT_EQ(_ziel_pumpt(0), PUMPT_JA);
}

TEST_F(ErreichbarkeitTest, SubstituteSenderSilencesProbesAndRightsCheck) {
  setze_sende_roh([](const Ereignisse& e) { return SendeErgebnis{static_cast<std::uint32_t>(e.size()), 0}; });
  EXPECT_FALSE(_echte_eingabe_aktiv());
  EXPECT_EQ(_ziel_pumpt(desk.add_window({.pump = Pump::hung})), PUMPT_JA);
  bool gemerkt = false;
  _pruefe_zielrechte(mit_stufe(0x3000), [&](const std::string&) { gemerkt = true; });
  EXPECT_FALSE(gemerkt);
  EXPECT_TRUE(zeilen.empty());
}

TEST_F(ErreichbarkeitTest, SubstituteProbeIsNormalised) {
  setze_ziel_holt_ab([](platform::Hwnd h) -> Abholantwort {
    if (h == 1) return true;
    if (h == 2) return false;
    return std::string("rechte");
  });
  EXPECT_EQ(_abholstatus(1), PUMPT_JA);
  EXPECT_EQ(_abholstatus(2), PUMPT_STUMM);
  EXPECT_EQ(_abholstatus(3), PUMPT_RECHTE);
  setze_ziel_holt_ab({});
}

TEST(Erreichbarkeit, StatusMappingAndWindowChange) {
  EXPECT_EQ(_als_pumpstatus(true), "ja");
  EXPECT_EQ(_als_pumpstatus(false), "stumm");
  EXPECT_EQ(_als_pumpstatus(std::monostate{}), "stumm");
  EXPECT_EQ(_als_pumpstatus(std::string()), "stumm");
  EXPECT_EQ(_als_pumpstatus(std::string("rechte")), "rechte");
  EXPECT_FALSE(_fenster_gewechselt(std::nullopt, 5));
  EXPECT_FALSE(_fenster_gewechselt(5, 0));
  EXPECT_FALSE(_fenster_gewechselt(5, 5));
  EXPECT_TRUE(_fenster_gewechselt(5, 6));
}

TEST(ErreichbarkeitOhneWindows, EverythingBlamesNobody) {
  platform::use_simulated_desktop(nullptr);
  EXPECT_EQ(_ziel_holt_ab(42), PUMPT_JA);
  EXPECT_FALSE(_ziel_laeuft_hoeher(42));
  EXPECT_FALSE(_integritaetsstufe(1));
}

}  // namespace
}  // namespace quorvel::injector
