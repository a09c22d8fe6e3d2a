#include "account/gast_erbe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <utility>

#include "core/crypto_store.h"
#include "data_folders.h"

namespace quorvel::gast_erbe {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

class GastErbe : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    vergessen();
  }
};

TEST_F(GastErbe, RemembersTheGuestByNormalisedKey) {
  EXPECT_EQ(vorgaenger("konto"), "");
  merke(" Gast-7 ", "KONTO ");
  EXPECT_EQ(vorgaenger("  konto"), "gast-7");
  merke("gast-8", "konto");
  EXPECT_EQ(vorgaenger("konto"), "gast-8") << "the later guest wins";
  for (const auto& [gast, neu] : {std::pair{"", "leer"}, {"gast-9", " "}, {"Selbst", "selbst "}}) {
    merke(gast, neu);
    EXPECT_EQ(vorgaenger(neu), "") << gast << " -> " << neu;
  }
  EXPECT_EQ(vorgaenger(""), "");
}

TEST_F(GastErbe, CopiesUnderTheAccountKeyOnlyIntoAMissingFile) {
  const fs::path quelle = work() / "g.json", ziel = work() / "k.json";
  EXPECT_FALSE(datei_uebernehmen(quelle, "gast", ziel, "konto"));  // no guest file
  ASSERT_TRUE(crypto_store::write_json_atomic(quelle, J{{"terms", {"A"}}}, "gast"));
  EXPECT_TRUE(datei_uebernehmen(quelle, "gast", ziel, "konto"));
  EXPECT_EQ(crypto_store::read_json(ziel, nullptr, "konto"), (J{{"terms", {"A"}}}));
  EXPECT_TRUE(fs::exists(quelle));
  EXPECT_FALSE(datei_uebernehmen(quelle, "gast", ziel, "konto"));  // the target exists now
  EXPECT_FALSE(datei_uebernehmen(quelle, "anderer", work() / "n.json", "konto"));  // unreadable
}

TEST_F(GastErbe, AnAccountFileWrittenMeanwhileIsNeverReplaced) {
  const fs::path quelle = work() / "g.json", ziel = work() / "k.json";
  ASSERT_TRUE(crypto_store::write_json_atomic(quelle, J{{"gast", 1}}, "gast"));
  ASSERT_TRUE(crypto_store::write_json_new(ziel, J{{"eigen", 1}}, "konto"));
  EXPECT_FALSE(crypto_store::write_json_new(ziel, J{{"gast", 1}}, "konto"));
  EXPECT_FALSE(datei_uebernehmen(quelle, "gast", ziel, "konto"));
  EXPECT_EQ(crypto_store::read_json(ziel, nullptr, "konto"), (J{{"eigen", 1}}));
}

TEST_F(GastErbe, AValueThatCountsAsNothingIsNotCopied) {
  const fs::path quelle = work() / "g.json", ziel = work() / "k.json";
  ASSERT_TRUE(crypto_store::write_json_atomic(quelle, J::array(), "gast"));
  EXPECT_FALSE(datei_uebernehmen(quelle, "gast", ziel, "konto", J::array()));
  EXPECT_FALSE(fs::exists(ziel));
  EXPECT_TRUE(datei_uebernehmen(quelle, "gast", ziel, "konto"));
}

}  // namespace
}  // namespace quorvel::gast_erbe
