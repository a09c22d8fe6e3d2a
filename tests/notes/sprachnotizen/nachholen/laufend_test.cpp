#include "notes/sprachnotizen/nachholen/laufend.h"

#include "core/local_time.h"
#include "data_folders.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"
#include "notes/sprachnotizen/wav.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quorvel::sprachnotizen::nachholen {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr const char* ZEIT = "2026-11-13T06:20:00+01:00";
const std::string S = "2026-11-13T06-20-00p01-00-1.wav";
const std::string S11 = "2026-11-13T06-20-00p01-00-11.wav";

std::string kopf_bytes(const std::string& datei, std::size_t ab) { return datei.substr(ab, 4); }
class Laufend : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ordner_ = work() / "unverarbeitet";
    teile_ = std::make_shared<hoeren::Aufnahmeteile>();
  }
  fs::path ordner_;
  std::shared_ptr<hoeren::Aufnahmeteile> teile_;
};

TEST_F(Laufend, RunningFileGrowsAsACompleteWav) {
  Laufendsicherung l(ordner_, teile_, std::string(ZEIT));
  EXPECT_EQ(l.pfad(), ordner_ / (S + ".laufend"));
  EXPECT_EQ(read_file(l.pfad()), wav::wav_kopf(0));

  teile_->anhaengen(wav::Audio(6000, 0.25f));
  teile_->anhaengen(wav::Audio(10000, -0.5f));
  EXPECT_EQ(l.nachziehen(), 32000u);
  const std::string datei = read_file(l.pfad());
  ASSERT_EQ(datei.size(), 32044u);
  EXPECT_EQ(kopf_bytes(datei, 4), std::string("\x24\x7D\0\0", 4));
  EXPECT_EQ(kopf_bytes(datei, 40), std::string("\0\x7D\0\0", 4));
  wav::Audio alles(6000, 0.25f);
  alles.insert(alles.end(), 10000, -0.5f);
  EXPECT_EQ(datei, wav::wav_bytes(alles));

  // Nothing new: the file is not touched at all.
  const auto zeit = fs::last_write_time(l.pfad());
  EXPECT_EQ(l.nachziehen(), 0u);
  EXPECT_EQ(read_file(l.pfad()), datei);
  EXPECT_EQ(fs::last_write_time(l.pfad()), zeit);

  // An empty block counts as taken and adds no bytes.
  teile_->anhaengen({});
  EXPECT_EQ(l.nachziehen(), 0u);
  EXPECT_EQ(read_file(l.pfad()), datei);
}

TEST_F(Laufend, TakesTheNextNumberWhenARunningFileExists) {
  write_file(ordner_ / (S + ".laufend"), "alt");
  Laufendsicherung l(ordner_, teile_, std::string(ZEIT));
  EXPECT_EQ(l.name(), S11);
  EXPECT_EQ(read_file(ordner_ / (S + ".laufend")), "alt");
}

TEST_F(Laufend, AbschliessenSavesExactlyTheGivenSamplesUnderAFreeName) {
  Laufendsicherung l(ordner_, teile_, std::string(ZEIT));
  teile_->anhaengen(wav::Audio(100, 0.1f));
  l.nachziehen();
  write_file(ordner_ / S, "inzwischen");
  write_file(l.pfad().string() + ".neu", "veraltet");
  const wav::Audio fertig(50, -0.25f);
  const fs::path ziel = l.abschliessen(fertig);
  EXPECT_EQ(ziel, ordner_ / S11);
  EXPECT_EQ(read_file(ziel), wav::wav_bytes(fertig));
  EXPECT_EQ(read_file(ordner_ / S), "inzwischen");
  EXPECT_FALSE(fs::exists(l.pfad()));
  EXPECT_FALSE(fs::exists(l.pfad().string() + ".neu"));
  teile_->anhaengen(wav::Audio(100, 0.1f));
  EXPECT_EQ(l.nachziehen(), 0u);
}

TEST_F(Laufend, VerwerfenDeletesAndLiegenLassenKeeps) {
  {
    Laufendsicherung l(ordner_, teile_, std::string(ZEIT));
    l.verwerfen();
    EXPECT_FALSE(fs::exists(l.pfad()));
    teile_->anhaengen(wav::Audio(10, 0.1f));
    EXPECT_EQ(l.nachziehen(), 0u);
    l.verwerfen();
  }
  Laufendsicherung l(ordner_, teile_, std::string(ZEIT));
  l.nachziehen();
  l.liegen_lassen();
  teile_->anhaengen(wav::Audio(10, 0.1f));
  EXPECT_EQ(l.nachziehen(), 0u);
  EXPECT_EQ(read_file(l.pfad()), wav::wav_bytes(wav::Audio(10, 0.1f)));
}

