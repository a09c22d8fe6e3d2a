#include "account/token_pruefung.h"

#include <gtest/gtest.h>

#include "konto_fixture.h"

namespace quorvel::testing {
namespace {

using account::Json;

TEST_F(KontoTest, VerifyAccessChecksKindPurposeAndExpiry) {
  const double in_einer_stunde = jetzt_s() + 3600;
  const struct {
    const char* fall;
    Json payload;
    bool gilt;
  } faelle[] = {
      {"plain", {{"exp", in_einer_stunde}}, true},
      {"typ access", {{"typ", "access"}, {"exp", in_einer_stunde}}, true},
      {"empty purpose", {{"purpose", ""}, {"exp", in_einer_stunde}}, true},
      {"expired", {{"exp", jetzt_s() - 3600}}, false},
      {"exp true", {{"exp", true}}, false},
      {"exp text", {{"exp", "99999999999"}}, false},
      {"exp missing", Json::object(), false},
      {"exp zero", {{"exp", 0}}, false},
      {"typ refresh", {{"typ", "refresh"}, {"exp", in_einer_stunde}}, false},
      {"typ empty", {{"typ", ""}, {"exp", in_einer_stunde}}, false},
      {"purpose 2fa", {{"purpose", "2fa"}, {"exp", in_einer_stunde}}, false},
      {"no object", Json::array({1}), false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    const std::string token = server.token(f.payload);
    EXPECT_EQ(!account::verify_access(token).is_null(), f.gilt);
    // The signature alone is good whatever the claims say.
    EXPECT_EQ(account::_verify_access_sig(token), f.payload);
  }
}

TEST_F(KontoTest, MalformedOrForeignTokensVerifyNothing) {
  const std::string gut = server.token({{"exp", jetzt_s() + 3600}});
  const auto punkt = gut.find('.');
  std::string ohne_fuellung = gut;
  while (ohne_fuellung.back() == '=') ohne_fuellung.pop_back();
  Signierer fremd;
  const std::string faelle[] = {
      "",
      gut + ".x",
      ohne_fuellung,
      fremd.token({{"exp", jetzt_s() + 3600}}),
      server.token_roh("{\"a\": \"\xff\xfe\"}"),
      gut.substr(0, punkt) + "." + server.token({{"exp", 1}}).substr(server.token({{"exp", 1}}).find('.') + 1),
  };
  for (const auto& token : faelle) {
    SCOPED_TRACE(token);
    EXPECT_TRUE(account::_verify_access_sig(token).is_null());
    EXPECT_TRUE(account::verify_access(token).is_null());
  }
}

TEST_F(KontoTest, RingWithoutTrustedKeyVerifiesNothing) {
  const std::string token = server.token({{"exp", jetzt_s() + 3600}});
  signatur_ring::setze_schluessel({"kein-schluessel", "AAAA"});
  EXPECT_TRUE(account::_verify_access_sig(token).is_null());
  signatur_ring::setze_schluessel({"AAAA", server.public_b64()});
  EXPECT_FALSE(account::_verify_access_sig(token).is_null()) << "a broken key is skipped";
  // This build ships no key.
  signatur_ring::setze_schluessel({});
  EXPECT_TRUE(account::_verify_access_sig(token).is_null());
}

}  // namespace
}  // namespace quorvel::testing
