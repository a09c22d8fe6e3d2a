#include "dictation/nachbearbeitung_modell/einstufung.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "data_folders.h"
#include "platform/cpu_info.h"
#include "platform/disk_space.h"
#include "platform/memory_status.h"
#include "platform/power_status.h"
#include "platform/presence.h"
#include "test_files.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t REICHLICH = 100LL * 1024 * 1024 * 1024;

Umgebung maschine(double gemm, bool avx2, int kerne = 0, double frei = 0.0) {
  return {.gemm_gflops = gemm, .ram_gb = 0.0, .ram_frei_gb = frei, .phys_kerne = kerne, .avx2 = avx2,
          .platz_frei = 0, .am_netz = std::nullopt, .vram_frei_gb = 0.0, .bench_status = {}, .t_fenster_s = 0.0};
}

Umgebung stark(double gemm, int kerne) {
  auto u = maschine(gemm, true, kerne, 16.0);
  u.platz_frei = REICHLICH;
  return u;
}

Einstufung bewerte(const Umgebung& u) { return einstufung(nullptr, &u); }

struct Fall {
  const char* name;
  Umgebung u;
  int sprosse;
  const char* fehlt;
  int wahl_bis;
};

TEST(Einstufung, RatesEachMachineOntoOneRung) {
  const std::vector<Fall> faelle = {
      {"nothing measured", maschine(0.0, false), 1, "ein neuerer Prozessor", 1},
      {"only unmeasured speed", maschine(0.0, true), 1, "mehr Rechenleistung", 2},
      {"just too slow", maschine(7.9, true), 1, "mehr Rechenleistung", 2},
      {"minimum inclusive", maschine(8.0, true), 2, "mehr Rechenleistung", 3},
      {"fast but old processor", maschine(500.0, false), 1, "ein neuerer Prozessor", 1},
      {"everything", stark(500.0, 8), 7, "", 7},
      {"speed short of the top", stark(399.0, 8), 6, "mehr Rechenleistung", 7},
      {"too few cores cost only time", stark(300.0, 4), 5, "6 Rechenkerne", 6},
      {"too little free memory blocks", maschine(60.0, true, 0, 1.2), 1, "1,5 GB freier Arbeitsspeicher", 1},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto e = einstufung(nullptr, &f.u);
    EXPECT_EQ(e.sprosse->nummer, f.sprosse);
    EXPECT_EQ(e.fehlt_fuer_hoeher, f.fehlt);
    EXPECT_EQ(e.wahl_bis, f.wahl_bis);
    EXPECT_EQ(hoechste_sprosse(f.u).nummer, f.sprosse);
    EXPECT_EQ(hoechste_wahl_nummer(&e), f.wahl_bis);
    EXPECT_EQ(e.gemessen, f.u.gemm_gflops > 0.0);
    EXPECT_DOUBLE_EQ(e.gemm, f.u.gemm_gflops);
    EXPECT_EQ(e.warnung, "");
  }
  EXPECT_EQ(hoechste_wahl_nummer(nullptr), 1);
}

TEST(Einstufung, DiskSpaceBlocksEveryModelRungAndSpeedOnlyCosts) {
  auto u = stark(1000.0, 8);
  u.platz_frei = 300LL * 1048576;
  const std::vector<std::pair<int, const char*>> noetig = {
      {2, "340 MB Platz"}, {3, "353 MB Platz"}, {4, "417 MB Platz"},
      {5, "578 MB Platz"}, {6, "644 MB Platz"}, {7, "644 MB Platz"}};
  for (const auto& [n, satz] : noetig) {
    EXPECT_EQ(_traegt(*sprosse(n), u), satz) << n;
    EXPECT_EQ(_unmoeglich(*sprosse(n), u), satz) << n;
  }
  EXPECT_EQ(einstufung(nullptr, &u).sprosse->nummer, 1);
  EXPECT_EQ(einstufung(nullptr, &u).wahl_bis, 1);
  u.platz_frei = 0;  // not measured never blocks
  EXPECT_EQ(einstufung(nullptr, &u).sprosse->nummer, 7);

  // Too slow and too few cores: carried no more, still possible.
  const auto langsam = maschine(1.0, true, 1, 0.0);
  EXPECT_EQ(_traegt(*sprosse(6), langsam), "mehr Rechenleistung");
  EXPECT_EQ(_unmoeglich(*sprosse(6), langsam), "");
  EXPECT_EQ(_traegt(*sprosse(1), maschine(0.0, false)), "");
}

