#include "notes/dashboard/seitenstand.h"

#include "core/atomic_file.h"
#include "data_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quorvel::notiz_dashboard {
namespace {

namespace fs = std::filesystem;

std::string lesen(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

UebernommeneIds ids(std::initializer_list<const char*> liste) {
  UebernommeneIds u;
  for (const char* id : liste) u.hinten(id);
  return u;
}

class DashboardSeitenstand : public quorvel::testing::DataFolderTest {
 protected:
  fs::path daten() const { return work() / "Sprachnotizen"; }
  fs::path datei() const { return daten() / "sprachnotizen-seite.json"; }
  void schreiben(const std::string& inhalt) {
    fs::create_directories(daten());
    std::ofstream(datei(), std::ios::binary) << inhalt;
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
};

TEST_F(DashboardSeitenstand, GoldenBytesWithRawNonAsciiIds) {
  ASSERT_EQ(stand_sichern(daten(), true, ids({"h-\xC3\xA4\xE2\x82\xAC", "zwei"})), std::nullopt);
  EXPECT_EQ(lesen(datei()), "{\n \"hey_quorvel\": true,\n \"uebernommen\": [\n  \"h-\xC3\xA4\xE2\x82\xAC\",\n  \"zwei\"\n ]\n}");
  ASSERT_EQ(stand_sichern(daten(), false, UebernommeneIds()), std::nullopt);
  EXPECT_EQ(lesen(datei()), "{\n \"hey_quorvel\": false,\n \"uebernommen\": []\n}");
  EXPECT_FALSE(fs::exists(daten() / ("sprachnotizen-seite.json." + std::to_string(::getpid()) + ".neu")));
}

TEST_F(DashboardSeitenstand, OnlyTheNewest5000AreWrittenAndReadBack) {
  UebernommeneIds u;
  for (int i = 0; i <= 5000; ++i) u.hinten("id" + std::to_string(i));
  ASSERT_EQ(stand_sichern(daten(), false, u), std::nullopt);
  EXPECT_EQ(u.size(), 5001u) << "memory keeps every id until the next start";
  const Seitenstand s = stand_laden(daten());
  const auto gelesen = s.uebernommen.letzte(10000);
  ASSERT_EQ(gelesen.size(), 5000u);
  EXPECT_EQ(gelesen.front(), "id1");
  EXPECT_EQ(gelesen.back(), "id5000");
  EXPECT_FALSE(s.uebernommen.enthaelt("id0"));
  EXPECT_EQ(s.hey_alt, false);
}

TEST_F(DashboardSeitenstand, RepeatedTakeOverMovesToTheEnd) {
  UebernommeneIds u = ids({"a", "b", "c"});
  u.hinten("a");
  EXPECT_EQ(u.letzte(10), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(u.letzte(2), (std::vector<std::string>{"c", "a"}));
}

TEST_F(DashboardSeitenstand, LoadKeepsOnlyWhatItCanUse) {
  struct Fall {
    std::string inhalt;
    std::optional<bool> hey;
    std::vector<std::string> ids;
  };
  for (const Fall& f : {Fall{"[true]", std::nullopt, {}}, Fall{"kein json", std::nullopt, {}},
                        Fall{"\xEF\xBB\xBF{\"hey_quorvel\": true}", std::nullopt, {}},
                        Fall{"{\"hey_quorvel\": \"\xFF\"}", std::nullopt, {}},
                        Fall{"{\"hey_quorvel\": \"true\", \"uebernommen\": \"a\"}", std::nullopt, {}},
                        Fall{"{\"hey_quorvel\": 1}", std::nullopt, {}},
                        Fall{"{\"hey_quorvel\": true, \"uebernommen\": [\"a\", \"\", 3, null, \"b\", \"a\"]}", true, {"a", "b"}}}) {
    schreiben(f.inhalt);
    const Seitenstand s = stand_laden(daten());
    EXPECT_EQ(s.hey_alt, f.hey) << f.inhalt;
    EXPECT_EQ(s.uebernommen.letzte(10), f.ids) << f.inhalt;
  }
}

TEST_F(DashboardSeitenstand, WithoutWorkFolderNothingIsReadOrWritten) {
  EXPECT_EQ(stand_pfad(std::nullopt), std::nullopt);
  EXPECT_EQ(stand_sichern(std::nullopt, true, ids({"a"})), std::nullopt);
  const Seitenstand s = stand_laden(std::nullopt);
  EXPECT_EQ(s.hey_alt, std::nullopt);
  EXPECT_EQ(s.uebernommen.size(), 0u);
  EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(DashboardSeitenstand, FailedWriteNamesTheErrorAndKeepsTheOldFile) {
  ASSERT_EQ(stand_sichern(daten(), true, ids({"alt"})), std::nullopt);
  const std::string vorher = lesen(datei());
  for (auto schritt : {atomic_file::Step::Create, atomic_file::Step::Write, atomic_file::Step::Rename}) {
    atomic_file::set_fault_injector([schritt](atomic_file::Step s, const fs::path&) {
      return s == schritt ? std::make_error_code(std::errc::permission_denied) : std::error_code();
    });
    EXPECT_EQ(stand_sichern(daten(), false, ids({"neu"})),
              "Einstellung nicht gespeichert (" + std::make_error_code(std::errc::permission_denied).message() + ")");
    EXPECT_EQ(lesen(datei()), vorher);
  }
}

}  // namespace
}  // namespace quorvel::notiz_dashboard
