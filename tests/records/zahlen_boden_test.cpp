#include "records/zahlen_boden.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::zahlen_boden {
namespace {

using namespace std::chrono_literals;
using ::quorvel::testing::read_file;
using ::quorvel::testing::write_file;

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
  ASSERT_NE(read_file(datei()).find("\"w\": 10"), std::string::npos);
  uhr->advance(4900ms);
  boden.anwenden("k", "gesamt", 11);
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
  EXPECT_TRUE(std::filesystem::exists(boden.pfad()));
}

}  // namespace
}  // namespace quorvel::zahlen_boden
