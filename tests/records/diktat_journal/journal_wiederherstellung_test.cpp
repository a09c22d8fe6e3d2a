#include <sys/stat.h>
#include <utime.h>

#include "journal_fixture.h"

namespace quorvel::diktat_journal::testing {
namespace {

using quorvel::testing::read_file;
using quorvel::testing::write_file;

void alter_setzen(const fs::path& p, double zeit) {
  struct utimbuf t {};
  t.actime = t.modtime = static_cast<time_t>(zeit);
  ::utime(p.c_str(), &t);
}

// Every kind of line the previous run can leave: what comes back, in which
// order, what the new journal holds byte for byte, and which files go.
TEST_F(JournalTest, RecoveryReturnsTheOpenDictationsAndRewritesTheJournal) {
  const fs::path lauf = rettung.laufend();
  fs::create_directories(lauf);
  const std::string begin = R"(, "z": "aufgenommen", "dauer": 2.5, "quelle": "mikrofon", "owner_key": "local", "speech_started_at": null})";
  write_file(lauf / "journal.jsonl",
             R"({"k": "offen", "t": 1.0)" + begin + "\r\n" +
             R"({"k": "fehlt", "t": 2.0, "z": "aufgenommen", "dauer": null, "owner_key": 5, "speech_started_at": 7.5})" "\n"
             R"({"k": "zu", "t": 3.0)" + begin + "\n" +
             R"({"k": "zu", "t": 3.5, "z": "zugestellt", "code": "D-000"})" "\n"
             R"({"k": "weg", "t": 4.0, "z": "gemeldet", "code": "D-401", "verworfen": true})" "\n"
             R"({"k": "kurz", "t": 5.0, "z": "gemeldet", "code": "D-100"})" "\n"
             R"({"k": "bleibt", "t": 6.0, "z": "gemeldet", "code": "D-401"})" "\n"
             R"({"k": "lang", "t": 7.0)" + begin + "\n" +
             R"({"k": "lang", "t": 7.5, "z": "gesichert", "archive": "a1.qva"})" "\n"
             R"({"k": "lang", "t": 8.0, "z": "gemeldet", "code": "D-401"})" "\n"
             R"({"k": "nochmal", "t": 9.0, "z": "aufgenommen", "quelle": "rettung"})" "\n"
             R"({"k": "a/b", "t": 9.0, "z": "aufgenommen"})" "\n"
             R"({"k": "a\\b", "t": 9.0, "z": "aufgenommen"})" "\n"
             R"({"k": "C:x", "t": 9.0, "z": "aufgenommen"})" "\n"
             R"({"k": "", "t": 9.0, "z": "aufgenommen"})" "\n"
             "[1, 2]\n\n"
             R"({"k": "offen", "t": 10.0, "z": "zugest)");
  const double alt = ELF_UHR - 3 * 86400.0;
  // Older than a day, so only protection keeps them; younger ones stay anyway.
  for (const char* name : {"offen", "zu", "weg", "kurz", "nochmal", "waise"}) {
    write_file(lauf / (std::string(name) + ".wav"), "RIFF");
    alter_setzen(lauf / (std::string(name) + ".wav"), alt);
  }
  for (const char* name : {"bleibt", "jung"}) {
    write_file(lauf / (std::string(name) + ".wav"), "RIFF");
    alter_setzen(lauf / (std::string(name) + ".wav"), ELF_UHR - 3600.0);
  }
  archiv_anlegen(lauf / "a1.qva", "account:lang", 16000);
  archiv_anlegen(lauf / "fund.qva", "local", 16000);
  archiv_anlegen(lauf / "knapp.qva", "local", 3200);
  archiv_anlegen(lauf / "niemand.qva", "", 16000);

  Journal& j = neu();
  auto offen = j.aktivieren();

  std::vector<std::string> ks;
  for (const auto& o : offen) ks.push_back(o.kennung);
  EXPECT_EQ(ks, (std::vector<std::string>{"offen", "fehlt", "lang", "fund"}));
  ASSERT_EQ(offen.size(), 4u);
  EXPECT_EQ(offen[0].wav, lauf / "offen.wav");
  EXPECT_EQ(offen[0].dauer, 2.5);
  EXPECT_EQ(offen[0].owner_key, "local");
  EXPECT_FALSE(offen[1].wav);
  EXPECT_EQ(offen[1].dauer, 0.0);
  EXPECT_EQ(offen[1].owner_key, "");
  EXPECT_EQ(offen[1].speech_started_at, 7.5);
  EXPECT_EQ(offen[2].wav, lauf / "a1.qva");
  EXPECT_EQ(offen[2].owner_key, "account:lang");
  EXPECT_EQ(offen[3].wav, lauf / "fund.qva");
  EXPECT_EQ(offen[3].dauer, 1.0);
  EXPECT_FALSE(offen[3].speech_started_at);
  EXPECT_EQ(j.abgeschlossene_vorher(), (std::set<std::string>{"zu", "weg", "kurz", "bleibt", "lang"}));

  EXPECT_EQ(read_file(lauf / "journal.jsonl"),
            R"({"k": "offen", "t": 1.0)" + begin + "\n" +
            R"({"k": "fehlt", "t": 2.0, "z": "aufgenommen", "dauer": null, "owner_key": 5, "speech_started_at": 7.5})" "\n"
            R"({"k": "lang", "t": 8.0, "z": "gemeldet", "dauer": 2.5, "quelle": "mikrofon", "owner_key": "local", )"
            R"("speech_started_at": null, "archive": "a1.qva", "code": "D-401"})" "\n");
  for (const char* weg : {"zu.wav", "weg.wav", "kurz.wav", "nochmal.wav", "waise.wav", "journal.jsonl.teil"})
    EXPECT_FALSE(fs::exists(lauf / weg)) << weg;
  for (const char* bleibt : {"offen.wav", "bleibt.wav", "jung.wav", "a1.qva", "fund.qva", "knapp.qva", "niemand.qva"})
    EXPECT_TRUE(fs::exists(lauf / bleibt)) << bleibt;
}

TEST_F(JournalTest, WithoutAnEarlierJournalOnlyArchivesComeBackAndAnEmptyJournalIsMade) {
  Journal& j = neu();
  EXPECT_TRUE(j.aktivieren().empty());
  EXPECT_TRUE(j.aktiv());
  EXPECT_TRUE(j.abgeschlossene_vorher().empty());
  EXPECT_EQ(read_file(journal_datei()), "");
  struct stat st {};
  ::stat(rettung.laufend().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(JournalTest, AFolderThatCannotBeMadeLeavesTheJournalInactive) {
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::CreateDirectories ? std::make_error_code(std::errc::read_only_file_system)
                                                 : std::error_code{};
  });
  Journal& j = neu();
  EXPECT_TRUE(j.aktivieren(work() / "nirgends").empty());
  EXPECT_FALSE(j.aktiv());
}

// The journal is active before recovery replaces the file: a line queued
// meanwhile must land in the new file, not in the one that is replaced.
TEST_F(JournalTest, ALineQueuedDuringRecoveryLandsInTheNewJournal) {
  fs::create_directories(rettung.laufend());
  archiv_anlegen(rettung.laufend() / "fund.qva", "local", 16000);
  write_file(journal_datei(), R"({"k": "alt", "t": 1.0, "z": "aufgenommen"})" "\n");
  Journal& j = neu();
  std::string mitten;
  rettung.bei_archiv_owner = [&] {
    if (mitten.empty()) {
      mitten = j.beginnen();
      j.leeren(1.0);
    }
  };
  j.aktivieren();
  ASSERT_FALSE(mitten.empty());
  auto alle = zeilen();
  ASSERT_EQ(alle.size(), 2u);
  EXPECT_EQ(alle[0]["k"], "alt");
  EXPECT_EQ(alle[1]["k"], mitten);
}

// A name holding a control character must never reach a system call: there
// it would end at the NUL and name the running folder or the store itself.
TEST_F(JournalTest, NamesWithControlCharactersAreRefusedAndNothingElseGoes) {
  struct Fall {
    const char* zeile;
  };
  const Fall faelle[] = {
      {R"({"k": "a", "z": "zugestellt", "archive": ".\u0000.qva"})"},
      {R"({"k": "a", "z": "gemeldet", "code": "D-401", "archive": "..\u0000.qva"})"},
      {R"({"k": "a", "z": "aufgenommen", "archive": "x\u0001.qva"})"},
      {R"({"k": ".\u0000", "z": "zugestellt"})"},
      {R"({"k": "..\u0000", "z": "aufgenommen"})"},
      {R"({"k": "b\u001f", "z": "aufgenommen"})"},
      {R"({"k": "b\u007f", "z": "aufgenommen"})"},
  };
  const fs::path lauf = rettung.laufend();
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.zeile);
    fs::create_directories(lauf);
    write_file(lauf / "journal.jsonl", std::string(f.zeile) + "\n");
    write_file(lauf / "b.wav", "RIFF");
    archiv_anlegen(lauf / "a.qva", "local", 16000);
    auto offen = neu().aktivieren();
    for (const auto& o : offen) {
      EXPECT_EQ(o.kennung, "a");
      if (o.wav) {
        EXPECT_EQ(*o.wav, lauf / "a.qva");
      }
    }
    for (const char* bleibt : {"journal.jsonl", "b.wav", "a.qva"}) EXPECT_TRUE(fs::exists(lauf / bleibt)) << bleibt;
    EXPECT_TRUE(fs::exists(rettung.basis));
  }
}

