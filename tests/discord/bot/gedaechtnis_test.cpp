#include "discord/bot/gedaechtnis.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "data_folders.h"
#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::gedaechtnis {
namespace {

namespace fs = std::filesystem;
using fehler::DiscordBotFehler;

// The bot program's side: its own connection to memory.db in WAL mode,
// open for the whole test as the running bot keeps it.
class Bot {
 public:
  explicit Bot(const fs::path& db, const char* tabelle =
                                       "CREATE TABLE facts (id INTEGER PRIMARY KEY, user_id TEXT, user_name TEXT, "
                                       "fact TEXT, created_at INTEGER)") {
    EXPECT_EQ(sqlite3_open(db.c_str(), &db_), SQLITE_OK);
    sql("PRAGMA journal_mode=WAL");
    // The WAL must outlive this connection's own writes, as it does while
    // the bot runs.
    sql("PRAGMA wal_autocheckpoint=0");
    if (tabelle) sql(tabelle);
  }
  ~Bot() { sqlite3_close(db_); }
  void sql(const std::string& text) {
    char* fehler = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &fehler), SQLITE_OK) << (fehler ? fehler : "");
    sqlite3_free(fehler);
  }
  void merke(long long id, const std::string& person, const std::string& text, const std::string& zeit = "1000") {
    sql("INSERT INTO facts VALUES (" + std::to_string(id) + ", '" + person + "', 'Name " + person + "', '" + text +
        "', " + zeit + ")");
  }
  int anzahl() {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT count(*) FROM facts", -1, &st, nullptr);
    sqlite3_step(st);
    const int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string lies(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class GedaechtnisTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    db = work() / "memory.db";
  }
  fs::path db;
};

TEST_F(GedaechtnisTest, NoDatabaseOrNoTableListsAndDeletesNothingAndCreatesNothing) {
  EXPECT_TRUE(liste(db).empty());
  EXPECT_EQ(loeschen(db, {}), 0);
  EXPECT_FALSE(fs::exists(db));
  std::ofstream(db).close();  // an empty file is an empty database
  EXPECT_TRUE(liste(db).empty());
  EXPECT_EQ(loeschen(db, {}), 0);
  EXPECT_EQ(fs::file_size(db), 0u);
  fs::create_directories(work() / "ordner.db");
  EXPECT_TRUE(liste(work() / "ordner.db").empty());
}

TEST_F(GedaechtnisTest, TheListHoldsTheNewestEntriesFirst) {
  Bot bot(db);
  bot.sql("BEGIN");
  for (int i = 1; i <= 2500; ++i) bot.merke(i, "p" + std::to_string(i % 3), "fakt " + std::to_string(i));
  bot.sql("COMMIT");
  bot.sql("INSERT INTO facts VALUES (3000, 42, NULL, 'ohne zeit', NULL)");
  const auto l = liste(db);
  ASSERT_EQ(l.size(), static_cast<std::size_t>(MAX_EINTRAEGE));
  EXPECT_EQ(l.front().id, 3000);
  EXPECT_EQ(l.front().personId, "42");
  EXPECT_EQ(l.front().person, "");
  EXPECT_EQ(l.front().zeit, 0);
  EXPECT_EQ(l[1].id, 2500);
  EXPECT_EQ(l[1].personId, "p1");
  EXPECT_EQ(l[1].person, "Name p1");
  EXPECT_EQ(l[1].text, "fakt 2500");
  EXPECT_EQ(l[1].zeit, 1000);
  EXPECT_EQ(l.back().id, 502);
}

