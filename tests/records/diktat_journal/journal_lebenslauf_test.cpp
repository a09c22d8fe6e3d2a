#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "dictation/audio/aufnahme_speicher.h"
#include "dictation/audio/ereignis.h"
#include "journal_fixture.h"

namespace quorvel::diktat_journal::testing {
namespace {

using quorvel::testing::read_file;

std::vector<std::string> zustaende(const std::vector<nlohmann::ordered_json>& zeilen, const std::string& k) {
  std::vector<std::string> aus;
  for (const auto& z : zeilen) {
    if (z["k"] != k) continue;
    aus.push_back(z.contains("z") ? z["z"].get<std::string>() : "gerettet:" + z["gerettet"].get<std::string>());
  }
  return aus;
}

TEST_F(JournalTest, SafekeepingWritesTheWavOffTheCallingThreadAndMarksItSaved) {
  Journal& j = aktiv();
  std::string k = j.beginnen({.dauer_s = 1.0});
  j.sichern(k, ton());
  auto wav = j.wav(k);
  ASSERT_TRUE(wav);
  EXPECT_EQ(*wav, rettung.laufend() / (k + ".wav"));
  EXPECT_EQ(read_file(*wav).size(), 44u + 2 * 1600);
  EXPECT_NE(rettung.schreib_faeden.at(0), std::this_thread::get_id());
  EXPECT_FALSE(j.ton_verloren(k));
  EXPECT_EQ(zustaende(zeilen(), k), (std::vector<std::string>{"aufgenommen", "gesichert"}));
}

// The running folder refuses: the rescue folder takes the WAV and says so;
// when every place refuses, the audio is lost and the caller can tell.
TEST_F(JournalTest, AWavTheRunningFolderRefusesGoesToASubstitutePlaceOrIsLost) {
  Journal& j = aktiv();
  rettung.verweigert.insert(rettung.laufend());
  std::string k = j.beginnen();
  j.sichern(k, ton());
  EXPECT_EQ(j.wav(k), rettung.rettungsordner() / (k + ".wav"));
  EXPECT_EQ(berichte().at(0), "diktat_sicherung: " + k + ": Ersatzort " + (rettung.rettungsordner() / (k + ".wav")).string());

  rettung.verweigert.insert(rettung.rettungsordner());
  const fs::path temp_ort = j.ersatz_ordner().back();
  rettung.verweigert.insert(temp_ort);
  std::string k2 = j.beginnen();
  j.sichern(k2, ton());
  EXPECT_FALSE(j.wav(k2));
  EXPECT_TRUE(j.ton_verloren(k2));
  EXPECT_FALSE(j.befoerdern(k2));
  EXPECT_EQ(berichte().back(), "diktat_sicherung: " + k2 + ": Ton NICHT gesichert");
  EXPECT_EQ(zustaende(zeilen(), k2), (std::vector<std::string>{"aufgenommen"}));
}

TEST_F(JournalTest, TheTemporarySubstitutePlaceIsPrivateAndNeverALink) {
  Journal& j = aktiv();
  rettung.verweigert.insert(rettung.laufend());
  rettung.ordner_kaputt = true;
  auto orte = j.ersatz_ordner();
  ASSERT_EQ(orte.size(), 1u);
  EXPECT_EQ(orte[0].parent_path(), fs::temp_directory_path());
  EXPECT_EQ(orte[0].filename(), "Quorvel Rettung-" + std::to_string(::geteuid()));

  fs::remove_all(orte[0]);
  fs::create_directories(work() / "fremd");
  fs::create_directory_symlink(work() / "fremd", orte[0]);
  std::string k = j.beginnen();
  j.sichern(k, ton());
  EXPECT_FALSE(j.wav(k));
  EXPECT_TRUE(fs::is_empty(work() / "fremd"));
  fs::remove(orte[0]);

  std::string k2 = j.beginnen();
  j.sichern(k2, ton());
  ASSERT_EQ(j.wav(k2), orte[0] / (k2 + ".wav"));
  struct stat st {};
  ::lstat(orte[0].c_str(), &st);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(orte[0]);
}

TEST_F(JournalTest, OfEightConcurrentEndsExactlyOneWinsAndWritesTheEndLine) {
  Journal& j = aktiv();
  std::string k = j.beginnen();
  std::atomic<int> gewonnen{0};
  std::vector<std::thread> faeden;
  for (int i = 0; i < 8; ++i) faeden.emplace_back([&] { gewonnen += j.ende(k, GEMELDET, "D-401"); });
  for (auto& f : faeden) f.join();
  EXPECT_EQ(gewonnen, 1);
  EXPECT_EQ(zustaende(zeilen(), k), (std::vector<std::string>{"aufgenommen", "gemeldet"}));
  auto b = berichte();
  EXPECT_EQ(std::count(b.begin(), b.end(), "diktat_ende: " + k + " gemeldet D-401"), 1);
  EXPECT_EQ(std::count(b.begin(), b.end(), "diktat_spaet: " + k + " gemeldet D-401"), 7);
}

TEST_F(JournalTest, AnEndWithoutReportStillReportsALateEnd) {
  Journal& j = neu();
  std::string k = j.beginnen();
  EXPECT_TRUE(j.ende(k, ZUGESTELLT, "D-000", {.protokoll = false}));
  EXPECT_TRUE(berichte().empty());
  j.zustand(k, "spaeter");
  EXPECT_EQ(j.eintrag(k)->z, ZUGESTELLT);
  EXPECT_FALSE(j.ende(k, GEMELDET, "D-401"));
  EXPECT_EQ(berichte(), (std::vector<std::string>{"diktat_spaet: " + k + " gemeldet D-401"}));
}

// The end wins against a WAV still being written: the safekeeping deletes
// its own file, once, and writes no "gesichert" after the end line.
TEST_F(JournalTest, AnEndDuringSafekeepingHasTheFinishedWavDeletedOnce) {
  Journal& j = aktiv();
  audio::Ereignis schreibt, weiter;
  rettung.beim_schreiben = [&](const fs::path&) {
    schreibt.setzen();
    weiter.warten(30.0);
  };
  std::atomic<int> entfernt{0};
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
    entfernt += op == file_ops::Op::Remove;
    return std::error_code{};
  });
  std::string k = j.beginnen();
  j.sichern(k, ton());
  ASSERT_TRUE(schreibt.warten(30.0));
  EXPECT_TRUE(j.ende(k, ZUGESTELLT, "D-000", {.protokoll = false}));
  weiter.setzen();
  EXPECT_FALSE(j.wav(k));
  EXPECT_FALSE(j.ton_verloren(k));
  // The WAV goes behind the end line, so once every line is on disk.
  EXPECT_EQ(zustaende(zeilen(), k), (std::vector<std::string>{"aufgenommen", "zugestellt"}));
  EXPECT_FALSE(fs::exists(rettung.laufend() / (k + ".wav")));
  EXPECT_EQ(entfernt, 1);
}

