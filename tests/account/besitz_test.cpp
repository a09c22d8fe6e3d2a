#include "account/besitz.h"

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "data_folders.h"

namespace quorvel::besitz {
namespace {

namespace fs = std::filesystem;

class Besitz : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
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
  EXPECT_EQ(marken(), R"({"history": "erster", "stats": "zweiter"})");
}

TEST_F(Besitz, AccountFilesWithoutAMarkMeanTheDataIsTakenAlready) {
  lege_an("history-frueher.json");
  lege_an("stats-x.jsonl");  // no account file of the kind "stats"
  EXPECT_FALSE(darf_erben("history", "neu", work()));
  EXPECT_FALSE(darf_erben("history", "neu", work()));
  EXPECT_TRUE(darf_erben("stats", "neu", work()));
  EXPECT_EQ(marken(), R"({"history": "unknown", "stats": "neu"})");
}

TEST_F(Besitz, AMarkForEveryKindAnswersForEach) {
  atomic_file::replace_or_throw(work() / DATEI_NAME, R"({"*": "konto"})");
  EXPECT_TRUE(darf_erben("history", "konto", work()));
  EXPECT_FALSE(darf_erben("stats", "anderes", work()));
}

TEST_F(Besitz, NothingIsMarkedForAnEmptyKeyAnotherKindAMarkNotWrittenOrAnUnreadableFile) {
  EXPECT_FALSE(darf_erben("history", "  ", work()));
  EXPECT_FALSE(darf_erben("dictionary", "konto", work()));
  EXPECT_FALSE(fs::exists(work() / DATEI_NAME));
  atomic_file::set_fault_injector(
      [](atomic_file::Step, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
  EXPECT_FALSE(darf_erben("history", "konto", work()));
  atomic_file::set_fault_injector({});
  // A marks file we cannot read may name an owner: nobody gets the data on its strength.
  atomic_file::replace_or_throw(work() / DATEI_NAME, "{kaputt");
  EXPECT_FALSE(darf_erben("history", "konto", work()));
  EXPECT_EQ(marken(), "{kaputt");
}

TEST_F(Besitz, TheAppDataFolderIsTheDefault) {
  EXPECT_TRUE(darf_erben("history", "konto"));
  EXPECT_FALSE(darf_erben("history", "anderes"));
}

}  // namespace
}  // namespace quorvel::besitz
