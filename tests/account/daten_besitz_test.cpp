#include "account/daten_besitz.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/kaputt_sicherung.h"
#include "data_folders.h"

namespace quorvel::daten_besitz {
namespace {

namespace fs = std::filesystem;

class Besitz : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  std::string marken() const {
    std::string s;
    (void)file_ops::read(work() / DATEI_NAME, s);
    return s;
  }
  void lege_an(const std::string& name) const { atomic_file::replace_or_throw(work() / name, "x"); }
};

TEST_F(Besitz, TheFirstAccountTakesEachKindAndKeepsIt) {
  EXPECT_TRUE(darf_erben("history", " Erster ", work()));
  EXPECT_TRUE(darf_erben("history", "erster", work()));
  EXPECT_FALSE(darf_erben("history", "zweiter", work()));
  EXPECT_TRUE(darf_erben("stats", "zweiter", work()));
  EXPECT_EQ(marken(), "{\n  \"history\": \"erster\",\n  \"stats\": \"zweiter\"\n}");
}

TEST_F(Besitz, AccountFilesWithoutAMarkMeanTheDataIsTakenAlready) {
  lege_an("history-frueher.json");
  lege_an("stats-x.jsonl");  // no account file of the kind "stats"
  EXPECT_FALSE(darf_erben("history", "neu", work()));
  EXPECT_FALSE(darf_erben("history", "neu", work()));
  EXPECT_TRUE(darf_erben("stats", "neu", work()));
  EXPECT_EQ(marken(), "{\n  \"history\": \"unknown\",\n  \"stats\": \"neu\"\n}");
  EXPECT_EQ(besitzer("history", work()), UNBEKANNT);
  EXPECT_EQ(besitzer("stats", work()), "neu");
}

TEST_F(Besitz, AMarkForEveryKindAnswersForEach) {
  atomic_file::replace_or_throw(work() / DATEI_NAME, R"({"*": "konto"})");
  EXPECT_TRUE(darf_erben("history", "konto", work()));
  EXPECT_FALSE(darf_erben("stats", "anderes", work()));
  EXPECT_EQ(besitzer("stats", work()), "konto");
}

TEST_F(Besitz, OnlyNonEmptyTextsAreMarksAndTheRestIsGoneAfterTheNextWrite) {
  atomic_file::replace_or_throw(work() / DATEI_NAME, R"({"history": 7, "stats": "", "x": "ü"})");
  EXPECT_EQ(besitzer("history", work()), "");
  EXPECT_TRUE(darf_erben("stats", "konto", work()));
  EXPECT_EQ(marken(), "{\n  \"x\": \"ü\",\n  \"stats\": \"konto\"\n}");
}

// A damaged file may have named an owner: it is kept aside, and only kinds
// without any account file are to be had again; without a kept copy nothing
// is given and the file stays as it is.
TEST_F(Besitz, ADamagedFileIsKeptAsideAndRebuiltFromTheAccountFiles) {
  const struct {
    const char* inhalt;
    bool history_da;
    std::string danach;
  } faelle[] = {
      {"[1, 2]", false, "{\n  \"stats\": \"neu\"\n}"},
      {"{kaputt", true, "{\n  \"history\": \"unknown\",\n  \"stats\": \"neu\"\n}"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.inhalt);
    fs::remove_all(work());
    fs::create_directories(work());
    if (f.history_da) lege_an("history-alt.json");
    atomic_file::replace_or_throw(work() / DATEI_NAME, f.inhalt);
    EXPECT_TRUE(darf_erben("stats", "neu", work()));
    EXPECT_EQ(darf_erben("history", "neu", work()), !f.history_da);
    if (!f.history_da) continue;
    EXPECT_EQ(marken(), f.danach);
  }
  EXPECT_FALSE(kaputt_sicherung::offene_meldungen().empty());
}

TEST_F(Besitz, ADamagedFileThatCannotBeKeptGivesNothingAndStays) {
  atomic_file::replace_or_throw(work() / DATEI_NAME, "{kaputt");
  const auto nein = [](auto, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); };
  atomic_file::set_fault_injector(nein);
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
    return op == file_ops::Op::Rename ? nein(op, p) : std::error_code{};
  });
  EXPECT_FALSE(darf_erben("history", "konto", work()));
  EXPECT_EQ(besitzer("stats", work()), UNBEKANNT);
  file_ops::set_fault_injector({});
  EXPECT_EQ(marken(), "{kaputt");
}

TEST_F(Besitz, NothingIsMarkedForAnEmptyKeyAnotherKindAMarkNotWrittenOrAnUnreadableFile) {
  EXPECT_FALSE(darf_erben("history", "  ", work()));
  EXPECT_FALSE(darf_erben("dictionary", "konto", work()));
  EXPECT_FALSE(fs::exists(work() / DATEI_NAME));
  atomic_file::set_fault_injector(
      [](atomic_file::Step, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
  EXPECT_FALSE(darf_erben("history", "konto", work()));
  atomic_file::set_fault_injector({});
  EXPECT_FALSE(fs::exists(work() / DATEI_NAME));
  for (const auto& e : fs::directory_iterator(work())) ADD_FAILURE() << e.path() << " left behind";
}

TEST_F(Besitz, TheAppDataFolderIsTheDefault) {
  EXPECT_TRUE(darf_erben("history", "konto"));
  EXPECT_FALSE(darf_erben("history", "anderes"));
}

}  // namespace
}  // namespace quorvel::daten_besitz
