#include "core/lazy_modul.h"

#include <gtest/gtest.h>

namespace quorvel::lazy_modul {
namespace {

struct Http {
  std::string antwort = "echt";
};

class LazyModulTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg.lader_anmelden<Http>("http", [this] {
      ++loads;
      return std::make_shared<Http>();
    });
  }
  modul_register::Register reg;
  int loads = 0;
};

TEST_F(LazyModulTest, LoadsOnFirstUseAndReportsTheRegistry) {
  LazyModul<Http> http("http", reg);
  EXPECT_EQ(http.text(), "<LazyModul http (wartet)>");
  EXPECT_FALSE(ist_geladen(http));
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(http->antwort, "echt");
  EXPECT_EQ(http.text(), "<LazyModul http (geladen)>");
  EXPECT_TRUE(ist_geladen(http));
  EXPECT_EQ(http.lm_modul(), reg.nachschlagen<Http>("http"));
  EXPECT_EQ(loads, 1);
}

TEST_F(LazyModulTest, LoadedBySomebodyElseCountsAsLoaded) {
  LazyModul<Http> http("http", reg);
  reg.laden("http");
  EXPECT_TRUE(ist_geladen(http));
}

TEST_F(LazyModulTest, OverlayLoadsNothingAndGoesAwayWhenDeleted) {
  LazyModul<Http> http("http", reg);
  auto fake = std::make_shared<Http>(Http{"falsch"});
  http.setzen(fake);
  EXPECT_EQ(http->antwort, "falsch");
  EXPECT_EQ(loads, 0);
  http.loeschen();
  EXPECT_EQ(http->antwort, "echt");
  EXPECT_EQ(loads, 1);
  http.loeschen();  // nothing to delete is fine
}

TEST_F(LazyModulTest, SettingTheModulesOwnObjectLeavesNoOverlay) {
  LazyModul<Http> http("http", reg);
  auto own = http.get();
  http.setzen(std::make_shared<Http>(Http{"ersatz"}));
  EXPECT_EQ(http->antwort, "ersatz");
  http.setzen(own);
  EXPECT_EQ(http.get(), own);
  // No overlay: a change inside the module is seen through the placeholder.
  own->antwort = "neu";
  EXPECT_EQ(http->antwort, "neu");
}

TEST_F(LazyModulTest, EqualButOtherObjectStaysAnOverlay) {
  LazyModul<Http> http("http", reg);
  auto own = http.get();
  auto copy = std::make_shared<Http>(*own);
  http.setzen(copy);
  own->antwort = "neu";
  EXPECT_EQ(http->antwort, "echt");
}

TEST_F(LazyModulTest, ModuleThatCannotBeLoaded) {
  LazyModul<Http> missing("gibt_es_nicht", reg);
  EXPECT_THROW(missing.get(), modul_register::ModulFehlt);
  EXPECT_THROW(missing.get(), modul_register::ModulFehlt);
  EXPECT_FALSE(ist_geladen(missing));
}

TEST_F(LazyModulTest, AnythingElseIsLoadedByNature) {
  Http real;
  EXPECT_TRUE(ist_geladen(real));
  EXPECT_TRUE(ist_geladen(42));
}

}  // namespace
}  // namespace quorvel::lazy_modul
