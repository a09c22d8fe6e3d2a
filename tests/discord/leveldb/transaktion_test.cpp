#include "discord/leveldb/transaktion.h"

#include <gtest/gtest.h>


#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "data_folders.h"
#include "discord/leveldb/fehler.h"
#include "discord/leveldb/keybinds.h"
#include "discord/leveldb/wertcodec.h"
#include "discord_profil.h"
#include "fremde_sperre.h"
#include "test_files.h"

namespace quorvel::discord::leveldb {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

class DiscordTransaktion : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector({});
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path db() const { return work() / "discord" / "Local Storage" / "leveldb"; }
  fs::path beleg() const { return work() / "quorvel" / "discord_hotkey_owner.json"; }
  fs::path backups() const { return work() / "quorvel" / "backups"; }
  std::size_t backup_zahl() const {
    std::error_code f;
    if (!fs::exists(backups(), f)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()));
  }
  Ergebnis los(const std::string& mode, StopCheck stop = [] {}) { return outcome(mode, db(), beleg(), stop); }
  std::string log_bytes() const { return read_file(*Snapshot(db()).log_path); }
  // Every file of the database but LOCK, to show nothing changed.
  std::map<std::string, std::string> dateien() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(db())) {
      if (e.path().filename() != "LOCK") out[e.path().filename().string()] = read_file(e.path());
    }
    return out;
  }
};

TEST_F(DiscordTransaktion, InstallAppendsOneRecordThatLibleveldbReadsAndRemoveTakesItBack) {
  testing::discord_profil(db());
  const Snapshot vorher(db());
  const std::string binds_vorher = *vorher.get(KEY());
  const std::string sounds_vorher = *vorher.get(SOUND_KEY());

  const Ergebnis an = los("install");
  ASSERT_TRUE(an.ok) << an.error;
  EXPECT_TRUE(an.owned);
  EXPECT_TRUE(fs::is_directory(an.backup));
  EXPECT_TRUE(fs::exists(fs::path(an.backup) / "CURRENT"));
  EXPECT_FALSE(fs::exists(fs::path(an.backup) / "LOCK"));

  // One record at the old end: sequence one above the highest, puts KEY, META, SOUND_KEY.
  const std::string log = read_file(*vorher.log_path);
  ASSERT_EQ(log.substr(0, vorher.log_size), read_file(*vorher.log_path).substr(0, vorher.log_size));
  const LogInhalt neu = read_log(std::string_view(log).substr(static_cast<std::size_t>(vorher.log_size)));
  ASSERT_EQ(neu.records.size(), 1u);
  const Batch batch = parse_batch(neu.records[0]);
  EXPECT_EQ(batch.seq, vorher.last_sequence + 1);
  ASSERT_EQ(batch.operations.size(), 3u);
  EXPECT_EQ(batch.operations[0].key, KEY());
  EXPECT_EQ(batch.operations[1].key, META());
  EXPECT_EQ(batch.operations[2].key, SOUND_KEY());

  const std::string own = R"({"id":"4","enabled":true,"action":"PUSH_TO_MUTE","shortcut":[[0,135,1]],"managed":false,"params":{}})";
  {
    testing::OrakelDb o(db());
    const std::string binds = *o.get(KEY());
    EXPECT_EQ(binds, testing::latin1(std::string(testing::BINDS).insert(std::string(testing::BINDS).size() - 2, R"(,"4":)" + own)));
    EXPECT_EQ(*o.get(SOUND_KEY()), testing::utf16(R"({"_version":1,"_state":{"disabledSounds":["message1","ptt_start","ptt_stop"]}})"));
    const auto delta = binds.size() - binds_vorher.size() + o.get(SOUND_KEY())->size() - sounds_vorher.size();
    EXPECT_EQ(*o.get(META()), testing::meta(5000 + delta));
    EXPECT_EQ(o.get("_https://other.example\x00\x01x"), std::string("nachbar"));
  }
  EXPECT_EQ(read_file(beleg()), R"({"schema":1,"target":")" + db().string() + R"(","id":"4","binding":)" + own +
                                    R"(,"sounds":{"ptt_start":false,"ptt_stop":false}})");

  // An install over our intact entry still appends one record, of the same value.
  const std::uint64_t laenge = Snapshot(db()).log_size;
  ASSERT_TRUE(los("install").ok);
  EXPECT_GT(Snapshot(db()).log_size, laenge);
  ASSERT_TRUE(los("install").ok);
  ASSERT_TRUE(los("install").ok);
  EXPECT_EQ(backup_zahl(), BACKUPS_KEPT);

  const Ergebnis weg = los("remove");
  ASSERT_TRUE(weg.ok) << weg.error;
  EXPECT_FALSE(weg.owned);
  EXPECT_FALSE(fs::exists(beleg()));
  EXPECT_EQ(backup_zahl(), 1u);
  testing::OrakelDb o(db());
  EXPECT_EQ(o.get(KEY()), binds_vorher);
  EXPECT_EQ(o.get(SOUND_KEY()), sounds_vorher);
  EXPECT_EQ(o.get(META()), testing::meta(5000));
}

TEST_F(DiscordTransaktion, RefusalsTouchNothing) {
  struct Fall {
    const char* name;
    std::function<void()> vorbereiten;
    std::string mode;
    const char* error;
  };
  const Fall faelle[] = {
      {"mode", [] {}, "Install", "storage"},
      {"receipt json", [&] { write_file(beleg(), "{kaputt"); }, "install", "storage"},
      {"receipt utf-8", [&] { write_file(beleg(), "\"\xC3\""); }, "install", "storage"},
      {"subfolder", [&] { fs::create_directories(db() / "sub"); }, "install", "schema"},
      {"link", [&] { fs::create_symlink(db() / "CURRENT", db() / "verweis"); }, "install", "schema"},
      {"torn log", [&] { const auto p = *Snapshot(db()).log_path; write_file(p, read_file(p) + log_record("xx", fs::file_size(p)).substr(0, 9)); }, "install", "storage"},
      {"other target", [&] { write_file(beleg(), R"({"schema":1,"target":"/anders","id":"4"})"); }, "install", "ownership"},
      {"no notifications on install", [&] { const Snapshot s(db()); testing::OrakelDb(db()).del(SOUND_KEY()); }, "install", "schema"},
  };
  for (const Fall& f : faelle) {
    fs::remove_all(work());
    testing::discord_profil(db());
    f.vorbereiten();
    const auto dateien_vorher = dateien();
    std::error_code ec;
    const std::string beleg_vorher = fs::exists(beleg(), ec) ? read_file(beleg()) : "-";
    const Ergebnis e = los(f.mode);
    EXPECT_FALSE(e.ok) << f.name;
    EXPECT_EQ(e.error, f.error) << f.name;
    EXPECT_EQ(dateien(), dateien_vorher) << f.name;
    EXPECT_EQ(fs::exists(beleg(), ec) ? read_file(beleg()) : "-", beleg_vorher) << f.name;
    EXPECT_EQ(backup_zahl(), 0u) << f.name;
  }
}

TEST_F(DiscordTransaktion, MissingDatabaseAndHeldLock) {
  fs::create_directories(db());
  EXPECT_EQ(los("install").error, "missing");
  EXPECT_FALSE(fs::exists(db() / "LOCK"));
  EXPECT_FALSE(fs::exists(backups()));
  EXPECT_EQ(outcome("install", fs::path("relativ"), beleg(), [] {}).error, "storage");

  testing::discord_profil(db());
  // Discord running: its LevelDB holds LOCK from another process, with the
  // classic record lock LevelDB takes (in this process any close would drop it).
  const testing::FremdeSperre discord(db() / "LOCK");
  ASSERT_TRUE(discord.gehalten);
  try {
    run("install", db(), beleg(), [] {});
    ADD_FAILURE();
  } catch (const ProfileError& e) {
    EXPECT_EQ(e.code, "running");
  }
  EXPECT_EQ(los("install").error, "storage");
  EXPECT_EQ(backup_zahl(), 0u);
}

TEST_F(DiscordTransaktion, AUserMadeBindingIsReportedAndNothingWritten) {
  const std::string binds =
      R"({"_version":5,"_state":{"7":{"id":"7","action":"PUSH_TO_MUTE","enabled":true,"shortcut":[[0,135,1]]}}})";
  testing::discord_profil(db(), binds);
  write_file(beleg(), R"({"schema":1,"target":")" + db().string() + R"(","id":"9"})");
  const auto vorher = dateien();
  const Ergebnis e = los("install");
  ASSERT_TRUE(e.ok);
  EXPECT_FALSE(e.owned);
  EXPECT_EQ(e.fremd, u"7");
  EXPECT_EQ(nach_utf8(js_stringify(e.binding)), R"({"id":"7","action":"PUSH_TO_MUTE","enabled":true,"shortcut":[[0,135,1]]})");
  EXPECT_EQ(e.backup, "");
  EXPECT_EQ(backup_zahl(), 0u);
  EXPECT_FALSE(fs::exists(beleg()));
  EXPECT_EQ(dateien(), vorher);
}