TEST(Einstufung, ReasonsNameTheSpeedTheTimeAndTheRungAbove) {
  const auto gemessen = bewerte(stark(434.36, 8));
  ASSERT_EQ(gemessen.gruende.size(), 2u);
  EXPECT_EQ(gemessen.grund(),
            "Quorvel hat die Rechenleistung dieses Prozessors gemessen: 434 Milliarden Rechenschritte je Sekunde.");
  EXPECT_EQ(gemessen.gruende[1].rfind("Hier braucht das rund ", 0), 0u);
  EXPECT_NE(gemessen.gruende[1].find(" Sekunden je Diktat von 200 Woertern."), std::string::npos);

  const auto ungemessen = bewerte(maschine(0.0, true));
  EXPECT_EQ(ungemessen.gruende,
            std::vector<std::string>{"Quorvel konnte die Rechenleistung dieses Rechners nicht messen. Solange das "
                                     "so ist, laeuft die Nachbesserung nach Regeln - die braucht keine Messung und "
                                     "kostet nichts."})
      << "rung 2 may be chosen, but no time can be named for it";

  // Rung 1 computes nothing, so the rung above is told by its own time.
  const auto unten = bewerte(maschine(4.0, true));
  ASSERT_EQ(unten.gruende.size(), 2u);
  EXPECT_EQ(unten.gruende[1].rfind("Eine Stufe hoeher kannst du trotzdem waehlen; sie braucht hier rund ", 0), 0u);
  EXPECT_NE(unten.gruende[1].find(" Sekunden je Diktat."), std::string::npos);

  // Rungs 6 and 7 compute alike.
  const auto gleich = bewerte(stark(399.0, 8));
  EXPECT_EQ(gleich.gruende.back(), "Eine Stufe hoeher kannst du trotzdem waehlen; sie kostet hier nicht mehr Zeit.");

  const auto teurer = bewerte(stark(300.0, 4));
  EXPECT_EQ(teurer.gruende.back().rfind("Eine Stufe hoeher kannst du trotzdem waehlen; sie braucht hier rund ", 0),
            0u);
  EXPECT_NE(teurer.gruende.back().find(" Sekunden statt "), std::string::npos);
}

TEST(Einstufung, AtMostOneWarningFirstMatchWins) {
  // Carries rung 4 (2.5 GiB free needed, warned below 3.0).
  const auto mit = [](double frei, std::optional<bool> netz, double t_fenster) {
    auto u = maschine(60.0, true, 4, frei);
    u.platz_frei = REICHLICH;
    u.am_netz = netz;
    u.t_fenster_s = t_fenster;
    return u;
  };
  const std::string wenig =
      "Im Moment sind nur 2,9 GB Arbeitsspeicher frei. Schliesse grosse Programme, sonst faengt Windows an, Teile "
      "davon auf die Festplatte auszulagern - und dann wird alles langsam, nicht nur die Nachbesserung.";
  const std::string akku =
      "Dieses Geraet laeuft auf Akku. Jede Nachbesserung rechnet bei jedem Diktat mit und verkuerzt die "
      "Akkulaufzeit.";
  const std::string erkennung =
      "Dieser Rechner braucht schon fuer die Spracherkennung rund 7 Sekunden je Diktat. Die Nachbesserung kommt dazu.";
  const std::vector<std::pair<Umgebung, std::string>> faelle = {
      {mit(2.9, true, 0.0), wenig},
      {mit(2.9, false, 9.0), akku},
      {mit(4.0, std::nullopt, 7.0), erkennung},
      {mit(4.0, true, 6.0), ""},
  };
  for (const auto& [u, satz] : faelle) {
    const auto e = einstufung(nullptr, &u);
    EXPECT_EQ(e.sprosse->nummer, 4);
    EXPECT_EQ(e.warnung, satz);
  }
}

