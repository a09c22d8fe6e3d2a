#include <gtest/gtest.h>

#include <limits>

#include "core/json_text.h"
#include "data_folders.h"
#include "models/hardware.h"
#include "scoped_env.h"
#include "test_files.h"
#include "watch/absturz_bericht.h"

namespace quorvel::absturz_bericht {
namespace {

// A plain settings object for the cap keys.
class Einstellungen : public config::Einstellungen {
 public:
  Json daten = Json::object();
  Json get(const std::string& key, const Json& vorgabe) const override {
    return daten.contains(key) ? daten[key] : vorgabe;
  }
  void set(const std::string& key, const Json& value) override { daten[key] = value; }
  std::error_code save() override { return {}; }
};

class ZustellungTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::filesystem::create_directories(appdata());
  }
  void TearDown() override {
    set_freigabe({}, {});
    DataFolderTest::TearDown();
  }
  void bericht(const Json& j) { testing::write_file(_ausstehend_pfad(appdata()), json_text::dump(j)); }
  bool da() const { return std::filesystem::exists(_ausstehend_pfad(appdata())); }
  void zustimmung(std::string marke, double seit) {
    set_freigabe([] { return true; }, [marke, seit] { return std::pair(marke, seit); });
  }
  testing::UtcZone zone;
  Einstellungen cfg;
};

constexpr double T = 1796119200;  // 2026-12-01 10:00:00 UTC

TEST_F(ZustellungTest, APendingReportIsDueOnlyUnderTheConsentOfItsAccount) {
  EXPECT_FALSE(faellig(&cfg, appdata(), T));
  for (const char* kaputt : {"[1]", "\"x\"", "{}", "{kaputt"}) {
    testing::write_file(_ausstehend_pfad(appdata()), kaputt);
    EXPECT_FALSE(faellig(&cfg, appdata(), T));
    EXPECT_TRUE(da()) << kaputt;
  }
  struct Fall {
    Json bericht;
    bool zustimmung;
    std::string marke;
    double seit;
    bool soll;
    bool bleibt;
  };
  const Fall faelle[] = {
      {{{"passiert_at", T - 604800}, {"konto", "m"}}, true, "m", 0, true, true},
      {{{"passiert_at", T - 604801}, {"konto", "m"}}, false, "m", 0, false, false},
      {{{"passiert_at", T - 10}, {"konto", "m"}}, false, "m", 0, false, true},
      {{{"passiert_at", T - 10}, {"konto", "andere"}}, true, "m", 0, false, false},
      {{{"passiert_at", T - 10}}, true, "m", 0, false, false},
      {{{"passiert_at", T - 10}, {"konto", "m"}}, true, "m", T - 9, false, false},
      {{{"passiert_at", "1796119190"}, {"konto", "m"}}, true, "m", T - 10, true, true},
      {{{"passiert_at", nullptr}, {"start_ts", T - 5.5}, {"konto", "m"}}, true, "m", T - 6, true, true},
      {{{"passiert_at", T - 10}, {"konto", ""}}, true, "", 0, true, true},
  };
  for (std::size_t i = 0; i < std::size(faelle); ++i) {
    const auto& f = faelle[i];
    bericht(f.bericht);
    if (f.zustimmung) {
      zustimmung(f.marke, f.seit);
    } else {
      set_freigabe({}, {});
    }
    EXPECT_EQ(faellig(&cfg, appdata(), T), f.soll) << i;
    EXPECT_EQ(da(), f.bleibt) << i;
  }
  erledigt(appdata());
  erledigt(appdata());
  EXPECT_FALSE(da());
}

TEST_F(ZustellungTest, FiveReportsALocalDay) {
  zustimmung("m", 0);
  bericht({{"passiert_at", T - 10}, {"konto", "m"}});
  struct Fall {
    Json tag;
    Json n;
    bool soll;
  };
  const Fall faelle[] = {
      {"2026-12-01", 4, true},  {"2026-12-01", 5, false}, {"2026-11-30", 5, true},
      {"", 9, true},            {"2026-12-01", "5", false}, {"2026-12-01", "x", true},
  };
  for (const auto& f : faelle) {
    cfg.daten = {{"absturz_gesendet_tag", f.tag}, {"absturz_gesendet_n", f.n}};
    EXPECT_EQ(faellig(&cfg, appdata(), T), f.soll) << f.tag << f.n;
  }
  cfg.daten = Json::object();
  vermerke_gesendet(&cfg, T);
  vermerke_gesendet(&cfg, T + 60);
  EXPECT_EQ(cfg.daten.dump(), R"({"absturz_gesendet_tag":"2026-12-01","absturz_gesendet_n":2})");
  vermerke_gesendet(nullptr, T);
  // Midnight of the local day, not of UTC.
  testing::ScopedEnv tz("TZ", "XYZ-2");
  ::tzset();
  const double vor = T + 12 * 3600 - 60;  // 23:59 local
  EXPECT_EQ(tagesschluessel(vor), "2026-12-01");
  EXPECT_EQ(tagesschluessel(vor + 120), "2026-12-02");
  vermerke_gesendet(&cfg, vor + 120);
  EXPECT_EQ(cfg.daten["absturz_gesendet_n"], 1);
}

