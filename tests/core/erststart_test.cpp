#include "core/erststart.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_einstellungen.h"

namespace quorvel::erststart {
namespace {

using J = nlohmann::ordered_json;
using testing::TestEinstellungen;

class Erststart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The audio layer's resolution, reduced to what the decision relies on:
    // an explicitly chosen device missing from the list is "weg".
    set_mikro_aufloesung([](const config::Quelle& cfg, const J& geraete) -> std::string {
      J gewaehlt = cfg.get("input_device_kennung", nullptr);
      if (gewaehlt.is_null()) return "standard";
      for (const auto& g : geraete) {
        if (g.value("name", "") == gewaehlt) return "genau";
      }
      return STAND_WEG;
    });
  }
  void TearDown() override { set_mikro_aufloesung({}); }
  const J geraete = J::parse(R"([{"name": "Headset"}, {"name": "Webcam"}])");
};

TEST_F(Erststart, EntscheidungsTabelle) {
  struct Fall {
    const char* letzte;
    const char* notiz;
    bool hw;
    const char* mikro;
    const char* grund;
  };
  const Fall faelle[] = {
      {"1.0.40", "1.0.41 ", false, nullptr, NORMAL},
      {"1.0.40", "1.0.39", false, nullptr, NEUINSTALLATION},
      {"1.0.40", "", true, nullptr, NEUINSTALLATION},
      {"1.0.40", "1.0.41", false, "Weg-Mikro", NORMAL},
      {"", "", false, nullptr, NORMAL},
      {"1.0.41", "", true, nullptr, HARDWARE},
      {"1.0.41", "", false, "Weg-Mikro", MIKROFON},
      {"1.0.41", "", false, "Headset", NORMAL},
      {"1.0.41", "1.0.50", false, nullptr, NORMAL},  // a failed update: the note does not fit
  };
  for (const auto& f : faelle) {
    TestEinstellungen cfg(J{{K_LETZTE_VERSION, f.letzte}, {K_UPDATE_NOTIZ, f.notiz}});
    if (f.mikro) cfg.daten["input_device_kennung"] = f.mikro;
    EXPECT_EQ(pruefe(cfg, "1.0.41", f.hw, geraete), f.grund) << f.letzte << " " << f.notiz;
    EXPECT_EQ(cfg.daten[K_LETZTE_VERSION], "1.0.41");
    EXPECT_EQ(cfg.daten[K_UPDATE_NOTIZ], "");
    EXPECT_EQ(cfg.daten[K_MIKRO_STAND], "Headset|Webcam");
    EXPECT_EQ(cfg.daten.contains(K_UPDATE_FERTIG), std::string(f.notiz) == "1.0.41 " || std::string(f.notiz) == "1.0.41");
    EXPECT_EQ(cfg.saves, 0);
  }
}

TEST_F(Erststart, UpdateWirdEinmalGemeldet) {
  TestEinstellungen cfg(J{{K_LETZTE_VERSION, "1.0.40"}, {K_UPDATE_NOTIZ, "1.0.41 "}});
  EXPECT_EQ(pruefe(cfg, "1.0.41", false, J::array()), NORMAL);
  EXPECT_EQ(cfg.daten[K_UPDATE_FERTIG], "1.0.41");
  EXPECT_EQ(hole_update_fertig(cfg), "1.0.41");
  EXPECT_EQ(cfg.saves, 1);
  EXPECT_EQ(hole_update_fertig(cfg), "");
  EXPECT_EQ(cfg.saves, 1);
  cfg.daten[K_UPDATE_FERTIG] = "1.0.42";
  cfg.save_scheitert = true;
  EXPECT_EQ(hole_update_fertig(cfg), "1.0.42");
}

TEST_F(Erststart, LeereListeUndStandardgeraet) {
  TestEinstellungen cfg(J{{K_LETZTE_VERSION, "1.0.41"}, {"input_device_kennung", "Weg"}});
  EXPECT_EQ(pruefe(cfg, "1.0.41", false, J::array()), NORMAL);
  EXPECT_FALSE(cfg.daten.contains(K_MIKRO_STAND));
  TestEinstellungen standard(J{{K_LETZTE_VERSION, "1.0.41"}});
  EXPECT_EQ(pruefe(standard, "1.0.41", false, J::parse(R"([{"name": "X"}])")), NORMAL);
  set_mikro_aufloesung([](const config::Quelle&, const J&) -> std::string { throw std::runtime_error("audio"); });
  EXPECT_FALSE(gewaehltes_fehlt(cfg, geraete));
}

TEST_F(Erststart, OhneLaufendeVersion) {
  TestEinstellungen cfg(J{{K_LETZTE_VERSION, "1.0.40"}});
  EXPECT_EQ(pruefe(cfg, "  ", false, nullptr), NORMAL);
  EXPECT_EQ(cfg.daten[K_LETZTE_VERSION], "1.0.40");
}

TEST(ErststartMikro, KurzformDerNamen) {
  EXPECT_EQ(mikro_stand(J::parse(R"([{"name": "b"}, {"name": "A"}, "a", {"name": "A"}, {"id": 3}, null, " ", false])")),
            "A|a|b");
  EXPECT_EQ(mikro_stand(J::array()), "");
  EXPECT_EQ(mikro_stand(nullptr), "");
}

TEST(ErststartNotiz, UpdateNotiz) {
  EXPECT_FALSE(notiz_passt("", ""));
  EXPECT_TRUE(notiz_passt(" 1.0.41", "1.0.41 "));
  EXPECT_FALSE(notiz_passt("1.0.41", "1.0.42"));
  TestEinstellungen cfg;
  notiere_update(cfg, "   ");
  EXPECT_EQ(cfg.saves, 0);
  EXPECT_FALSE(cfg.daten.contains(K_UPDATE_NOTIZ));
  notiere_update(cfg, " 1.0.43 ");
  EXPECT_EQ(cfg.daten[K_UPDATE_NOTIZ], "1.0.43");
  EXPECT_EQ(cfg.saves, 1);
  cfg.save_scheitert = true;
  EXPECT_NO_THROW(notiere_update(cfg, "1.0.44"));
}

}  // namespace
}  // namespace quorvel::erststart