// A journal that is there but cannot be read says nothing about which takes
// are still wanted: it stays as it is and every take in the folder stays.
TEST_F(JournalTest, AJournalThatCannotBeReadIsKeptAndSoIsEveryTake) {
  for (std::errc fehler : {std::errc::io_error, std::errc::permission_denied}) {
    SCOPED_TRACE(static_cast<int>(fehler));
    const fs::path lauf = rettung.laufend();
    fs::create_directories(lauf);
    const std::string alt = R"({"k": "alt", "t": 1.0, "z": "aufgenommen"})" "\n";
    write_file(journal_datei(), alt);
    write_file(lauf / "alt.wav", "RIFF");
    alter_setzen(lauf / "alt.wav", ELF_UHR - 30 * 86400.0);
    file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
      return op == file_ops::Op::Read && p.filename() == "journal.jsonl" ? std::make_error_code(fehler)
                                                                         : std::error_code{};
    });
    Journal& j = neu();
    j.aktivieren();
    file_ops::set_fault_injector(nullptr);
    EXPECT_TRUE(j.aktiv());
    j.aufraeumen(ELF_UHR + 30 * 86400.0);
    EXPECT_EQ(read_file(journal_datei()), alt);
    EXPECT_TRUE(fs::exists(lauf / "alt.wav"));
  }
}