// A delivered take's audio goes only once its end line is on disk; when the
// line cannot be written the audio stays for the next start.
TEST_F(JournalTest, ADeliveredTakesAudioGoesOnlyAfterItsEndLineIsWritten) {
  for (bool schreibt : {true, false}) {
    SCOPED_TRACE(schreibt);
    std::atomic<int> ende_mit_ton{0};
    fs::path wav;
    Naehte n;
    n.zeile_schreiben = [&](const fs::path& datei, std::string_view text) {
      if (text.find("zugestellt") == std::string_view::npos) return file_ops::append(datei, text, true);
      ende_mit_ton += fs::exists(wav);
      return schreibt ? file_ops::append(datei, text, true) : std::make_error_code(std::errc::no_space_on_device);
    };
    Journal& j = neu(n);
    j.aktivieren();
    std::string k = j.beginnen();
    j.sichern(k, ton());
    ASSERT_TRUE(j.wav(k));
    wav = *j.wav(k);
    EXPECT_TRUE(j.ende(k, ZUGESTELLT, "D-000", {.protokoll = false}));
    ASSERT_TRUE(j.leeren(30.0));
    EXPECT_EQ(ende_mit_ton, 1);
    EXPECT_EQ(fs::exists(wav), !schreibt);
  }
}

TEST_F(JournalTest, ADiscardDeletesTheSavedWavAndOnlyTheCallersDiscardIsWritten) {
  Journal& j = aktiv();
  std::string k = j.beginnen();
  j.sichern(k, ton());
  ASSERT_TRUE(j.wav(k));
  EXPECT_TRUE(j.ende(k, GEMELDET, "D-601", {.protokoll = false, .verwerfen = true}));
  ASSERT_TRUE(j.leeren(30.0));
  EXPECT_FALSE(fs::exists(rettung.laufend() / (k + ".wav")));

  std::string k2 = j.beginnen();
  j.sichern(k2, ton());
  ASSERT_TRUE(j.wav(k2));
  EXPECT_TRUE(j.ende(k2, GEMELDET, "D-100", {.protokoll = false}));
  ASSERT_TRUE(j.leeren(30.0));
  EXPECT_FALSE(fs::exists(rettung.laufend() / (k2 + ".wav")));

  std::string k3 = j.beginnen();
  j.sichern(k3, ton());
  ASSERT_TRUE(j.wav(k3));
  EXPECT_TRUE(j.ende(k3, GEMELDET, "D-401", {.protokoll = false}));
  EXPECT_TRUE(fs::exists(rettung.laufend() / (k3 + ".wav")));

  auto alle = zeilen();
  EXPECT_TRUE(alle.at(2).contains("verworfen"));
  for (const auto& z : alle) {
    if (z["k"] != k) {
      EXPECT_FALSE(z.contains("verworfen")) << z.dump();
    }
  }
}

