#include "konto/totp.h"

#include <gtest/gtest.h>

namespace quorvel::konto::totp {
namespace {

// The test vectors of RFC 6238, appendix B: 8 digits, one seed per hash.
TEST(Totp, MatchesTheRfcVectors) {
  const std::string sha1 = "12345678901234567890";
  const std::string sha256 = "12345678901234567890123456789012";
  const std::string sha512 = "1234567890123456789012345678901234567890123456789012345678901234";
  struct Fall {
    int64_t zeit;
    const char* c1;
    const char* c256;
    const char* c512;
  };
  const Fall faelle[] = {
      {59, "94287082", "46119246", "90693936"},
      {1111111109, "07081804", "68084774", "25091201"},
      {1111111111, "14050471", "67062674", "99943326"},
      {1234567890, "89005924", "91819424", "93441116"},
      {2000000000, "69279037", "90698825", "38618901"},
      {20000000000, "65353130", "77737706", "47863826"},
  };
  for (const auto& f : faelle) {
    const int64_t schritt = f.zeit / SCHRITT_S;
    EXPECT_EQ(code(sha1, schritt, 8, Hash::Sha1), f.c1) << f.zeit;
    EXPECT_EQ(code(sha256, schritt, 8, Hash::Sha256), f.c256) << f.zeit;
    EXPECT_EQ(code(sha512, schritt, 8, Hash::Sha512), f.c512) << f.zeit;
  }
}

TEST(Totp, AcceptsANeighbourStepOnceAndNothingFurther) {
  const std::string geheim = "12345678901234567890";
  const int64_t jetzt = 1'800'000'000;
  const int64_t s = jetzt / SCHRITT_S;
  EXPECT_EQ(passender_schritt(geheim, code(geheim, s - 1), jetzt, 0), s - 1);
  EXPECT_EQ(passender_schritt(geheim, code(geheim, s + 1), jetzt, 0), s + 1);
  EXPECT_FALSE(passender_schritt(geheim, code(geheim, s - 2), jetzt, 0));
  // A step already used, or one before it, never counts again.
  EXPECT_FALSE(passender_schritt(geheim, code(geheim, s), jetzt, s));
  EXPECT_FALSE(passender_schritt(geheim, "12345", jetzt, 0));
}

TEST(Totp, Base32RoundTripsAndRefusesForeignLetters) {
  EXPECT_EQ(base32("foobar"), "MZXW6YTBOI");
  EXPECT_EQ(base32_aus("MZXW6YTBOI"), "foobar");
  EXPECT_FALSE(base32_aus("MZXW6YTB0I"));
}

}  // namespace
}  // namespace quorvel::konto::totp
