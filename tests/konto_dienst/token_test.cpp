#include "konto/token.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data_folders.h"
#include "konto/krypto.h"
#include "konto/schluesselring.h"

namespace quorvel::konto {
namespace {

TEST(Token, OnlyAnUntouchedTokenOfOurKeysGivesItsPayload) {
  auto ordner = quorvel::testing::fresh_directory("ring");
  auto ring = Schluesselring::laden(ordner / "signatur.key");
  auto fremd = Schluesselring::laden(quorvel::testing::fresh_directory("fremd") / "signatur.key");
  const nlohmann::json payload = {{"sub", "a"}, {"sid", "s"}, {"exp", 5}};
  const std::string token = token_signieren(ring, payload);
  ASSERT_EQ(token_payload(ring, token), payload);

  const auto punkt = token.find('.');
  const std::string sig = token.substr(punkt + 1);
  const std::string anders = krypto::base64(R"({"sub":"b","sid":"s","exp":5})");
  EXPECT_FALSE(token_payload(ring, anders + "." + sig));
  EXPECT_FALSE(token_payload(ring, token_signieren(fremd, payload)));
  EXPECT_FALSE(token_payload(ring, token + "." + sig));
  EXPECT_FALSE(token_payload(ring, token.substr(0, punkt)));
  EXPECT_FALSE(token_payload(ring, token_signieren(ring, nlohmann::json::array({1}))));
  EXPECT_FALSE(token_payload(ring, "@@@." + sig));
}

TEST(Token, ARotatedRingStillReadsWhatTheOldKeySignedAndSurvivesAReload) {
  auto datei = quorvel::testing::fresh_directory("ring") / "signatur.key";
  auto ring = Schluesselring::laden(datei);
  const auto alt_oeffentlich = ring.oeffentliche_b64();
  const std::string alt = token_signieren(ring, {{"n", 1}});
  ring.rotieren();
  const std::string neu = token_signieren(ring, {{"n", 2}});
  auto wieder = Schluesselring::laden(datei);
  EXPECT_TRUE(token_payload(wieder, alt));
  EXPECT_TRUE(token_payload(wieder, neu));
  ASSERT_EQ(wieder.oeffentliche_b64().size(), 2u);
  EXPECT_EQ(wieder.oeffentliche_b64()[1], alt_oeffentlich[0]);
  EXPECT_EQ(wieder.oeffentliche_b64()[0].size(), 44u);
  EXPECT_EQ(std::filesystem::status(datei).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(Krypto, ASealOpensOnlyWithItsText) {
  const auto siegel = krypto::versiegeln("alt", "nachfolger");
  EXPECT_EQ(krypto::oeffnen("alt", siegel), "nachfolger");
  EXPECT_FALSE(krypto::oeffnen("anders", siegel));
  EXPECT_TRUE(krypto::ist_refresh_form(krypto::zufall_token()));
  EXPECT_FALSE(krypto::ist_refresh_form(krypto::zufall_token() + "x"));
}

}  // namespace
}  // namespace quorvel::konto