TEST_F(Laufend, AppenderThreadAndTicksGiveExactlyTheBlocks) {
  Laufendsicherung l(ordner_, teile_, std::string(ZEIT));
  std::atomic<bool> fertig{false};
  wav::Audio erwartet;
  std::thread schreiber([&] {
    for (int i = 0; i < 400; ++i) {
      const wav::Audio block(37, static_cast<float>(i % 50) / 64.0f);
      erwartet.insert(erwartet.end(), block.begin(), block.end());
      teile_->anhaengen(block);
    }
    fertig = true;
  });
  std::size_t summe = 0;
  while (!fertig) summe += l.nachziehen();
  schreiber.join();
  summe += l.nachziehen();
  EXPECT_EQ(summe, erwartet.size() * 2);
  EXPECT_EQ(read_file(l.pfad()), wav::wav_bytes(erwartet));
}

class Retten : public Laufend {
 protected:
  fs::path laufend(const std::string& name, const std::string& bytes) {
    write_file(ordner_ / name, bytes);
    return ordner_ / name;
  }
};

TEST_F(Retten, CutsAndRepairsTable) {
  const std::string kopf = wav::wav_kopf(0);
  struct Fall {
    const char* was;
    std::string bytes;
    int gezaehlt;
    std::optional<std::string> ergebnis;  // the bytes of S afterwards; none: nothing there
  };
  const std::vector<Fall> faelle = {
      {"44 Bytes", kopf, 0, std::nullopt},
      {"45 Bytes", kopf + "a", 0, std::nullopt},
      {"47 Bytes", kopf + "abc", 1, wav::wav_kopf(2) + "ab"},
      {"Kopf veraltet", wav::wav_kopf(2) + "abcdef", 1, wav::wav_kopf(6) + "abcdef"},
      {"kein RIFF", "XXXX" + kopf.substr(4) + "abcd", 1, "XXXX" + kopf.substr(4) + "abcd"},
  };
  for (const auto& f : faelle) {
    fs::remove_all(ordner_);
    laufend(S + ".laufend", f.bytes);
    EXPECT_EQ(laufende_retten(ordner_), f.gezaehlt) << f.was;
    EXPECT_FALSE(fs::exists(ordner_ / (S + ".laufend"))) << f.was;
    if (f.ergebnis) {
      EXPECT_EQ(read_file(ordner_ / S), *f.ergebnis) << f.was;
    } else {
      EXPECT_FALSE(fs::exists(ordner_ / S)) << f.was;
    }
  }
}

TEST_F(Retten, CompletesAnInterruptedFinish) {
  const std::string fertig = wav::wav_bytes(wav::Audio(20, 0.5f));
  laufend(S + ".laufend", wav::wav_bytes(wav::Audio(8, 0.1f)));
  laufend(S + ".laufend.neu", fertig);
  EXPECT_EQ(laufende_retten(ordner_), 1);
  EXPECT_EQ(read_file(ordner_ / S), fertig);
  EXPECT_FALSE(fs::exists(ordner_ / (S + ".laufend.neu")));

  fs::remove_all(ordner_);
  laufend(S + ".laufend.neu", fertig);
  EXPECT_EQ(laufende_retten(ordner_), 1);
  EXPECT_EQ(read_file(ordner_ / S), fertig);
}

TEST_F(Retten, NeverReplacesASavedOrClaimedRecording) {
  const std::string bytes = wav::wav_bytes(wav::Audio(8, 0.1f));
  for (const std::string& im_weg : {S, S + ".inarbeit"}) {
    fs::remove_all(ordner_);
    laufend(im_weg, "da");
    laufend(S + ".laufend", bytes);
    EXPECT_EQ(laufende_retten(ordner_), 1) << im_weg;
    EXPECT_EQ(read_file(ordner_ / im_weg), "da");
    EXPECT_EQ(read_file(ordner_ / S11), bytes) << im_weg;
  }
}

TEST_F(Retten, OtherNamesAndHiddenFiles) {
  const std::string bytes = wav::wav_bytes(wav::Audio(8, 0.1f));
  EXPECT_EQ(laufende_retten(ordner_ / "fehlt"), 0);
  laufend("aufnahme.wav.laufend", bytes);
  laufend("notiz.laufend", bytes);
  laufend(".2026-11-13T06-20-00p01-00-1.wav.laufend", bytes);
  EXPECT_EQ(laufende_retten(ordner_), 1);
  EXPECT_EQ(read_file(ordner_ / "aufnahme.wav"), bytes);
  EXPECT_TRUE(fs::exists(ordner_ / "notiz.laufend"));
  EXPECT_TRUE(fs::exists(ordner_ / ".2026-11-13T06-20-00p01-00-1.wav.laufend"));

  // The plain name is taken: a save name of the current time.
  local_time::set_clock([] { return std::chrono::system_clock::from_time_t(1'794'960'000); });
  laufend("aufnahme.wav.laufend", bytes);
  EXPECT_EQ(laufende_retten(ordner_), 1);
  local_time::set_clock(nullptr);
  int gespeichert = 0;
  for (const auto& e : fs::directory_iterator(ordner_)) {
    if (zeit_aus_namen(e.path().filename().string())) ++gespeichert;
  }
  EXPECT_EQ(gespeichert, 1);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::nachholen
