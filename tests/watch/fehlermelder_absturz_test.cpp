#include <gtest/gtest.h>

#include <ctime>

#include "data_folders.h"
#include "scoped_env.h"
#include "test_files.h"
#include "watch/fehlermelder.h"

namespace quorvel::fehlermelder {
namespace {

using Json = nlohmann::ordered_json;

std::string rahmen(const std::string& datei, const std::string& funk, int zeile) {
  return "  File \"/src/quorvel/src/" + datei + "\", line " + std::to_string(zeile) + " in " + funk + "\n";
}

std::string dump(bool gc = false) {
  return "Windows fatal exception: access violation\n\n"
         "Current thread 0x1 (most recent call first):\n" +
         std::string(gc ? "  Garbage-collecting\n" : "") + "  File \"/usr/lib/libfoo.so\", line 1 in foo\n" +
         rahmen("audio/mikro.cpp", "lesen", 12) + rahmen("audio/mikro.cpp", "lauf", 30) + "\n" +
         "Thread 0x2 (most recent call first):\n" + rahmen("ui/fenster.cpp", "malen", 5) +
         "  File \"/src/quorvel/src/app/main.cpp\", line 9, in main\n" + rahmen("app/main.cpp", "main", 9) + "\n" +
         "Thread 0x3 (most recent call first):\n" + rahmen("core/x.cpp", "warte", 1) + "\n" +
         "Current thread's C stack (most recent call first):\n" + rahmen("app/main.cpp", "main", 99);
}

class FehlermelderAbsturz : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    set_eigener_ordner("/src/quorvel");
    std::filesystem::create_directories(appdata());
    ASSERT_TRUE(einrichten(appdata()));
  }
  void TearDown() override {
    beenden();
    DataFolderTest::TearDown();
  }
  std::filesystem::path log() const { return work() / "crash.log"; }
  testing::UtcZone zone;
};

TEST_F(FehlermelderAbsturz, TheLastDumpGivesTheCrashedAndTheInterfaceThreadsPlaces) {
  testing::write_file(log(), "Windows fatal exception: old\n\nCurrent thread 9:\n" + rahmen("a/alt.cpp", "alt", 1) +
                                 "\n2026-12-01 10:00:00  Start\n" + dump(true));
  auto fund = absturz_stelle(log(), 0);
  EXPECT_EQ(fund.stelle, "mikro.lesen:12");
  EXPECT_EQ(fund.gui_stelle, "fenster.malen:5");
  EXPECT_EQ(fund.gc, 1);
  EXPECT_EQ(absturz_stelle(log(), 0).gc, 1);
  // The age check: the stamp before the dump plus 5 s against the run's start.
  const double stempel = 1796119200;  // 2026-12-01 10:00:00 UTC
  EXPECT_TRUE(absturz_stelle(log(), stempel + 5).stelle);
  EXPECT_FALSE(absturz_stelle(log(), stempel + 5.3).stelle);
  testing::write_file(log(), "2026-02-30 10:00:00  kaputt\n" + dump());
  EXPECT_TRUE(absturz_stelle(log(), 1e12).stelle);
  testing::write_file(log(), "Traceback (most recent call last):\n" + rahmen("a/b.cpp", "f", 1));
  EXPECT_EQ(absturz_stelle(log(), 0), AbsturzFund{});
  EXPECT_EQ(absturz_stelle(work() / "fehlt", 0), AbsturzFund{});
}

TEST_F(FehlermelderAbsturz, ACrashRecordQueuesItsReports) {
  testing::write_file(log(), dump());
  Json e;
  e["code"] = "A-101";
  e["modul"] = "C:/Windows/System32/Qt6Core.dll";
  e["offset"] = "0x00000b2A37";
  e["laufzeit_s"] = 3600;
  e["beim_loslassen"] = false;
  e["start_ts"] = 0;
  melden_absturz(e, log());
  auto liste = ausstehend();
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0].kennung, "absturz:A-101:Qt6Core:b2a37");
  EXPECT_EQ(liste[0].zahlen, (std::map<std::string, double>{{"beim_loslassen", 0}, {"gc", 0}, {"laufzeit_s", 3600}}));
  EXPECT_EQ(liste[1].kennung, "absturzprog:mikro.lesen:12");
  EXPECT_EQ(liste[1].zahlen, (std::map<std::string, double>{{"gc", 0}}));
  EXPECT_EQ(liste[2].kennung, "absturzgui:fenster.malen:5");
}

TEST_F(FehlermelderAbsturz, IdentifiersDropEmptySections) {
  struct Fall {
    Json ergebnis;
    std::string kennung;
  };
  const Fall faelle[] = {
      {Json{{"code", "A-101"}, {"offset", "0x0000"}, {"modul", ""}}, "absturz:A-101"},
      {Json{{"modul", "x.dll"}, {"laufzeit_s", "12"}}, "absturz:A-100:x"},
      {Json{{"code", "A-110"}, {"beim_loslassen", true}}, "absturz:A-110"},
  };
  for (const auto& f : faelle) melden_absturz(f.ergebnis);
  auto liste = ausstehend();
  ASSERT_EQ(liste.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(liste[i].kennung, faelle[i].kennung);
  EXPECT_EQ(liste[1].zahlen.count("laufzeit_s"), 0u);
  EXPECT_EQ(liste[2].zahlen.at("beim_loslassen"), 1);
  melden_absturz(Json::object());
  EXPECT_EQ(ausstehend().size(), 3u);
}

TEST_F(FehlermelderAbsturz, AHangReportsItsHeadersAndTheInterfaceThread) {
  testing::write_file(log(), "\n2026-12-01 10:00:04  Haenger: Oberflaeche seit 4 s ohne Herzschlag\n"
                             "Current thread 0x1:\n" + rahmen("watch/w.cpp", "wache", 3) + "\n"
                             "\n2026-12-01 10:00:09  Haenger: Oberflaeche seit 9 s ohne Herzschlag\n"
                             "Current thread 0x1:\n" + rahmen("watch/w.cpp", "wache", 3) + "\n" +
                             "Thread 0x2:\n" + rahmen("ui/fenster.cpp", "malen", 5) + rahmen("app/main.cpp", "main", 9));
  melden_absturz(Json{{"code", "A-110"}, {"start_ts", 1796119200}}, log());
  auto liste = ausstehend();
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].zahlen.at("haenger_anzahl"), 2);
  EXPECT_EQ(liste[0].zahlen.at("haenger_s"), 9);
  EXPECT_EQ(liste[1].kennung, "absturzgui:fenster.malen:5");
}

TEST_F(FehlermelderAbsturz, ASwitchOffOfTheConsentEmptiesTheQueueOnDisk) {
  melden_absturz(Json{{"code", "A-101"}});
  ASSERT_EQ(ausstehend().size(), 1u);
  leeren();
  EXPECT_TRUE(ausstehend().empty());
  beenden();
  ASSERT_TRUE(einrichten(appdata()));
  EXPECT_TRUE(ausstehend().empty());
  EXPECT_EQ(testing::read_file(appdata() / "fehler_ausstehend.json"), "{\"format\": 1, \"eintraege\": {}}");
}

}  // namespace
}  // namespace quorvel::fehlermelder
