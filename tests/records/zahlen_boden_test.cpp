#include "records/zahlen_boden.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/atomic_file.h"
#include "core/config_appdata.h"

#include <mutex>
#include <thread>
#include <vector>
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::zahlen_boden {
namespace {

using namespace std::chrono_literals;
using ::quorvel::testing::read_file;
using ::quorvel::testing::write_file;
using Json = nlohmann::ordered_json;

class BodenTest : public ::quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // Past the spacing of a floor that has never written.
    uhr->advance(std::chrono::seconds(10));
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  std::filesystem::path datei() const { return work() / "zahlen_boden.json"; }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
};

TEST_F(BodenTest, AFigureNeverSinksWithinItsKeyAndEpoch) {
  Boden boden(datei(), uhr);
  struct Schritt {
    const char* name;
    long long wert;
    const char* schluessel;
    long long epoche;
    long long gezeigt;
  };
  for (const Schritt s : {
           Schritt{"heute", 120, "2026-12-19", 0, 120},
           Schritt{"heute", 80, "2026-12-19", 0, 120},   // an older snapshot
           Schritt{"heute", 130, "2026-12-19", 0, 130},
           Schritt{"heute", 5, "2026-12-20", 0, 5},      // a new day starts at itself
           Schritt{"gesamt", 900, "", 0, 900},
           Schritt{"gesamt", 700, "", 4, 700},           // an operator correction resets
           Schritt{"gesamt", 600, "", 3, 600},           // so does a lower epoch
           Schritt{"gesamt", -5, "", 3, 600},
       }) {
    SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.wert));
    EXPECT_EQ(boden.anwenden("k1", s.name, s.wert, s.schluessel, s.epoche), s.gezeigt);
  }
  // Accounts are apart, and without an account there is no floor.
  EXPECT_EQ(boden.anwenden("k2", "heute", 3, "2026-12-20"), 3);
  EXPECT_EQ(boden.anwenden("", "heute", 1, "2026-12-20"), 1);
  boden.flush();
  EXPECT_EQ(read_file(datei()),
            R"({"k1": {"heute": {"k": "2026-12-20", "w": 5, "e": 0}, "gesamt": {"k": "", "w": 600, "e": 3}}, )"
            R"("k2": {"heute": {"k": "2026-12-20", "w": 3, "e": 0}}})");
}

TEST_F(BodenTest, AChangeHeldBackByTheSpacingReachesTheFileOnlyWithFlush) {
  Boden boden(datei(), uhr);
  boden.anwenden("k", "gesamt", 10);
  boden.warten();
  ASSERT_NE(read_file(datei()).find("\"w\": 10"), std::string::npos);
  uhr->advance(4900ms);
  boden.anwenden("k", "gesamt", 11);
  boden.warten();
  EXPECT_NE(read_file(datei()).find("\"w\": 10"), std::string::npos);
  boden.flush();
  EXPECT_NE(read_file(datei()).find("\"w\": 11"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(work() / "zahlen_boden.tmp"));
  // A new floor on the same file starts from what was shown.
  Boden wieder(datei(), uhr);
  EXPECT_EQ(wieder.anwenden("k", "gesamt", 2), 11);
}

TEST_F(BodenTest, AFailedWriteKeepsTheChangeForTheNextTry) {
  Boden boden(datei(), uhr);
  bool voll = true;
  atomic_file::set_fault_injector([&](atomic_file::Step step, const std::filesystem::path&) {
    return voll && step == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device)
                                                    : std::error_code();
  });
  EXPECT_EQ(boden.anwenden("k", "serie", 7, "2026-12-19"), 7);
  boden.warten();
  boden.flush();
  EXPECT_FALSE(std::filesystem::exists(datei()));
  voll = false;
  boden.flush();
  EXPECT_NE(read_file(datei()).find("\"w\": 7"), std::string::npos);
}

TEST_F(BodenTest, ADamagedFileStartsAnEmptyFloor) {
  for (const char* inhalt : {"{kaputt", R"({"k": {"gesamt": {"k": "", "w": "viel"}}})", "[1, 2]"}) {
    SCOPED_TRACE(inhalt);
    write_file(datei(), inhalt);
    Boden boden(datei(), uhr);
    EXPECT_EQ(boden.anwenden("k", "gesamt", 3), 3);
  }
  // Members that are no objects are passed over, the rest is kept.
  write_file(datei(), R"({"k": {"gesamt": {"k": "", "w": 40}, "x": 1}, "y": [1]})");
  Boden boden(datei(), uhr);
  EXPECT_EQ(boden.anwenden("k", "gesamt", 3), 40);
}

