#include "notes/sprachnotizen/protokoll.h"

#include "core/file_ops.h"
#include "data_folders.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvel::sprachnotizen::protokoll {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::vorkommen;

// Each line without its time stamp (25 characters and a blank).
std::vector<std::string> zeilen(const fs::path& p) {
  std::vector<std::string> aus;
  const std::string alles = read_file(p);
  std::size_t ab = 0;
  for (auto e = alles.find('\n'); e != std::string::npos; ab = e + 1, e = alles.find('\n', ab)) {
    aus.push_back(alles.substr(ab + 26, e - ab - 26));
  }
  return aus;
}

class Protokolle : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  double uhr_ = 0;
  fs::path daten() { return work() / "tief" / "Sprachnotizen"; }
  Protokoll log() { return Protokoll(daten(), [this] { return uhr_; }); }
};

TEST_F(Protokolle, EqualLinesAtMostOncePerMinute) {
  auto p = log();
  for (double t : {0.0, 30.0, 59.0, 61.0, 100.0, 121.0, 181.0}) {
    uhr_ = t;
    p.schreiben("Mikrofon weg");
  }
  p.schreiben("mikrofon weg");
  p.schreiben("");
  p.schreiben("zwei\nZeilen");
  EXPECT_EQ(zeilen(daten() / "protokoll.txt"),
            (std::vector<std::string>{"Mikrofon weg", "Mikrofon weg (2-mal unterdrückt)",
                                      "Mikrofon weg (1-mal unterdrückt)", "Mikrofon weg", "mikrofon weg",
                                      "zwei Zeilen"}));
}

TEST(Ruhe, PrunesOnlyAbove500Texts) {
  Ruhe r;
  for (int i = 0; i < 500; ++i) r.pruefen("t" + std::to_string(i), 0.0);
  EXPECT_FALSE(r.pruefen("t0", 10.0));  // held back once
  EXPECT_EQ(r.pruefen("neu", 60.0), 0);  // 500 before this call: nothing dropped
  EXPECT_EQ(r.groesse(), 501u);
  EXPECT_EQ(r.pruefen("spaet", 61.0), 0);  // 501: the old ones go, with their counts
  EXPECT_EQ(r.groesse(), 2u);
  EXPECT_EQ(r.pruefen("t0", 70.0), 0);
}

TEST_F(Protokolle, WithoutAFolderNothingHappens) {
  Protokoll p(std::nullopt);
  p.schreiben("x");
  p.aufnahme_ende("Stille");
  EXPECT_FALSE(fs::exists(work() / "tief"));
}

TEST_F(Protokolle, StopChecksKeepTheHeardWordsOut) {
  auto p = log();
  p.stoppfenster("und dann weiter", false, false);
  p.stoppfenster("SCHTOP das", false, true);
  p.stoppfenster("Stof", false, false);
  p.stoppfenster("egal", true, false);
  p.stoppfenster("egal", true, false);
  p.aufnahme_ende("Stille");
  const auto z = zeilen(daten() / "stopp-pruefung.txt");
  EXPECT_EQ(z, (std::vector<std::string>{"kein    nach Pause „10 Zeichen“", "kein    im Satz    „4 Zeichen“",
                                         "TREFFER im Satz    „4 Zeichen“", "TREFFER im Satz    „4 Zeichen“",
                                         "ENDE  im Satz    „Aufnahme beendet: Stille“"}));
  EXPECT_EQ(vorkommen(read_file(daten() / "stopp-pruefung.txt"), "SCHTOP"), 0u);
}

TEST_F(Protokolle, RotatesPastTheLimitAndDropsLinesOnFailure) {
  auto p = log();
  fs::create_directories(daten());
  testing::write_file(daten() / "protokoll.txt", std::string(GRENZE, 'x'));
  testing::write_file(daten() / "protokoll.alt.txt", "alt");
  p.schreiben("a");
  EXPECT_EQ(fs::file_size(daten() / "protokoll.txt"), GRENZE + 28);  // exactly at the limit: no rotation
  p.schreiben("b");
  EXPECT_EQ(fs::file_size(daten() / "protokoll.alt.txt"), GRENZE + 28);
  EXPECT_EQ(zeilen(daten() / "protokoll.txt"), std::vector<std::string>{"b"});

  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) -> std::error_code {
    return op == file_ops::Op::Append ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  p.schreiben("c");
  file_ops::set_fault_injector(nullptr);
  p.schreiben("d");
  EXPECT_EQ(zeilen(daten() / "protokoll.txt"), (std::vector<std::string>{"b", "d"}));
}

TEST_F(Protokolle, TwoThreadsOneNewTextGiveOneLine) {
  for (int runde = 0; runde < 20; ++runde) {
    fs::remove_all(daten());
    auto p = log();
    std::thread a([&] { p.schreiben("gleichzeitig"); });
    std::thread b([&] { p.schreiben("gleichzeitig"); });
    a.join();
    b.join();
    EXPECT_EQ(zeilen(daten() / "protokoll.txt").size(), 1u) << runde;
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen::protokoll