TEST_F(JournalTest, AnEndForADictationOfThePreviousRunIsWrittenAndForAnUnknownOneNot) {
  fs::create_directories(rettung.laufend());
  quorvel::testing::write_file(journal_datei(), R"({"k": "vorher", "t": 1.0, "z": "aufgenommen"})" "\n");
  Journal& j = neu();
  ASSERT_EQ(j.aktivieren().size(), 1u);
  EXPECT_TRUE(j.ende("vorher", GEMELDET, "D-701", {.protokoll = false}));
  EXPECT_TRUE(j.ende("unbekannt", GEMELDET, "D-701", {.protokoll = false}));
  EXPECT_TRUE(j.ende("", GEMELDET, "D-701"));
  EXPECT_EQ(berichte(), (std::vector<std::string>{"diktat_ende: - gemeldet D-701"}));
  auto alle = zeilen();
  ASSERT_EQ(alle.size(), 2u);
  EXPECT_EQ(alle[1]["k"], "vorher");
  EXPECT_EQ(alle[1]["z"], "gemeldet");
  EXPECT_TRUE(neu().aktivieren().empty());
}

TEST_F(JournalTest, PromotionMovesTheWavOnceAndOnlyForItsOwner) {
  Journal& j = aktiv();
  std::string k = j.beginnen({.dauer_s = 1.0, .owner_key = "account:a"});
  j.sichern(k, ton());
  ASSERT_TRUE(j.wav(k));
  EXPECT_FALSE(j.befoerdern(k, {.grund = "D-401", .owner_key = "account:b"}));
  EXPECT_TRUE(fs::exists(rettung.laufend() / (k + ".wav")));

  auto ziel = j.befoerdern(k, {.grund = "D-401"});
  ASSERT_TRUE(ziel);
  EXPECT_EQ(*ziel, rettung.rettungsordner() / (k + ".wav"));
  EXPECT_TRUE(fs::exists(*ziel));
  EXPECT_FALSE(j.wav(k, 0.0));
  EXPECT_EQ(j.befoerdern(k, {.grund = "D-401", .retry_unsafe = true}), ziel);
  EXPECT_EQ(rettung.markiert.size(), 1u);
  EXPECT_EQ(zustaende(zeilen(), k),
            (std::vector<std::string>{"aufgenommen", "gesichert", "gerettet:" + ziel->filename().string()}));

  // The unsafe mark refuses an empty owner, so the promotion answers nothing.
  std::string ohne = j.beginnen({.dauer_s = 1.0, .owner_key = ""});
  j.sichern(ohne, ton());
  ASSERT_TRUE(j.befoerdern(ohne));
  EXPECT_FALSE(j.befoerdern(ohne, {.retry_unsafe = true}));
}