TEST(Einstufung, StoredValuesThatAreNoNumberFail) {
  for (const char* key : {"sprosse_gemm_gflops", "t_fenster_s"}) {
    Json cfg = {{"sprosse_gemm_gflops", 50.0}};
    cfg[key] = "schnell";
    EXPECT_THROW(einstufung(cfg), std::invalid_argument) << key;
  }
  int geschrieben = 0;
  EXPECT_THROW(gemm_bei_bedarf({{"sprosse_gemm_gflops", Json::array()}}, [&](auto&&...) { ++geschrieben; }),
               std::invalid_argument);
  EXPECT_EQ(geschrieben, 0);
}

TEST(Einstufung, SpeedIsMeasuredOncePerHardware) {
  std::vector<std::pair<std::string, Json>> geschrieben;
  const Schreibe schreibe = [&](const std::string& k, const Json& v) { geschrieben.emplace_back(k, v); };
  const Json gleich = {{"sprosse_gemm_gflops", 77.5}, {"sprosse_gemm_hw", "abc"}, {"hw_fingerprint", "abc"}};
  EXPECT_DOUBLE_EQ(gemm_bei_bedarf(gleich, schreibe), 77.5);
  EXPECT_DOUBLE_EQ(gemm_bei_bedarf({{"sprosse_gemm_gflops", 77.5}}, schreibe), 77.5) << "two empty prints match";
  EXPECT_TRUE(geschrieben.empty());

  Json anders = gleich;
  anders["hw_fingerprint"] = "neu";
  const double wert = gemm_bei_bedarf(anders, schreibe);
  ASSERT_GT(wert, 0.0) << "this machine's product could not be measured";
  ASSERT_EQ(geschrieben.size(), 2u);
  EXPECT_EQ(geschrieben[0], (std::pair<std::string, Json>{"sprosse_gemm_gflops", wert}));
  EXPECT_EQ(geschrieben[1], (std::pair<std::string, Json>{"sprosse_gemm_hw", "neu"}));
}

class RungChoice : public ::testing::Test {
 protected:
  void TearDown() override { FREIGEGEBEN = false; }
  // Carries rung 4, may choose up to 5.
  const Einstufung vier{.sprosse = sprosse(4), .gruende = {}, .fehlt_fuer_hoeher = {}, .warnung = {}, .gemm = 60.0,
                        .gemessen = true, .wahl_bis = 5};
};

TEST_F(RungChoice, TheRunningRungFollowsTheChoiceWithinWhatIsAllowed) {
  FREIGEGEBEN = true;
  const Json ja = true;
  const std::vector<std::pair<Json, int>> faelle = {
      {{{"sprosse", 7}, {"sprosse_bestaetigt", ja}}, 5},
      {{{"sprosse", "Auto "}, {"sprosse_bestaetigt", ja}}, 4},
      {{{"sprosse", "irgendwas"}, {"sprosse_bestaetigt", ja}}, 4},
      {{{"sprosse", "satzenden"}, {"sprosse_bestaetigt", ja}}, 2},
      {{{"sprosse_bestaetigt", ja}}, 4},
      {{{"sprosse", 3}}, 1},
      {{{"sprosse", 3}, {"sprosse_bestaetigt", ja}, {"enabled", false}}, 1},
      {{{"sprosse", 3}, {"sprosse_bestaetigt", ja}, {"nachbearbeitung", false}}, 1},
      {{{"sprosse", "regeln"}}, 1},
  };
  for (const auto& [cl, nummer] : faelle) EXPECT_EQ(sprosse_von(cl, &vier).nummer, nummer) << cl.dump();
  EXPECT_EQ(sprosse_von({{"sprosse", 3}, {"sprosse_bestaetigt", ja}}).nummer, 1) << "no rating";
  FREIGEGEBEN = false;
  EXPECT_EQ(sprosse_von({{"sprosse", 3}, {"sprosse_bestaetigt", ja}}, &vier).nummer, 1) << "not released";
}

TEST_F(RungChoice, PunctuationTabState) {
  EXPECT_EQ(zeichen_stand(Json::object(), &vier).dump(),
            R"({"stufen":[1,2,4,6],"laeuft":1,"wahl":"auto","waehlbar":[1],"grund":{"2":"offen","4":"offen",)"
            R"("6":"offen"},"gesperrt":true})");
  FREIGEGEBEN = true;
  const auto stand = zeichen_stand({{"sprosse", " 5"}, {"sprosse_bestaetigt", true}}, &vier);
  EXPECT_EQ(stand.dump(),
            R"({"stufen":[1,2,4,6],"laeuft":4,"wahl":"5","waehlbar":[1,2,4],"grund":{"6":"schwach"},)"
            R"("gesperrt":false})");
  EXPECT_EQ(zeichen_stand(nullptr)["waehlbar"], Json::array({1})) << "no rating";
}