TEST_F(BodenTest, WithoutAPathTheFileLiesInTheAppDataFolder) {
  Boden boden(std::nullopt, uhr);
  EXPECT_EQ(boden.pfad().filename(), "zahlen_boden.json");
  boden.anwenden("k", "gesamt", 1);
  boden.warten();
  EXPECT_TRUE(std::filesystem::exists(boden.pfad()));
}

TEST_F(BodenTest, ADueWriteRunsOnTheFloorsOwnWorker) {
  Boden boden(datei(), uhr);
  std::mutex m;
  std::vector<std::thread::id> schreiber;
  atomic_file::set_fault_injector([&](atomic_file::Step step, const std::filesystem::path&) {
    if (step == atomic_file::Step::Create) {
      const std::lock_guard l(m);
      schreiber.push_back(std::this_thread::get_id());
    }
    return std::error_code();
  });
  boden.anwenden("k", "gesamt", 10);
  boden.warten();
  uhr->advance(6s);
  boden.anwenden("k", "gesamt", 12);
  boden.warten();
  boden.anwenden("k", "gesamt", 13);
  boden.flush();
  const std::lock_guard l(m);
  ASSERT_EQ(schreiber.size(), 3u);
  EXPECT_NE(schreiber[0], std::this_thread::get_id());
  EXPECT_NE(schreiber[1], std::this_thread::get_id());
  EXPECT_EQ(schreiber[2], std::this_thread::get_id());  // the quit writes itself
  EXPECT_EQ(boden.stand("k", "gesamt"), 13);
  EXPECT_EQ(boden.stand("k", "heute"), 0);
  EXPECT_EQ(boden.stand("", "gesamt"), 0);
}

TEST_F(BodenTest, TheProgramsFloorIsMadeOnFirstUseAndCanStartAfresh) {
  Boden& erst = BODEN();
  EXPECT_EQ(&BODEN(), &erst);
  EXPECT_EQ(erst.pfad(), config::appdata_dir() / "zahlen_boden.json");
  BODEN_zuruecksetzen();
  EXPECT_EQ(BODEN().stand("k", "gesamt"), 0);
  BODEN_zuruecksetzen();
}

TEST(BodenRegeln, TheStreakShownAndTheMissingWords) {
  const Json heute_7 = {{"srv_streak", 7}, {"srv_streak_day", "2026-12-20"}};
  const Json gestern_7 = {{"srv_streak", 7}, {"srv_streak_day", "2026-12-19"}};
  EXPECT_EQ(serie_anzeige(3, heute_7, "2026-12-20"), 7);
  EXPECT_EQ(serie_anzeige(9, heute_7, "2026-12-20"), 9);
  EXPECT_EQ(serie_anzeige(3, gestern_7, "2026-12-20"), 3);
  EXPECT_EQ(serie_anzeige(3, nullptr, "2026-12-20"), 3);
  EXPECT_EQ(serie_anzeige("drei", nullptr, "2026-12-20"), 0);
  EXPECT_EQ(serie_anzeige(3, Json{{"srv_streak", "viel"}, {"srv_streak_day", "2026-12-20"}}, "2026-12-20"), 3);
  EXPECT_EQ(rueckstand_fehlend(100, 150), -50);
  EXPECT_EQ(rueckstand_fehlend(900, 600, 50, 100), 150);
  EXPECT_EQ(rueckstand_fehlend(900, -3, "viel", 0), 900);
}

TEST(BodenRegeln, TheKeysOfTheFigures) {
  const char* alt = std::getenv("TZ");
  const std::string vorher = alt ? alt : "";
  ::setenv("TZ", "EET-2", 1);  // UTC+2 all year
  ::tzset();
  // Monday 2026-12-21 01:30 at UTC+2 is still Sunday in UTC.
  const double montag_frueh = 1797809400.0;
  EXPECT_EQ(schluessel_fuer("serie", montag_frueh), "2026-12-21");
  EXPECT_EQ(schluessel_fuer("heute", montag_frueh), "2026-12-21");
  EXPECT_EQ(schluessel_fuer("woche", montag_frueh), "2026-12-14");
  EXPECT_EQ(schluessel_fuer("woche", montag_frueh + 3600.0), "2026-12-21");
  EXPECT_EQ(schluessel_fuer("gesamt", montag_frueh), "");
  if (alt) {
    ::setenv("TZ", vorher.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace quorvel::zahlen_boden
