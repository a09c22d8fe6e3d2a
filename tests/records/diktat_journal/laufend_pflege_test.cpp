#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

#include "dictation/audio/ereignis.h"
#include "journal_fixture.h"

namespace quorvel::diktat_journal::testing {
namespace {

using quorvel::testing::write_file;

constexpr double TAG = 86400.0;

void alter_setzen(const fs::path& p, double zeit) {
  struct timespec t[2];
  t[0].tv_sec = t[1].tv_sec = static_cast<time_t>(zeit);
  t[0].tv_nsec = t[1].tv_nsec = static_cast<long>((zeit - static_cast<double>(static_cast<time_t>(zeit))) * 1e9);
  ::utimensat(AT_FDCWD, p.c_str(), t, 0);
}

class PflegeTest : public JournalTest {
 protected:
  // `n` WAVs named prefix0.. whose ages grow by a minute each, plus `alt` more
  // that are `alter` old.
  void wavs(const std::string& prefix, int n, double alter = 0.0) {
    for (int i = 0; i < n; ++i) {
      fs::path p = rettung.laufend() / (prefix + std::to_string(i) + ".wav");
      write_file(p, "RIFF");
      alter_setzen(p, wand - alter - 60.0 * (i + 1));
    }
  }
  int noch(const std::string& prefix, int n) {
    int da = 0;
    for (int i = 0; i < n; ++i) da += fs::exists(rettung.laufend() / (prefix + std::to_string(i) + ".wav"));
    return da;
  }
  std::set<std::string> namen(const std::string& prefix, int n) {
    std::set<std::string> s;
    for (int i = 0; i < n; ++i) s.insert(prefix + std::to_string(i));
    return s;
  }
};

TEST_F(PflegeTest, TheRunningFolderKeepsTheNewestTwentyWavsAndNoneOlderThanAWeek) {
  Journal& j = aktiv();
  wavs("u", 25);
  j._laufend_begrenzen();
  EXPECT_EQ(noch("u", 20), 20);
  EXPECT_EQ(noch("u", 25), 20);

  wavs("p", 3, 30 * TAG);
  wavs("u", 25);
  j._laufend_begrenzen(namen("p", 3));
  EXPECT_EQ(noch("p", 3), 3);
  EXPECT_EQ(noch("u", 17), 17);
  EXPECT_EQ(noch("u", 25), 17);

  wavs("p", 20);
  j._laufend_begrenzen(namen("p", 20));
  EXPECT_EQ(noch("p", 20), 20);
  EXPECT_EQ(noch("u", 25), 0);
}

TEST_F(PflegeTest, AgeAloneRemovesAWavFromTheLimitOnAndNotAtIt) {
  Journal& j = aktiv();
  const double grenze = wand - LAUFEND_MAX_ALTER_TAGE * TAG;
  write_file(rettung.laufend() / "alt.wav", "RIFF");
  alter_setzen(rettung.laufend() / "alt.wav", grenze - 1.0);
  write_file(rettung.laufend() / "genau.wav", "RIFF");
  alter_setzen(rettung.laufend() / "genau.wav", grenze);
  j._laufend_begrenzen();
  EXPECT_FALSE(fs::exists(rettung.laufend() / "alt.wav"));
  EXPECT_TRUE(fs::exists(rettung.laufend() / "genau.wav"));
}

TEST_F(PflegeTest, AnArchiveGoesOnlyWhenAllItsTimesAreOld) {
  Journal& j = aktiv();
  const fs::path lauf = rettung.laufend();
  auto archiv = [&](const std::string& name, double ordner_alter, double roh_alter) {
    archiv_anlegen(lauf / name, "local", 16000);
    alter_setzen(lauf / name / "erkennung" / "audio.bin", wand - ordner_alter);
    alter_setzen(lauf / name / "roh" / "audio.bin", wand - roh_alter);
    alter_setzen(lauf / name, wand - ordner_alter);
  };
  archiv("frisch.qva", 10 * TAG, 3600.0);
  archiv("alt.qva", 10 * TAG, 9 * TAG);
  archiv("geschuetzt.qva", 10 * TAG, 9 * TAG);
  for (int i = 0; i < 30; ++i) archiv("jung" + std::to_string(i) + ".qva", 3600.0, 3600.0);
  j._laufend_begrenzen({"geschuetzt"});
  EXPECT_TRUE(fs::exists(lauf / "frisch.qva"));
  EXPECT_FALSE(fs::exists(lauf / "alt.qva"));
  EXPECT_TRUE(fs::exists(lauf / "geschuetzt.qva"));
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(fs::exists(lauf / ("jung" + std::to_string(i) + ".qva")));
}

// The upkeep a dictation's start asks for runs on the journal's worker: the
// interface thread neither lists nor deletes files at key release.
TEST_F(PflegeTest, TheUpkeepOfADictationsStartRunsOffTheCallingThread) {
  Journal& j = aktiv();
  wavs("alt", 1, 8 * TAG);
  audio::Ereignis geloescht;
  std::thread::id wer;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
    if (op == file_ops::Op::Remove) {
      wer = std::this_thread::get_id();
      geloescht.setzen();
    }
    return std::error_code{};
  });
  j.beginnen();
  ASSERT_TRUE(geloescht.warten(30.0));
  EXPECT_NE(wer, std::this_thread::get_id());
}