// A rescue move that fails (a full disk, a folder that refuses) leaves the
// WAV in the running folder; the next start offers that take again.
TEST_F(JournalTest, ATakeWhoseRescueMoveFailedIsOfferedAgainAtTheNextStart) {
  Journal& j = aktiv();
  std::string k = j.beginnen({.dauer_s = 1.0, .owner_key = "local"});
  j.sichern(k, ton());
  ASSERT_TRUE(j.wav(k));
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  EXPECT_FALSE(j.befoerdern(k, {.grund = "D-401"}));
  file_ops::set_fault_injector(nullptr);
  EXPECT_TRUE(j.ende(k, GEMELDET, "D-401"));
  ASSERT_TRUE(j.leeren(30.0));

  const auto offen = neu().aktivieren();
  ASSERT_EQ(offen.size(), 1u);
  EXPECT_EQ(offen[0].kennung, k);
  EXPECT_EQ(offen[0].wav, rettung.laufend() / (k + ".wav"));
  EXPECT_EQ(offen[0].owner_key, "local");
}

// A long recording is already on disk: the journal records its folder and
// promotes that folder, and it checks the folder off the calling thread.
class Archiv final : public aufnahme_speicher::TonProtokoll {
 public:
  Archiv(fs::path teil, std::size_t n) : teil_(std::move(teil)), n_(n) {}
  const fs::path& directory() const override {
    if (beim_pruefen) beim_pruefen();
    return teil_;
  }
  // Runs when the safekeeping looks at the folder.
  std::function<void()> beim_pruefen;
  std::size_t laenge() const override { return n_; }
  int sample_rate() const override { return 16000; }

 protected:
  std::vector<float> lies(std::size_t, std::size_t) const override { return {}; }

 private:
  fs::path teil_;
  std::size_t n_;
};

TEST_F(JournalTest, ALongRecordingIsKeptAsItsArchiveFolder) {
  Journal& j = aktiv();
  const fs::path ordner = rettung.laufend() / "0123abcd.qva";
  archiv_anlegen(ordner, "local", 32000);
  std::string k = j.beginnen({.dauer_s = 2.0});
  j.sichern(k, std::make_shared<Archiv>(ordner / "erkennung", 32000));
  EXPECT_EQ(j.wav(k), ordner);
  auto alle = zeilen();
  ASSERT_EQ(alle.size(), 3u);
  EXPECT_EQ(alle[1]["archive"], "0123abcd.qva");
  EXPECT_EQ(alle[2]["z"], "gesichert");
  EXPECT_EQ(j.befoerdern(k), rettung.rettungsordner() / "0123abcd.qva");

  std::string fehlt = j.beginnen();
  j.sichern(fehlt, std::make_shared<Archiv>(rettung.laufend() / "weg.qva" / "erkennung", 10));
  EXPECT_FALSE(j.wav(fehlt));
  EXPECT_TRUE(j.ton_verloren(fehlt, 10.0));
}

