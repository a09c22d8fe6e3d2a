#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "core/atomic_file.h"
#include "core/crypto_store.h"
#include "core/file_ops.h"
#include "data_folders.h"
#include "dictation/nachbearbeitung_modell/notfall.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using Texte = std::vector<std::string>;

class Notfall : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector({});
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
};

TEST_F(Notfall, BlankTextsWriteNothing) {
  for (const char* text : {"", "   ", "\n\t "}) EXPECT_FALSE(notfall_ablegen(text, 1));
  EXPECT_FALSE(fs::exists(_notfall_pfad()));
  EXPECT_TRUE(notfall_offen().empty());
  notfall_freigeben(1);
  notfall_freigeben();
  EXPECT_FALSE(fs::exists(_notfall_pfad()));
}

TEST_F(Notfall, OneRunsCleanUpKeepsAnothersTexts) {
  ASSERT_TRUE(notfall_ablegen(" erster Text ", 7));
  ASSERT_TRUE(notfall_ablegen("anderes Diktat", 8));
  ASSERT_TRUE(notfall_ablegen("zweiter Text\n", 7));
  EXPECT_EQ(notfall_offen(), (Texte{" erster Text ", "anderes Diktat", "zweiter Text\n"}));
  // Nothing in the file is readable without the user's protection.
  std::ifstream roh(_notfall_pfad(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(roh)), {});
  EXPECT_EQ(bytes.find("Text"), std::string::npos);

  notfall_freigeben(7);
  EXPECT_EQ(notfall_offen(), (Texte{"anderes Diktat"}));
  notfall_freigeben(99);
  EXPECT_EQ(notfall_offen(), (Texte{"anderes Diktat"}));
  notfall_freigeben(8);
  EXPECT_FALSE(fs::exists(_notfall_pfad()));
}

TEST_F(Notfall, FailedRewriteKeepsEveryRecord) {
  ASSERT_TRUE(notfall_ablegen("eins", 1));
  ASSERT_TRUE(notfall_ablegen("zwei", 2));
  atomic_file::set_fault_injector([](atomic_file::Step step, const fs::path&) {
    return step == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device)
                                            : std::error_code();
  });
  notfall_freigeben(1);
  EXPECT_EQ(notfall_offen(), (Texte{"eins", "zwei"}));
}

TEST_F(Notfall, SaveFailsWhenTheFileCannotBeWritten) {
  file_ops::set_fault_injector([](file_ops::Op, const fs::path&) {
    return std::make_error_code(std::errc::read_only_file_system);
  });
  EXPECT_FALSE(notfall_ablegen("Text", 1));
}

TEST_F(Notfall, RescueSkipsWhatIsNoSavedText) {
  const auto pfad = _notfall_pfad();
  ASSERT_TRUE(crypto_store::zeile_anhaengen(pfad, J{{"t", 1.0}, {"text", "gut"}}));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(pfad, J::array({"text", "liste"})));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(pfad, J{{"t", 1.0}, {"text", "  "}}));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(pfad, J{{"t", 1.0}}));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(pfad, J{{"t", 1.0}, {"text", 42}}));
  ASSERT_TRUE(crypto_store::zeile_anhaengen(pfad, J{{"text", "anderer Nutzer"}}, "fremd"));
  ASSERT_TRUE(notfall_ablegen("auch gut", 3));
  {
    std::ofstream schnitt(pfad, std::ios::binary | std::ios::app);
    schnitt << "1QUJDREVGR0hJSktMTU5PUFFSU1RVVldY";  // cut off by a crash
  }
  EXPECT_EQ(notfall_offen(), (Texte{"gut", "42", "auch gut"}));
  notfall_freigeben();
  EXPECT_TRUE(notfall_offen().empty());
  EXPECT_FALSE(fs::exists(pfad));
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell

namespace quorvel::nachbearbeitung_modell {
namespace {

TEST_F(Notfall, ReleasingRescuedTextsKeepsTheOthersAndEachCopyOnce) {
  ASSERT_TRUE(notfall_ablegen("in den Verlauf", 1));
  ASSERT_TRUE(notfall_ablegen("abgelehnt", 2));
  ASSERT_TRUE(notfall_ablegen("doppelt", 3));
  ASSERT_TRUE(notfall_ablegen("doppelt", 4));
  notfall_freigeben(Texte{"in den Verlauf", "doppelt", "nie gespeichert"});
  EXPECT_EQ(notfall_offen(), (Texte{"abgelehnt", "doppelt"}));
  notfall_freigeben(Texte{"abgelehnt", "doppelt"});
  EXPECT_FALSE(fs::exists(_notfall_pfad()));
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