TEST_F(GedaechtnisTest, TheChoiceDecidesWhatGoes) {
  struct Fall {
    const char* wozu;
    Auswahl auswahl;
    int geloescht;
    int bleibt;
  };
  const Fall faelle[] = {
      {"entry 0 is an id like any other", {0, std::nullopt}, 1, 5},
      {"an id that is not there", {77, std::nullopt}, 0, 6},
      {"the entry wins over the person", {2, std::string("a")}, 1, 5},
      {"one person", {std::nullopt, std::string("a")}, 2, 4},
      {"the empty person id, not everyone", {std::nullopt, std::string("")}, 1, 5},
      {"a person id that reads like SQL", {std::nullopt, std::string("a' OR '1'='1")}, 0, 6},
      {"everything", {}, 6, 0},
  };
  for (const auto& f : faelle) {
    fs::remove(db);
    fs::remove(fs::path(db) += "-wal");
    fs::remove(fs::path(db) += "-shm");
    Bot bot(db);
    bot.merke(0, "a", "null");
    bot.merke(1, "a", "eins");
    bot.merke(2, "b", "zwei");
    bot.merke(3, "", "leer");
    bot.merke(4, "c", "vier");
    bot.merke(5, "c", "fuenf");
    EXPECT_EQ(loeschen(db, f.auswahl), f.geloescht) << f.wozu;
    EXPECT_EQ(bot.anzahl(), f.bleibt) << f.wozu;
  }
}

TEST_F(GedaechtnisTest, ADeletedTextIsGoneFromTheFileAndTheWal) {
  Bot bot(db);
  bot.merke(1, "a", "geheimnis-der-ersten-person");
  bot.merke(2, "b", "bleibt-stehen");
  ASSERT_NE(lies(fs::path(db) += "-wal").find("geheimnis-der-ersten-person"), std::string::npos);
  EXPECT_EQ(loeschen(db, {1, std::nullopt}), 1);
  EXPECT_EQ(lies(db).find("geheimnis-der-ersten-person"), std::string::npos);
  EXPECT_EQ(lies(fs::path(db) += "-wal").find("geheimnis-der-ersten-person"), std::string::npos);
  EXPECT_NE(lies(db).find("bleibt-stehen"), std::string::npos);
  EXPECT_EQ(liste(db).size(), 1u);
}

TEST_F(GedaechtnisTest, ABotHoldingTheWriteLockPastTheWaitKeepsTheEntry) {
  Bot bot(db);
  bot.merke(1, "a", "eins");
  bot.sql("BEGIN IMMEDIATE");
  try {
    loeschen(db, {1, std::nullopt}, 0.2);
    ADD_FAILURE() << "deleted under the bot's lock";
  } catch (const DiscordBotFehler& e) {
    EXPECT_EQ(e.code(), "gedaechtnis");
    EXPECT_EQ(e.text(), "Das Gedächtnis ließ sich nicht ändern. Versuche es noch einmal.");
  }
  bot.sql("COMMIT");
  EXPECT_EQ(bot.anzahl(), 1);
}

TEST_F(GedaechtnisTest, ACheckpointTheBotKeepsBusyLeavesTheDeletionStanding) {
  Bot bot(db);
  bot.merke(1, "a", "eins");
  bot.merke(2, "a", "zwei");
  // A read transaction of the bot pins the WAL: the checkpoint cannot cut it.
  bot.sql("BEGIN");
  bot.anzahl();
  EXPECT_EQ(loeschen(db, {std::nullopt, std::string("a")}, 0.2), 2);
  bot.sql("COMMIT");
  EXPECT_EQ(bot.anzahl(), 0);
}

TEST_F(GedaechtnisTest, ADamagedDatabaseGivesTheFixedSentences) {
  {
    std::ofstream(db, std::ios::binary) << std::string(8192, 'x');
  }
  try {
    liste(db);
    ADD_FAILURE();
  } catch (const DiscordBotFehler& e) {
    EXPECT_EQ(e.code(), "gedaechtnis");
    EXPECT_EQ(e.text(), "Das Gedächtnis ließ sich nicht lesen.");
  }
  EXPECT_THROW(loeschen(db, {}), DiscordBotFehler);
  fs::remove(db);
  Bot bot(db, "CREATE TABLE facts (id INTEGER PRIMARY KEY, user_id TEXT)");
  EXPECT_THROW(liste(db), DiscordBotFehler);
}

}  // namespace
}  // namespace quorvel::discord_bot::gedaechtnis
