#include <sqlite3.h>

#include "data_folders.h"
#include "speicher_alt.h"
#include "speicher_suite.h"

namespace quorvel::konto::speicher::testing {
namespace {

int64_t sqlite_zeilen(const std::string& ort, const std::string& tabelle) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open((std::filesystem::path(ort) / "konto.sqlite3").c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* a = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + tabelle).c_str(), -1, &a, nullptr) == SQLITE_OK &&
        sqlite3_step(a) == SQLITE_ROW)
      n = sqlite3_column_int64(a, 0);
    sqlite3_finalize(a);
  }
  sqlite3_close(db);
  return n;
}

SpeicherFabrik sqlite_fabrik() {
  return SpeicherFabrik{"Sqlite", [] { return quorvel::testing::fresh_directory("speicher").string(); },
                        [](const std::string& ort) { return oeffnen("", ort); }, [] { return std::string(); },
                        sqlite_zeilen};
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SpeicherTest, ::testing::Values(sqlite_fabrik()), fabrik_name);

TEST(SqliteSpeicher, RefusesAFileOfANewerSchema) {
  auto ordner = quorvel::testing::fresh_directory("neuer");
  oeffnen("", ordner).reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((ordner / "konto.sqlite3").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version=999", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_THROW(oeffnen("", ordner), SpeicherFehler);
}

// The data sets kept before they were bound to a generation belong to the
// generation on record after the upgrade.
TEST(SqliteSpeicher, AnUpgradePutsTheKeptDataSetsIntoTheGenerationOnRecord) {
  auto ordner = quorvel::testing::fresh_directory("alt");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((ordner / "konto.sqlite3").c_str(), &db), SQLITE_OK);
  alter_stand_anlegen(
      [&](const std::string& text) {
        char* fehler = nullptr;
        EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &fehler), SQLITE_OK) << (fehler ? fehler : "");
        sqlite3_free(fehler);
      },
      "INTEGER PRIMARY KEY AUTOINCREMENT");
  sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(VOR_DATEN_GENERATION)).c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);

  auto s = oeffnen("", ordner);
  EXPECT_EQ(s->schema_version(), static_cast<int>(schema::VERSION));
  ASSERT_TRUE(s->sync_blob("a", 3, "dict"));
  EXPECT_EQ(s->sync_blob("a", 3, "dict")->blob, "{\"w\":1}");
  EXPECT_EQ(s->sync_blob("a", 3, "dict")->updated_at, 40);
  EXPECT_TRUE(s->sync_blob("a", 3, "history"));
  EXPECT_FALSE(s->sync_blob("a", 4, "dict"));
  EXPECT_EQ(s->sync_blob("b", 0, "stats")->blob, "{}");
  EXPECT_EQ(s->sync_zustimmung("a").generation, 3);
}

TEST(SqliteSpeicher, AnUnknownStorageAddressIsRefused) {
  EXPECT_THROW(oeffnen("mysql://x", quorvel::testing::fresh_directory("x")), SpeicherFehler);
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing
