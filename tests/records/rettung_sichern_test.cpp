#include <sys/stat.h>

#include <thread>

#include "dictation/audio/ton_archiv.h"
#include "rettung_fixture.h"

namespace quorvel::rettung::testing {
namespace {

unsigned modus(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(RettungTest, ASaveWritesAPrivateWavBehindItsSideFileForTheUserWhoNeverSignedIn) {
  owner("");
  set_owner_quelle(nullptr);  // the account client itself: nobody signed in
  SichernAngaben a;
  a.zeit = jetzt();
  a.dauer = 187.4;
  a.grund = "D-401";
  a.sprache = "Deutsch für Grüße";
  a.speech_started_at = 12.5;
  const auto samples = ton(1600);
  const auto pfad = sichere(samples, a);
  ASSERT_TRUE(pfad);
  EXPECT_EQ(*pfad, store() / "2025-03-01_09-05-07_3m07s.wav");
  EXPECT_EQ(quorvel::testing::read_file(*pfad), _wav_bytes(samples, 16000));
  EXPECT_EQ(quorvel::testing::read_file(_neben(*pfad)),
            "{\"t\": 1740816307.0, \"dauer_s\": 187.4, \"sample_rate\": 16000, \"grund\": \"D-401\", "
            "\"sprache\": \"Deutsch für Grüße\", \"owner_key\": \"local\", \"retry_unsafe\": false, "
            "\"speech_started_at\": 12.5}");
  EXPECT_EQ(modus(*pfad), 0600u);
  EXPECT_EQ(modus(store()), 0700u);
  EXPECT_EQ(modus(laufend_ordner()), 0700u);
  const auto liste_ = liste();
  ASSERT_EQ(liste_.size(), 1u);
  EXPECT_EQ(liste_[0].pfad, *pfad);
  EXPECT_EQ(liste_[0].owner_key, "local");
  EXPECT_EQ(liste_[0].speech_started_at, 12.5);
}

TEST_F(RettungTest, AnExistingOpenFolderIsMadePrivateAndALinkInItsPlaceIsRefused) {
  fs::create_directories(store());
  ::chmod(store().c_str(), 0755);
  ordner();
  EXPECT_EQ(modus(store()), 0700u);
  fs::create_directories(work() / "fremd");
  fs::create_directory_symlink(work() / "fremd", laufend());
  EXPECT_THROW(laufend_ordner(), fs::filesystem_error);
}

TEST_F(RettungTest, NoSamplesWriteNothingAndRunNoLimits) {
  quorvel::testing::write_file(store() / "alt.teil", "x");
  EXPECT_EQ(sichere(std::vector<float>{}), std::nullopt);
  EXPECT_EQ(namen(), std::vector<std::string>{"alt.teil"});
}

TEST_F(RettungTest, RateZeroIsSixteenKilohertzAndAGivenDurationNamesTheFile) {
  SichernAngaben a;
  a.sample_rate = 0;
  auto pfad = sichere(ton(32000), a);
  ASSERT_TRUE(pfad);
  EXPECT_EQ(pfad->filename(), "2025-03-01_09-05-07_0m02s.wav");
  EXPECT_EQ(neben(*pfad)["sample_rate"], 16000);
  a.dauer = 42.5;
  pfad = sichere(ton(32000), a);
  ASSERT_TRUE(pfad);
  EXPECT_EQ(pfad->filename(), "2025-03-01_09-05-07_0m43s.wav");
  EXPECT_EQ(neben(*pfad)["dauer_s"], 42.5);
}

TEST_F(RettungTest, SavesInOneSecondTakeFreeNames) {
  const std::string x = "2025-03-01_09-05-07_0m01s";
  std::vector<std::string> erhalten;
  for (int i = 0; i < 3; ++i) erhalten.push_back(gesichert(jetzt(), "local").filename().string());
  EXPECT_EQ(erhalten, (std::vector<std::string>{x + ".wav", x + "_2.wav", x + "_2_3.wav"}));
}

TEST_F(RettungTest, ALoneSideFileBlocksItsNameUntilTheLimitPassAfterTheSaveSweepsIt) {
  const std::string x = "2025-03-01_09-05-07_0m01s";
  quorvel::testing::write_file(store() / (x + ".json"), "{}");
  EXPECT_EQ(gesichert(jetzt(), "local").filename(), x + "_2.wav");
  EXPECT_FALSE(fs::exists(store() / (x + ".json")));
}

TEST_F(RettungTest, ConcurrentSavesOfOneSecondGetDistinctNames) {
  std::vector<std::thread> faeden;
  for (int i = 0; i < 8; ++i) faeden.emplace_back([&] { gesichert(jetzt(), "local"); });
  for (auto& f : faeden) f.join();
  EXPECT_EQ(alle().size(), 8u);
}

TEST_F(RettungTest, AFailedSaveLeavesNeitherPartialWavNorSideFile) {
  struct Fall {
    const char* ziel_endung;
    atomic_file::Step schritt;
  };
  const Fall faelle[] = {{".wav", atomic_file::Step::Write},  {".wav", atomic_file::Step::Flush},
                         {".json", atomic_file::Step::Write}, {".json", atomic_file::Step::Rename},
                         {".wav", atomic_file::Step::Rename}};
  laufend_ordner();
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.ziel_endung) + " " + std::to_string(static_cast<int>(f.schritt)));
    atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& ziel) {
      return s == f.schritt && ziel.extension() == f.ziel_endung ? std::make_error_code(std::errc::no_space_on_device)
                                                                  : std::error_code{};
    });
    EXPECT_EQ(sichere(ton(1600)), std::nullopt);
    EXPECT_EQ(namen(), std::vector<std::string>{"_laufend"});
  }
}

TEST_F(RettungTest, APromotedWavMovesUnchangedAndWithoutDurationTakesItFromItsSize) {
  const fs::path quelle = laufend_ordner() / "0301-090507-1.wav";
  ASSERT_EQ(schreibe_wav(quelle, ton(16000)), quelle);
  const std::string bytes = quorvel::testing::read_file(quelle);
  ASSERT_EQ(bytes.size(), 32044u);
  EXPECT_EQ(modus(quelle), 0600u);
  Angaben a;
  a.grund = "D-402";
  a.retry_unsafe = true;
  const auto pfad = uebernehmen(quelle, a);
  ASSERT_TRUE(pfad);
  EXPECT_EQ(pfad->filename(), "2025-03-01_09-05-07_0m01s.wav");
  EXPECT_FALSE(fs::exists(quelle));
  EXPECT_EQ(quorvel::testing::read_file(*pfad), bytes);
  EXPECT_EQ(neben(*pfad)["dauer_s"], 1.0);
  EXPECT_EQ(neben(*pfad)["retry_unsafe"], true);
  EXPECT_EQ(neben(*pfad)["owner_key"], "local");
}

TEST_F(RettungTest, AMoveThatFailsTakesItsSideFileBackAndLeavesTheSource) {
  const fs::path quelle = laufend_ordner() / "k.wav";
  schreibe_wav(quelle, ton(16000));
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::device_or_resource_busy) : std::error_code{};
  });
  EXPECT_EQ(uebernehmen(quelle), std::nullopt);
  EXPECT_TRUE(fs::exists(quelle));
  EXPECT_EQ(namen(), std::vector<std::string>{"_laufend"});
}

TEST_F(RettungTest, WritingAWavNeedsSamplesAndKeepsNoPartialFile) {
  const fs::path ziel = laufend_ordner() / "k.wav";
  EXPECT_EQ(schreibe_wav(ziel, {}), std::nullopt);
  ASSERT_EQ(schreibe_wav(ziel, ton(10), 0), ziel);
  std::uint32_t rate;
  std::memcpy(&rate, quorvel::testing::read_file(ziel).data() + 24, 4);
  EXPECT_EQ(rate, 16000u);
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Flush ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  EXPECT_EQ(schreibe_wav(laufend_ordner() / "m.wav", ton(10)), std::nullopt);
  EXPECT_FALSE(fs::exists(laufend_ordner() / "m.teil"));
}

TEST_F(RettungTest, OnlyACompleteMonoSixteenBitWavIsPromoted) {
  struct Fall {
    const char* was;
    std::string bytes;
  };
  const Fall faelle[] = {
      {"no frames", wav_datei(1, 16, 16000, 0)},
      {"stereo", wav_datei(2, 16, 16000, 100)},
      {"8 bit", wav_datei(1, 8, 16000, 100)},
      {"24 bit", wav_datei(1, 24, 16000, 100)},
      {"shorter than its header", wav_datei(1, 16, 16000, 100, 400)},
      {"no WAV", "RIFX0000WAVEfmt "},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    const fs::path quelle = laufend_ordner() / "q.wav";
    quorvel::testing::write_file(quelle, f.bytes);
    EXPECT_EQ(uebernehmen(quelle), std::nullopt);
    EXPECT_TRUE(fs::exists(quelle));
  }
  EXPECT_EQ(namen(), std::vector<std::string>{"_laufend"});
}

class RettungArchivTest : public RettungTest {
 protected:
  // A long recording of `n` samples in the running folder, for `owner_key`.
  std::shared_ptr<aufnahme_speicher::TonArchiv> aufnahme(const std::string& owner_key, std::size_t n,
                                                         const std::string& name = "0123456789abcdef0123456789abcdef.qva") {
    auto a = std::make_shared<aufnahme_speicher::TonArchiv>(laufend_ordner() / name / "erkennung", owner_key, 16000);
    a->append(ton(n, 0.5f));
    return a;
  }
};

TEST_F(RettungArchivTest, AnArchiveIsClosedAndMovedInAsItIsAndLoadsOpenForReadingInPieces) {
  auto archiv = aufnahme("local", 48000);
  const fs::path ordner_ = archiv->directory().parent_path();
  SichernAngaben a;
  a.grund = "D-402";
  const auto pfad = sichere(archiv, a);
  ASSERT_TRUE(pfad);
  EXPECT_EQ(pfad->filename(), "2025-03-01_09-05-07_0m03s.qva");
  EXPECT_FALSE(fs::exists(ordner_));
  EXPECT_EQ(neben(*pfad)["sample_rate"], 16000);
  const auto eintraege = liste();
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0].dauer_s, 3.0);
  EXPECT_GT(eintraege[0].bytes, 48000u * 4);
  const Ton geladen = lade(*pfad);
  ASSERT_TRUE(geladen.archiv);
  EXPECT_EQ(geladen.sample_rate, 16000);
  EXPECT_EQ(geladen.archiv->laenge(), 48000u);
  EXPECT_EQ(geladen.archiv->slice(0, 2), (std::vector<float>{0.5f, 0.5f}));
  geladen.archiv->close();
}

TEST_F(RettungArchivTest, AnArchiveOfAnotherOwnerStaysOpenWhereItIs) {
  auto archiv = aufnahme("account:b", 16000);
  SichernAngaben a;
  a.owner_key = "account:a";
  EXPECT_EQ(sichere(archiv, a), std::nullopt);
  EXPECT_TRUE(fs::exists(archiv->directory()));
  EXPECT_EQ(archiv->append(ton(10)), 16010) << "still open for the recorder";
  archiv->close();
}

TEST_F(RettungArchivTest, ArchiveOwnersComeFromTheHeadAndAnOlderBareKeyNamesTheAccount) {
  aufnahme("kunde7", 16000, "alt.qva")->close();
  aufnahme("account:b", 16000, "fremd.qva")->close();
  aufnahme("local", 16000, "kopflos.qva")->close();
  fs::remove(laufend() / "kopflos.qva" / "erkennung" / "meta.json");
  EXPECT_EQ(_archiv_owner(laufend() / "alt.qva"), "account:kunde7");
  EXPECT_EQ(_archiv_schluessel(laufend() / "alt.qva", "account:kunde7"), "kunde7");
  EXPECT_EQ(_archiv_dauer(laufend() / "alt.qva", "account:kunde7"), 1.0);
  EXPECT_EQ(_archiv_dauer(laufend() / "alt.qva", "account:b"), 0.0) << "a foreign key never opens it";
  EXPECT_EQ(_archiv_owner(laufend() / "kopflos.qva"), "");

  owner("account:kunde7");
  EXPECT_EQ(uebernehmen(laufend() / "fremd.qva"), std::nullopt);
  Angaben niemand;
  niemand.owner_key = "";
  EXPECT_EQ(uebernehmen(laufend() / "kopflos.qva", niemand), std::nullopt);
  const auto pfad = uebernehmen(laufend() / "alt.qva");
  ASSERT_TRUE(pfad);
  EXPECT_EQ(alle().size(), 1u);
  EXPECT_EQ(lade_original(*pfad).archiv->laenge(), 16000u);
  EXPECT_TRUE(fs::exists(laufend() / "fremd.qva"));
}

}  // namespace
}  // namespace quorvel::rettung::testing
