#include <gtest/gtest.h>

#include "core/paths.h"
#include "core/paths_shared.h"
#include "data_folders.h"
#include "models/model_manager.h"

namespace quorvel::model_manager {
namespace {

namespace fs = std::filesystem;

TEST(CatalogueAccessTest, PerLanguageValuesOfTheCurrentProfile) {
  const std::pair<Lang, std::string_view> praefixe[] = {
      {std::nullopt, "Vocabulary:"}, {"auto", "Vocabulary:"}, {"de-AT", "Vokabular:"},
      {"fr", "Vocabulaire :"},       {"xx", "Vocabulary:"},   {"pt", "Vocabulário:"}};
  for (const auto& [lang, soll] : praefixe) EXPECT_EQ(prompt_prefix(lang), soll) << lang.value_or("(none)");

  EXPECT_EQ(fillers("zh"), std::vector<std::string>{});
  std::vector<std::string> de = fillers("de");
  ASSERT_EQ(de.size(), 8u);
  EXPECT_EQ(de.front(), "äh");
  de.clear();
  EXPECT_EQ(fillers("de").size(), 8u);

  // Every language of the current profile runs on a model of its own, the
  // automatic choice included; only the earlier turbo entries are shared.
  EXPECT_TRUE(is_dedicated("de"));
  EXPECT_TRUE(is_dedicated(std::nullopt));
  EXPECT_EQ(is_dedicated("auto"), models_catalog::katalog().FALLBACK_ENTRY.dedicated.value());
}

class ModelsRootTest : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }
};

TEST_F(ModelsRootTest, BelowTheOwnDataFolderAndNotCreated) {
  paths::set_frozen_for_tests(true);
  EXPECT_EQ(_models_root(), localappdata() / "Quorvel" / "models");
  EXPECT_FALSE(fs::exists(_models_root()));
}

}  // namespace
}  // namespace quorvel::model_manager