// Wherever the work fails once the receipt is written, Discord's files are
// as before, the receipt as before (absent stays absent) and no backup stays.
TEST_F(DiscordTransaktion, AFailureAtEveryPointRollsBack) {
  struct Fall {
    const char* name;
    int stop_bei;  // the stop check's call that fails, 0 none
    std::function<void(const fs::path& log)> fehler;
  };
  const Fall faelle[] = {
      {"stop before anything", 1, {}},
      {"stop after the lock", 2, {}},
      {"stop before the append", 3, {}},
      {"receipt write", 0, [](const fs::path&) {
         atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path& p) {
           return s == atomic_file::Step::Rename && p.filename() == "discord_hotkey_owner.json"
                      ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
         });
       }},
      {"backup copy", 0, [](const fs::path&) {
         file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
           return op == file_ops::Op::Copy ? std::make_error_code(std::errc::io_error) : std::error_code{};
         });
       }},
      {"append", 0, [](const fs::path&) {
         file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
           return op == file_ops::Op::Append ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
         });
       }},
      {"another writer's record", 0, [](const fs::path& log) {
         file_ops::set_fault_injector([log](file_ops::Op op, const fs::path& p) {
           if (op == file_ops::Op::Append && p == log) {
             const std::string alt = read_file(log);
             write_file(log, alt + log_record(make_batch(999, {{"fremd", "x"}}), alt.size()));
           }
           return std::error_code{};
         });
       }},
  };
  for (const bool mit_beleg : {false, true}) {
    for (const Fall& f : faelle) {
      file_ops::set_fault_injector({});
      atomic_file::set_fault_injector({});
      fs::remove_all(work());
      testing::discord_profil(db());
      if (mit_beleg) {
        ASSERT_TRUE(los("install").ok);
        fs::remove_all(backups());
      }
      const auto vorher = dateien();
      const std::string beleg_vorher = mit_beleg ? read_file(beleg()) : "";
      if (f.fehler) f.fehler(*Snapshot(db()).log_path);
      int aufrufe = 0;
      const Ergebnis e = los("install", [&] {
        if (++aufrufe == f.stop_bei) throw ProfileError("running");
      });
      file_ops::set_fault_injector({});
      atomic_file::set_fault_injector({});
      EXPECT_FALSE(e.ok) << f.name;
      EXPECT_EQ(e.error, "storage") << f.name;
      EXPECT_EQ(dateien(), vorher) << f.name << " " << mit_beleg;
      EXPECT_EQ(fs::exists(beleg()), mit_beleg) << f.name;
      if (mit_beleg) {
        EXPECT_EQ(read_file(beleg()), beleg_vorher) << f.name;
      }
      EXPECT_EQ(backup_zahl(), 0u) << f.name;
    }
  }
}

// A run killed inside the append leaves our record torn: the next run does
// not write behind it, and libleveldb, opening a copy, still reads the old value.
TEST_F(DiscordTransaktion, ATornOwnRecordIsNeverWrittenBehind) {
  testing::discord_profil(db());
  const Snapshot vorher(db());
  ASSERT_TRUE(los("install").ok);
  const fs::path log = *vorher.log_path;
  const std::string voll = read_file(log);
  write_file(log, voll.substr(0, static_cast<std::size_t>(vorher.log_size) + 20));
  const auto dateien_vorher = dateien();
  EXPECT_EQ(los("install").error, "storage");
  EXPECT_EQ(dateien(), dateien_vorher);

  const fs::path kopie = work() / "kopie";
  fs::copy(db(), kopie);
  testing::OrakelDb o(kopie);
  EXPECT_EQ(o.get(KEY()), vorher.get(KEY()));
}

TEST_F(DiscordTransaktion, PruningKeepsForeignEntries) {
  fs::create_directories(backups() / "meins");
  write_file(backups() / "1-00000000-0000-0000-0000-000000000000x", "");
  fs::create_directories(backups() / "5-00000000-0000-0000-0000-00000000000A");
  for (const char* n : {"10-00000000-0000-0000-0000-000000000001", "9-00000000-0000-0000-0000-000000000002",
                        "100-00000000-0000-0000-0000-000000000003"}) {
    fs::create_directories(backups() / n);
  }
  prune_backups(backups(), 1);
  EXPECT_TRUE(fs::exists(backups() / "meins"));
  EXPECT_TRUE(fs::exists(backups() / "1-00000000-0000-0000-0000-000000000000x"));
  EXPECT_TRUE(fs::exists(backups() / "5-00000000-0000-0000-0000-00000000000A"));
  EXPECT_TRUE(fs::exists(backups() / "100-00000000-0000-0000-0000-000000000003"));
  EXPECT_FALSE(fs::exists(backups() / "10-00000000-0000-0000-0000-000000000001"));
  EXPECT_FALSE(fs::exists(backups() / "9-00000000-0000-0000-0000-000000000002"));
}

}  // namespace
}  // namespace quorvel::discord::leveldb
