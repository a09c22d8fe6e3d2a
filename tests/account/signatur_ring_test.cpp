#include "account/signatur_ring.h"

#include <gtest/gtest.h>

#include "konto_fixture.h"

namespace quorvel::testing {
namespace {

crypto_store::Bytes b(const std::string& s) { return crypto_store::intern::bytes(s); }

// The raw signature of a token made by `s` over `daten`.
crypto_store::Bytes signatur(const Signierer& s, const std::string& daten) {
  const std::string token = s.token_roh(daten);
  return *crypto_store::intern::base64_aus(token.substr(token.find('.') + 1));
}

class Ring : public ::testing::Test {
 protected:
  void SetUp() override { signatur_ring::speicher_leeren(); }
  void TearDown() override {
    signatur_ring::setze_schluessel({});
    signatur_ring::speicher_leeren();
  }
  Signierer alt, neu, fremd;
};

TEST_F(Ring, TheRingIsThePinnedKeyThenNewKeysInOrder) {
  signatur_ring::setze_schluessel({alt.public_b64(), "", alt.public_b64(), neu.public_b64(), neu.public_b64()});
  EXPECT_EQ(signatur_ring::schluessel_b64(), (std::vector<std::string>{alt.public_b64(), neu.public_b64()}));
  signatur_ring::setze_schluessel({alt.public_b64(), "", alt.public_b64()});
  EXPECT_EQ(signatur_ring::schluessel_b64(), std::vector<std::string>{alt.public_b64()});
}

TEST_F(Ring, OnlyTheSecondKeyFitsAndABrokenPinnedKeyIsSkipped) {
  const auto sig = signatur(neu, "daten");
  const std::string kaputt31 = crypto_store::intern::base64(crypto_store::Bytes(31, 7));
  for (const auto& erster : {alt.public_b64(), kaputt31, std::string("kein base64 !"), std::string("AAA")}) {
    SCOPED_TRACE(erster);
    signatur_ring::speicher_leeren();
    signatur_ring::setze_schluessel({erster, neu.public_b64()});
    EXPECT_TRUE(signatur_ring::pruefe_signatur(sig, b("daten")));
    EXPECT_FALSE(signatur_ring::pruefe_signatur(signatur(fremd, "daten"), b("daten")));
  }
  // A key with stray characters around its Base64 still reads.
  signatur_ring::setze_schluessel({" " + neu.public_b64() + "\n"});
  EXPECT_TRUE(signatur_ring::pruefe_signatur(sig, b("daten")));
}

TEST_F(Ring, WrongSignaturesAreFalseAndNeverRemembered) {
  signatur_ring::setze_schluessel({alt.public_b64()});
  auto sig = signatur(alt, "daten");
  EXPECT_FALSE(signatur_ring::pruefe_signatur(sig, b("datem")));
  const crypto_store::Bytes kurz(sig.begin(), sig.end() - 1);
  EXPECT_FALSE(signatur_ring::pruefe_signatur(kurz, b("daten")));
  EXPECT_FALSE(signatur_ring::pruefe_signatur({}, b("daten")));
  EXPECT_EQ(signatur_ring::gemerkt_anzahl(), 0u);
  signatur_ring::setze_schluessel({""});
  EXPECT_FALSE(signatur_ring::pruefe_signatur(sig, b("daten"))) << "an empty ring verifies nothing";
}

TEST_F(Ring, HitsAreRememberedUpToTheLimitLeastRecentlyUsedFirst) {
  signatur_ring::setze_schluessel({alt.public_b64()});
  const auto erste = signatur(alt, "0");
  ASSERT_TRUE(signatur_ring::pruefe_signatur(erste, b("0")));
  ASSERT_TRUE(signatur_ring::pruefe_signatur(erste, b("0")));
  EXPECT_EQ(signatur_ring::gemerkt_anzahl(), 1u);
  const auto zweite = signatur(alt, "1");
  ASSERT_TRUE(signatur_ring::pruefe_signatur(zweite, b("1")));
  for (int i = 2; i <= 64; ++i) ASSERT_TRUE(signatur_ring::pruefe_signatur(signatur(alt, std::to_string(i)), b(std::to_string(i))));
  EXPECT_EQ(signatur_ring::gemerkt_anzahl(), 64u) << "65 hits leave 64";
  // "0" went first; touching "1" now lets it outlive the next eviction.
  ASSERT_TRUE(signatur_ring::pruefe_signatur(zweite, b("1")));
  ASSERT_TRUE(signatur_ring::pruefe_signatur(erste, b("0")));
  EXPECT_EQ(signatur_ring::gemerkt_anzahl(), 64u);
  ASSERT_TRUE(signatur_ring::pruefe_signatur(zweite, b("1")));
  EXPECT_EQ(signatur_ring::gemerkt_anzahl(), 64u) << "still remembered";
  signatur_ring::speicher_leeren();
  EXPECT_EQ(signatur_ring::gemerkt_anzahl(), 0u);
}

TEST_F(Ring, AChangedRingVerifiesAgain) {
  signatur_ring::setze_schluessel({alt.public_b64()});
  const auto sig = signatur(alt, "daten");
  ASSERT_TRUE(signatur_ring::pruefe_signatur(sig, b("daten")));
  signatur_ring::setze_schluessel({neu.public_b64()});
  EXPECT_FALSE(signatur_ring::pruefe_signatur(sig, b("daten"))) << "an old hit never answers for another ring";
  signatur_ring::setze_schluessel({alt.public_b64(), neu.public_b64()});
  EXPECT_TRUE(signatur_ring::pruefe_signatur(sig, b("daten")));
  EXPECT_EQ(signatur_ring::gemerkt_anzahl(), 2u);
}

// RFC 8032, 7.1, test 2: the ring verifies pure Ed25519.
TEST_F(Ring, Rfc8032Vector) {
  const auto hex = [](std::string_view h) {
    crypto_store::Bytes out;
    for (std::size_t i = 0; i < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
  };
  signatur_ring::setze_schluessel({crypto_store::intern::base64(hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"))});
  const auto sig = hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  EXPECT_TRUE(signatur_ring::pruefe_signatur(sig, hex("72")));
  EXPECT_FALSE(signatur_ring::pruefe_signatur(sig, hex("73")));
}

}  // namespace
}  // namespace quorvel::testing