TEST_F(PflegeTest, FinishedEntriesWithoutAudioLeaveMemoryAfterADay) {
  Journal& j = neu();
  std::string bleibt = j.beginnen();
  std::string geht = j.beginnen();
  std::string laeuft = j.beginnen();
  j.ende(bleibt, GEMELDET, "D-401", {.protokoll = false});
  wand = wand - 0.5;
  j.ende(geht, GEMELDET, "D-401", {.protokoll = false});
  j.aufraeumen(ELF_UHR + TAG);
  EXPECT_TRUE(j.eintrag(bleibt));
  EXPECT_FALSE(j.eintrag(geht));
  EXPECT_TRUE(j.eintrag(laeuft));

  fs::create_directories(rettung.laufend());
  Journal& a = aktiv();
  std::string mit_wav = a.beginnen();
  a.sichern(mit_wav, ton());
  ASSERT_TRUE(a.wav(mit_wav));
  a.ende(mit_wav, GEMELDET, "D-401", {.protokoll = false});
  a.aufraeumen(ELF_UHR + 30 * TAG);
  EXPECT_TRUE(a.eintrag(mit_wav));
}

TEST_F(PflegeTest, OnlyArchivesInTheStoresFoldersAreEverDeletedAsAWhole) {
  Journal& j = aktiv();
  archiv_anlegen(work() / "fremd.qva", "local", 1);
  j._weg(work() / "fremd.qva");
  EXPECT_TRUE(fs::exists(work() / "fremd.qva"));
  archiv_anlegen(rettung.laufend() / "eigen.qva", "local", 1);
  j._weg(rettung.laufend() / "eigen.qva");
  EXPECT_FALSE(fs::exists(rettung.laufend() / "eigen.qva"));

  write_file(work() / "irgendwo.wav", "RIFF");
  j._weg(work() / "irgendwo.wav");
  EXPECT_FALSE(fs::exists(work() / "irgendwo.wav"));
  // Only a path strictly below a store folder goes, never the folder itself.
  using namespace std::string_literals;
  for (const std::string& name : {".\0.qva"s, "..\0.qva"s}) {
    archiv_anlegen(rettung.laufend() / "bleibt.qva", "local", 1);
    j._weg(rettung.laufend() / name);
    EXPECT_TRUE(fs::exists(rettung.laufend() / "bleibt.qva"));
  }
  fs::create_directories(work() / "ordner");
  j._weg(work() / "ordner");
  j._weg(work() / "fehlt.wav");
  EXPECT_TRUE(fs::exists(work() / "ordner"));
}

TEST(OhneTon, OnlyCodesThatKeepNoAudio) {
  EXPECT_FALSE(_ohne_ton(""));
  EXPECT_TRUE(_ohne_ton("D-000"));
  EXPECT_TRUE(_ohne_ton("D-100"));
  EXPECT_FALSE(_ohne_ton("D-401"));
  EXPECT_FALSE(_ohne_ton("D-999"));
  EXPECT_FALSE(_hat_ton(nullptr));
  EXPECT_FALSE(_hat_ton(std::make_shared<const std::vector<float>>()));
  EXPECT_TRUE(_hat_ton(ton(1)));
}

}  // namespace
}  // namespace quorvel::diktat_journal::testing