// A take killed while its audio was being saved leaves a part file that no
// later run finishes; recovery sweeps it, readable journal or not.
TEST_F(JournalTest, RecoverySweepsPartFilesOfTakesKilledWhileBeingSaved) {
  for (bool lesbar : {true, false}) {
    SCOPED_TRACE(lesbar);
    const fs::path lauf = rettung.laufend();
    fs::create_directories(lauf);
    write_file(journal_datei(), R"({"k": "halb", "t": 1.0, "z": "aufgenommen"})" "\n");
    write_file(lauf / "halb.teil", "RIFF");
    write_file(lauf / "halb.wav", "RIFF");
    file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
      return !lesbar && op == file_ops::Op::Read && p.filename() == "journal.jsonl"
                 ? std::make_error_code(std::errc::io_error)
                 : std::error_code{};
    });
    neu().aktivieren();
    file_ops::set_fault_injector(nullptr);
    EXPECT_FALSE(fs::exists(lauf / "halb.teil"));
    EXPECT_TRUE(fs::exists(lauf / "halb.wav"));
  }
}

// A failed rewrite keeps the old file; the run appends to it and the next
// start folds old and new lines together.
TEST_F(JournalTest, AFailedRewriteKeepsTheOldJournalForTheNextStart) {
  fs::create_directories(rettung.laufend());
  write_file(journal_datei(), R"({"k": "alt", "t": 1.0, "z": "aufgenommen"})" "\n");
  atomic_file::set_fault_injector([](atomic_file::Step step, const fs::path&) {
    return step == atomic_file::Step::Rename ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  Journal& j = neu();
  ASSERT_EQ(j.aktivieren().size(), 1u);
  EXPECT_FALSE(fs::exists(rettung.laufend() / "journal.jsonl.teil"));
  atomic_file::set_fault_injector(nullptr);
  std::string k = j.beginnen();
  EXPECT_TRUE(j.ende("alt", GEMELDET, "D-701", {.protokoll = false}));
  ASSERT_TRUE(j.leeren(30.0));
  auto danach = neu().aktivieren();
  ASSERT_EQ(danach.size(), 1u);
  EXPECT_EQ(danach[0].kennung, k);
}

// A take the running folder refused lies under its id in a substitute
// place; the next start offers it from there like any other open take.
TEST_F(JournalTest, AnOpenTakeSavedInASubstitutePlaceComesBackFromThere) {
  fs::create_directories(rettung.laufend());
  write_file(journal_datei(), R"({"k": "im_ersatz", "t": 1.0, "z": "aufgenommen", "owner_key": "local"})" "\n"
                              R"({"k": "im_ersatz", "t": 1.5, "z": "gesichert"})" "\n"
                              R"({"k": "im_temp", "t": 2.0, "z": "aufgenommen", "owner_key": "local"})" "\n"
                              R"({"k": "nirgends", "t": 3.0, "z": "aufgenommen", "owner_key": "local"})" "\n");
  Journal& j = neu();
  const auto orte = j.ersatz_ordner();
  ASSERT_EQ(orte.size(), 2u);
  write_file(orte.front() / "im_ersatz.wav", "RIFF");
  write_file(orte.back() / "im_temp.wav", "RIFF");
  const auto offen = j.aktivieren();
  ASSERT_EQ(offen.size(), 3u);
  EXPECT_EQ(offen[0].wav, orte.front() / "im_ersatz.wav");
  EXPECT_EQ(offen[1].wav, orte.back() / "im_temp.wav");
  EXPECT_FALSE(offen[2].wav);
}

}  // namespace
}  // namespace quorvel::diktat_journal::testing