// The end can come while the audio is still being saved: the saved WAV or
// archive then goes behind the end line like any delivered take's audio,
// and stays for the next start when that line never reaches the disk.
TEST_F(JournalTest, AudioSavedAfterItsEndGoesOnlyBehindTheEndLine) {
  for (bool als_archiv : {false, true}) {
    for (bool schreibt : {true, false}) {
      SCOPED_TRACE(std::string(als_archiv ? "archive" : "wav") + (schreibt ? ", line written" : ", line refused"));
      journal.reset();
      fs::remove_all(rettung.laufend());
      audio::Ereignis sichert, weiter, ende_kommt, ende_weiter;
      Naehte n;
      n.zeile_schreiben = [&](const fs::path& datei, std::string_view text) {
        if (text.find("zugestellt") != std::string_view::npos) {
          ende_kommt.setzen();
          ende_weiter.warten(30.0);
          if (!schreibt) return std::make_error_code(std::errc::no_space_on_device);
        }
        return file_ops::append(datei, text, true);
      };
      Journal& j = neu(n);
      j.aktivieren();
      const auto halten = [&] {
        sichert.setzen();
        weiter.warten(30.0);
      };
      std::string k = j.beginnen();
      fs::path ton_ort;
      if (als_archiv) {
        ton_ort = rettung.laufend() / "0123abcd.qva";
        archiv_anlegen(ton_ort, "local", 16000);
        auto archiv = std::make_shared<Archiv>(ton_ort / "erkennung", 16000);
        archiv->beim_pruefen = halten;
        j.sichern(k, archiv);
      } else {
        ton_ort = rettung.laufend() / (k + ".wav");
        rettung.beim_schreiben = [&](const fs::path&) { halten(); };
        j.sichern(k, ton());
      }
      ASSERT_TRUE(sichert.warten(30.0));
      EXPECT_TRUE(j.ende(k, ZUGESTELLT, "D-000", {.protokoll = false}));
      ASSERT_TRUE(ende_kommt.warten(30.0));
      weiter.setzen();
      EXPECT_FALSE(j.wav(k)) << "the safekeeping has ended";
      EXPECT_TRUE(fs::exists(ton_ort)) << "the end line is not on disk yet";
      ende_weiter.setzen();
      ASSERT_TRUE(j.leeren(30.0));
      EXPECT_EQ(fs::exists(ton_ort), !schreibt);
      rettung.beim_schreiben = nullptr;
      journal.reset();
    }
  }
}

// The run drops a delivered long take's archive through the same rule: the
// folder waits for the end line; without a take the journal names it goes
// at once, since no line points to it.
TEST_F(JournalTest, AnArchiveDroppedAfterTheEndWaitsForTheEndLine) {
  audio::Ereignis ende_kommt, ende_weiter;
  Naehte n;
  n.zeile_schreiben = [&](const fs::path& datei, std::string_view text) {
    if (text.find("zugestellt") != std::string_view::npos) {
      ende_kommt.setzen();
      ende_weiter.warten(30.0);
    }
    return file_ops::append(datei, text, true);
  };
  Journal& j = neu(n);
  j.aktivieren();
  const fs::path ordner = rettung.laufend() / "0123abcd.qva";
  archiv_anlegen(ordner, "local", 16000);
  std::string k = j.beginnen();
  EXPECT_TRUE(j.ende(k, ZUGESTELLT, "D-000", {.protokoll = false}));
  ASSERT_TRUE(ende_kommt.warten(30.0));
  j.weg_nach_ende(k, ordner);
  EXPECT_TRUE(fs::exists(ordner));
  ende_weiter.setzen();
  ASSERT_TRUE(j.leeren(30.0));
  EXPECT_FALSE(fs::exists(ordner));

  // Once the line is on disk, or for no take at all, the folder goes at once.
  for (const std::string& kennung : {k, std::string()}) {
    archiv_anlegen(ordner, "local", 16000);
    j.weg_nach_ende(kennung, ordner);
    EXPECT_FALSE(fs::exists(ordner)) << kennung;
  }
}

}  // namespace
}  // namespace quorvel::diktat_journal::testing
