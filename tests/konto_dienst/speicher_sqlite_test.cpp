#include <sqlite3.h>

#include "data_folders.h"
#include "speicher_suite.h"

namespace quorvel::konto::speicher::testing {
namespace {

SpeicherFabrik sqlite_fabrik() {
  return SpeicherFabrik{"Sqlite", [] { return quorvel::testing::fresh_directory("speicher").string(); },
                        [](const std::string& ort) { return oeffnen("", ort); }};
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

TEST(SqliteSpeicher, AnUnknownStorageAddressIsRefused) {
  EXPECT_THROW(oeffnen("mysql://x", quorvel::testing::fresh_directory("x")), SpeicherFehler);
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing
