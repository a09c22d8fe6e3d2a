#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "dictation/nachbearbeitung_modell/einstufung.h"
#include "dictation/nachbearbeitung_modell/stufen.h"
#include "dictation/nachbearbeitung_modell/texte.h"
#include "platform/cpu_info.h"
#include "platform/disk_space.h"
#include "platform/memory_status.h"
#include "test_files.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
namespace nm = nachbearbeitung_modell;

// A machine of known facts: eight cores, with or without AVX2, 16 GB free
// memory and a roomy disk; its speed is stored for its fingerprint, so no
// view measures unless a test takes the speed away.
class Leiter : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    maschine(true);
    testing::write_file(work() / "meminfo", "MemTotal: 33554432 kB\nMemAvailable: 16777216 kB\n");
    platform::set_memory_table(work() / "meminfo");
    platform::set_statvfs([](const char*, struct statvfs* out) {
      *out = {};
      out->f_bavail = 100ULL * 1024 * 1024;
      out->f_frsize = 4096;
      return 0;
    });
    cfg.set("hw_fingerprint", "hw-1");
    cfg.set("sprosse_gemm_hw", "hw-1");
    cfg.set("sprosse_gemm_gflops", 500.0);
    b.set_config(&cfg);
    config::set_save_hook([this] { ++saves_; });
  }
  void TearDown() override {
    config::set_save_hook({});
    nm::FREIGEGEBEN = false;
    platform::set_memory_table({});
    platform::set_cpu_table({});
    platform::set_statvfs({});
    StartTest::TearDown();
  }
  void maschine(bool avx2) {
    std::string tabelle;
    for (int i = 0; i < 8; ++i) {
      tabelle += "processor\t: " + std::to_string(i) + "\nphysical id\t: 0\ncore id\t\t: " + std::to_string(i) +
                 "\nflags\t\t: sse" + (avx2 ? " avx2" : "") + "\n\n";
    }
    testing::write_file(work() / "cpuinfo", tabelle);
    platform::set_cpu_table(work() / "cpuinfo");
  }
  QVariantMap info() { return b.leiterInfo().toMap(); }
  static QString titel(int nummer) { return QString::fromStdString(nm::titel_von(*nm::sprosse(nummer))); }
  QStringList gruende_der_einstufung() {
    QStringList g;
    for (const auto& s : nm::einstufung(cfg.kopie()).gruende) g.append(QString::fromStdString(s));
    return g;
  }
  std::string log() const { return testing::datei_lesen(config::appdata_dir() / "quorvel.log"); }

  config::Config cfg;
  fenster::Hauptbruecke b;
  int saves_ = 0;
};

TEST_F(Leiter, TheViewNamesBothRungsWhenTheRunningOneIsNotTheMachines) {
  // The machine carries the top rung, whose model is not released: the
  // rules rung runs.
  QVariantMap v = info();
  const int oben = nm::SPROSSEN.back().nummer;
  EXPECT_EQ(v["meine"].toInt(), oben);
  EXPECT_EQ(v["wahl_bis"].toInt(), oben);
  EXPECT_EQ(v["laeuft"].toInt(), 1);
  EXPECT_EQ(v["titel"].toString(), titel(1));
  QStringList erwartet = gruende_der_einstufung();
  erwartet.append("Dieser Rechner traegt \"" + titel(oben) + "\"; im Moment laeuft \"" + titel(1) + "\".");
  EXPECT_EQ(v["gruende"].toStringList(), erwartet);
  EXPECT_TRUE(v["gemessen"].toBool());
  EXPECT_EQ(v["zeitzusage"].toString().toStdString(), nm::zeitzusage());
  const QVariantList sprossen = v["sprossen"].toList();
  ASSERT_EQ(sprossen.size(), static_cast<qsizetype>(nm::sprossen_texte().size()));
  const QVariantMap erste = sprossen.front().toMap();
  EXPECT_EQ(erste.size(), 11);
  EXPECT_EQ(erste["nummer"].toInt(), 1);
  EXPECT_EQ(sprossen.back().toMap()["ist_meine"].toBool(), true);
  EXPECT_EQ(saves_, 0) << "a stored speed is not measured again";

  // Released and agreed to, the machine's own rung runs: only the rating's
  // sentences.
  nm::FREIGEGEBEN = true;
  cfg.set("cleanup", Json{{"sprosse", "auto"}, {"sprosse_bestaetigt", true}});
  v = info();
  EXPECT_EQ(v["laeuft"].toInt(), oben);
  EXPECT_EQ(v["gruende"].toStringList(), gruende_der_einstufung());

  // Without AVX2 the machine carries the rules rung, which runs.
  nm::FREIGEGEBEN = false;
  maschine(false);
  v = info();
  EXPECT_EQ(v["meine"].toInt(), 1);
  EXPECT_EQ(v["laeuft"].toInt(), 1);
  EXPECT_EQ(v["gruende"].toStringList(), gruende_der_einstufung());
  EXPECT_FALSE(v["fehlt_fuer_hoeher"].toString().isEmpty());
}

TEST_F(Leiter, TheSpeedIsMeasuredOnceAndKeptInMemoryOnly) {
  cfg.set("sprosse_gemm_gflops", 0);
  cfg.set("sprosse_gemm_hw", "");
  (void)b.zeichenStand();
  const double gemessen = cfg.get("sprosse_gemm_gflops").get<double>();
  EXPECT_GT(gemessen, 0.0);
  EXPECT_EQ(cfg.get("sprosse_gemm_hw"), "hw-1");
  EXPECT_EQ(saves_, 0) << "no file save for the measurement";
  EXPECT_TRUE(info()["gemessen"].toBool());
  EXPECT_EQ(cfg.get("sprosse_gemm_gflops").get<double>(), gemessen) << "the next view does not measure again";
}

TEST_F(Leiter, ARatingThatFailsGivesTheFixedViewsAndOneLogLineEach) {
  cfg.set("sprosse_gemm_gflops", "schnell");
  const QVariantMap v = info();
  EXPECT_EQ(v["sprossen"].toList().size(), 0);
  for (const char* k : {"meine", "wahl_bis", "laeuft"}) EXPECT_EQ(v[k].toInt(), 1) << k;
  EXPECT_EQ(v["gruende"].toStringList(),
            QStringList{"Quorvel konnte die Rechenleistung dieses Rechners gerade nicht messen. Die Nachbesserung "
                        "nach Regeln laeuft trotzdem - sie braucht keine Messung."});
  EXPECT_FALSE(v["gemessen"].toBool());
  EXPECT_EQ(v.size(), 10);

  const QVariantMap z = b.zeichenStand().toMap();
  EXPECT_TRUE(z["gesperrt"].toBool());
  EXPECT_EQ(z["stufen"].toList(), (QVariantList{1, 2, 4, 6}));
  EXPECT_EQ(z["waehlbar"].toList(), QVariantList{1});
  EXPECT_EQ(z["wahl"].toString(), "auto");
  EXPECT_EQ(z["grund"].toMap(), (QVariantMap{{"2", "offen"}, {"4", "offen"}, {"6", "offen"}}));
  const std::string zeilen = log();
  EXPECT_NE(zeilen.find("leiterInfo"), std::string::npos);
  EXPECT_NE(zeilen.find("zeichenStand"), std::string::npos);
}

TEST_F(Leiter, ThePunctuationViewFollowsTheMachineAndTheChoice) {
  nm::FREIGEGEBEN = true;
  cfg.set("cleanup", Json{{"sprosse", "AUTO"}});
  QVariantMap z = b.zeichenStand().toMap();
  EXPECT_EQ(z["wahl"].toString(), "auto");
  EXPECT_FALSE(z["gesperrt"].toBool());
  EXPECT_EQ(z["waehlbar"].toList(), (QVariantList{1, 2, 4, 6}));
  maschine(false);
  z = b.zeichenStand().toMap();
  EXPECT_TRUE(z["gesperrt"].toBool()) << "without AVX2 only the rules rung may be chosen";
  EXPECT_EQ(z["waehlbar"].toList(), QVariantList{1});
}

TEST_F(Leiter, ATrialEstimateForEachKindOfRung) {
  for (const int keine : {0, -1, 99}) {
    EXPECT_EQ(b.sprosseProbelauf(keine).toMap(),
              (QVariantMap{{"dauer_s", 0.0}, {"satz", ""}, {"download_mb", 0}}))
        << keine;
  }
  const nm::Sprosse& regeln = nm::SPROSSEN.front();
  QVariantMap r = b.sprosseProbelauf(regeln.nummer).toMap();
  EXPECT_EQ(r["dauer_s"].toDouble(), 0.0);
  EXPECT_EQ(r["satz"].toString().toStdString(), nm::probelauf(regeln).second);
  EXPECT_EQ(r["download_mb"].toInt(), 0);
  EXPECT_EQ(r["erstwarnung"].toString().toStdString(), nm::erst_warnung_sprosse(regeln));

  const nm::Sprosse& modell = nm::SPROSSEN[3];
  ASSERT_TRUE(modell.braucht_modell());
  r = b.sprosseProbelauf(modell.nummer).toMap();
  EXPECT_EQ(r["download_mb"].toInt(), 0) << "not released";
  EXPECT_EQ(r["dauer_s"].toDouble(), 0.0);
  nm::FREIGEGEBEN = true;
  r = b.sprosseProbelauf(modell.nummer).toMap();
  EXPECT_EQ(r["download_mb"].toInt(), modell.datei_mb);
  EXPECT_GT(r["dauer_s"].toDouble(), 0.0);
  EXPECT_EQ(r["satz"].toString().toStdString(), nm::probelauf(modell, cfg.kopie()).second);
}

}  // namespace
}  // namespace quorvel::start