class MachineFacts : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::set_frozen_for_tests(true);
  }
  void TearDown() override {
    platform::set_memory_table({});
    platform::set_cpu_table({});
    platform::set_power_supply_folder({});
    platform::set_simulated_power_status(std::nullopt);
    platform::set_statvfs({});
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }
};

TEST_F(MachineFacts, EachFactIsReadOnItsOwnAndNothingIsStored) {
  testing::write_file(work() / "meminfo", "MemTotal: 8388608 kB\nMemAvailable: 3145728 kB\n");
  testing::write_file(work() / "cpuinfo",
                      "processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\nflags\t\t: sse avx2\n\n"
                      "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 0\nflags\t\t: sse avx2\n\n"
                      "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 1\nflags\t\t: sse avx2\n\n");
  // The kernel's supplies say mains while the power service says battery:
  // the program asks one source, the same the rest of it asks.
  testing::write_file(work() / "strom" / "AC" / "type", "Mains\n");
  testing::write_file(work() / "strom" / "AC" / "online", "1\n");
  platform::set_simulated_power_status(platform::PowerStatus{.on_battery = true, .battery_percent = 40, .saver_on = false});
  platform::set_memory_table(work() / "meminfo");
  platform::set_cpu_table(work() / "cpuinfo");
  platform::set_power_supply_folder(work() / "strom");
  platform::set_statvfs([](const char*, struct statvfs* out) {
    *out = {};
    out->f_bavail = 1000;
    out->f_frsize = 4096;
    return 0;
  });
  const Json cfg = {{"sprosse_gemm_gflops", 123.4}, {"bench_status", "ok"}, {"t_fenster_s", 2.5}};
  const auto u = umgebung_lesen(cfg);
  EXPECT_DOUBLE_EQ(u.ram_gb, 8.0);
  EXPECT_DOUBLE_EQ(u.ram_frei_gb, 3.0);
  EXPECT_EQ(u.phys_kerne, 2);
  EXPECT_TRUE(u.avx2);
  EXPECT_EQ(u.am_netz, false);
  EXPECT_EQ(u.platz_frei, 4096000);
  EXPECT_DOUBLE_EQ(u.gemm_gflops, 123.4);
  EXPECT_EQ(u.bench_status, "ok");
  EXPECT_DOUBLE_EQ(u.t_fenster_s, 2.5);
  EXPECT_DOUBLE_EQ(u.vram_frei_gb, 0.0);

  // Unreadable facts stay empty; a failed memory table ends the core count's
  // step too, the others go on.
  platform::set_memory_table(work() / "fehlt");
  platform::set_cpu_table(work() / "fehlt");
  platform::set_statvfs({});
  const auto leer = umgebung_lesen(nullptr, false);
  EXPECT_DOUBLE_EQ(leer.ram_gb, 0.0);
  EXPECT_EQ(leer.phys_kerne, 0);
  EXPECT_FALSE(leer.avx2);
  EXPECT_EQ(leer.platz_frei, 0) << "the model folder does not exist yet";
  EXPECT_EQ(leer.am_netz, false);
  platform::set_simulated_power_status(platform::PowerStatus{.on_battery = std::nullopt, .battery_percent = std::nullopt,
                                                             .saver_on = std::nullopt});
  EXPECT_EQ(umgebung_lesen(nullptr, false).am_netz, std::nullopt) << "the line status is not known";
  EXPECT_DOUBLE_EQ(leer.gemm_gflops, 0.0) << "measuring was not allowed";
  EXPECT_EQ(einstufung(nullptr, &leer).sprosse->nummer, 1);

  // Without core ids the processors count.
  platform::set_memory_table(work() / "meminfo");
  testing::write_file(work() / "ohne_kerne", "processor\t: 0\nflags\t: sse\n\nprocessor\t: 1\nflags\t: sse\n");
  platform::set_cpu_table(work() / "ohne_kerne");
  EXPECT_EQ(umgebung_lesen(nullptr, false).phys_kerne, 2);
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
