#include "account/haken.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "account/account.h"
#include "core/config.h"
#include "data_folders.h"

namespace quorvel::account::haken {
namespace {

// Settings of a data folder of the test's own.
class HakenTest : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    setze_diagnostic_consent({});
    setze_tempo_bericht({});
    setze_absturz_bericht({});
    DataFolderTest::TearDown();
  }
};

TEST_F(HakenTest, UnsetOrFailingGateForbidsDiagnostics) {
  const AccountState st;
  EXPECT_FALSE(diagnostic_consent_allowed(&st));
  setze_diagnostic_consent([](const AccountState*) -> bool { throw std::runtime_error("kaputt"); });
  EXPECT_FALSE(diagnostic_consent_allowed(&st));
  const AccountState* gesehen = &st;
  setze_diagnostic_consent([&](const AccountState* s) {
    gesehen = s;
    return true;
  });
  EXPECT_TRUE(diagnostic_consent_allowed(nullptr));
  EXPECT_EQ(gesehen, nullptr);
}

TEST_F(HakenTest, UnsetReportBuildersHaveNothingDue) {
  auto cfg = config::Config::load();
  const TempoBericht tempo = tempo_bericht();
  EXPECT_FALSE(tempo.faellig(*cfg, 1e9));
  EXPECT_TRUE(tempo.sammle(*cfg).is_null());
  const AbsturzBericht absturz = absturz_bericht();
  EXPECT_FALSE(absturz.faellig(*cfg, "/nirgends"));
  EXPECT_TRUE(absturz.ausstehend("/nirgends").is_null());
  // A builder that is set is the one asked; the rest keep their defaults.
  setze_tempo_bericht({.faellig = [](config::Config&, double) { return true; }, .sammle = {}, .begrenze = {},
                       .signatur = {}});
  EXPECT_TRUE(tempo_bericht().faellig(*cfg, 0));
  EXPECT_EQ(tempo_bericht().signatur(Json::object()), "");
}

}  // namespace
}  // namespace quorvel::account::haken