TEST_F(ZustellungTest, TheBlockCarriesOnlyCheckedTechnicalValues) {
  hardware::bestand_zuruecksetzen(hardware::GpuBestand{{hardware::Adapter{.name = "NVIDIA GeForce RTX 4090", .vendor = "nvidia", .vram_gb = 24, .luid = "", .rechenwerk = true, .treiber = ""}}, "test", 0, ""});
  Einstellungen c;
  c.daten = {{"backend", "whispercpp"}, {"engine_variant", "cuda"}};
  Json roh = {{"code", "A-101"},        {"modul", "C:\\Qt\\bin\\QT6CORE.DLL"}, {"ausnahme", "0xc0000005"},
              {"offset", "0x00ab12"},   {"modul_version", "6.4.2.0"},          {"passiert_at", T},
              {"laufzeit_s", 3600.7},   {"version", "2.1.0"},                  {"beim_loslassen", true},
              {"sekunden_seit_loslassen", 7}, {"stationen", "aufgenommen,gesichert"}, {"konto", "m"},
              {"text", "geheim C:\\Users\\ann"}};
  Json block = sammle(roh, &c, appdata());
  hardware::bestand_zuruecksetzen();
  EXPECT_EQ(block.dump(),
            R"({"code":"A-101","ausnahme":"0xc0000005","modul":"Qt6Core.dll","modul_version":"6.4.2.0",)"
            R"("offset":"0x00ab12","signatur":"qt6core.dll|6.4.2.0|0x00ab12","app_version":"2.1.0",)"
            R"("backend":"whispercpp","engine_variant":"cuda","gpu_name":"NVIDIA","laufzeit_s":3600,)"
            R"("beim_loslassen":true,"sekunden_seit_loslassen":7,"diktat_offen":true,)"
            R"("stationen":"aufgenommen,gesichert","passiert_at":1796119200})");
  // A module off the list takes its signature with it; the code stands in.
  Json fremd = sammle({{"code", "A-107"}, {"modul", "treiber.dll"}, {"beim_loslassen", false}}, nullptr, std::nullopt);
  EXPECT_FALSE(fremd.contains("modul"));
  EXPECT_EQ(fremd["signatur"], "a-107|-|-");
  EXPECT_EQ(fremd["beim_loslassen"], false);
  EXPECT_THROW(sammle({{"laufzeit_s", "inf"}}, nullptr, std::nullopt), Bereichsfehler);
  EXPECT_LT(_groesse(begrenze(block)), MAX_BYTES);
  EXPECT_EQ(begrenze(block), block);
}

TEST(BlockGroesse, LongFieldsAreCutAndTheRestDroppedInOrder) {
  Json d = {{"code", "A-101"}, {"signatur", "a-101|-|-"}, {"diktat_offen", true},
            {"stationen", "aufgenommen," + std::string(5000, 'x')}, {"laufzeit_s", 5}};
  Json b = begrenze(d);
  EXPECT_FALSE(b.contains("stationen"));  // not a chain of stations
  EXPECT_EQ(b["code"], "A-101");
  EXPECT_EQ(_signatur("A-105", nullptr, nullptr, nullptr), "a-105|-|-");
  EXPECT_EQ(_signatur(nullptr, "Qt6Core.dll", "", nullptr), "qt6core.dll|-|-");
  EXPECT_EQ(_modulname("C:\\x\\y\\"), std::nullopt);
  EXPECT_EQ(_modulname("\\\\srv\\share\\ggml.dll"), "ggml.dll");
  EXPECT_EQ(_groesse(Json{{"a", "ü"}, {"b", 1}}), std::string(R"({"a":"ü","b":1})").size());
  EXPECT_EQ(_grenze("signatur"), 120u);
  EXPECT_EQ(_grenze("win_build"), 64u);
}

}  // namespace
}  // namespace quorvel::absturz_bericht
