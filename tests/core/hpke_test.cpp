#include "core/hpke.h"

#include <gtest/gtest.h>

namespace quorvel::hpke {
namespace {

Bytes hex(std::string_view h) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

// RFC 9180, appendix A.1.1: DHKEM(X25519, HKDF-SHA256), HKDF-SHA256,
// AES-128-GCM, base mode, the first encryption.
TEST(Hpke, TheKeyScheduleAndTheFirstSealMatchThePublishedVector) {
  const Bytes sk_e = hex("52c4a758a802cd8b936eceea314432798d5baf2d7e9235dc084ab1b9cfa2f736");
  const Bytes pk_r = hex("3948cfe0ad1ddb695d780e59077195da6c56506b027329794ab02bca80815c4d");
  const Bytes sk_r = hex("4612c550263fc8ad58375df3f557aac531d26850903e55a9f23f21d8534e8ac8");
  const Bytes enc = hex("37fda3567bdbd628e88668c3c8d7e97d1d1253b6d4ea6d44c150f741f1bf4431");
  const Bytes info = hex("4f6465206f6e2061204772656369616e2055726e");
  const Bytes pt = hex("4265617574792069732074727574682c20747275746820626561757479");
  const Bytes aad = hex("436f756e742d30");
  const Bytes ct = hex("f938558b5d72f1a23810b4be2ab4f84331acc02fc97babc53a52ae8218a355a96d8770ac83d07bea87e13c512a");

  EXPECT_EQ(oeffentlich_zu(sk_r), pk_r);
  EXPECT_EQ(oeffentlich_zu(sk_e), enc);
  const Bytes geheim = encap_geheimnis(sk_e, pk_r);
  EXPECT_EQ(geheim, hex("fe0e18c9f024ce43799ae393c7e8fe8fce9d218875e8227b0187c04e7d2ea1fc"));
  EXPECT_EQ(decap_geheimnis(enc, sk_r), geheim);
  const Plan plan = schluesselplan(geheim, info, 16);
  EXPECT_EQ(plan.key, hex("4531685d41d65f03dc48f6b8302c05b0"));
  EXPECT_EQ(plan.base_nonce, hex("56d890e5accaaf011cff4b7d"));
  EXPECT_EQ(plan.exporter_secret, hex("45ff1c2e220db587171952c0592d5f5ebe103f1561a2614e38f2ffd47e99e3f8"));
  EXPECT_EQ(versiegle(pk_r, info, aad, pt, 16, sk_e), enc + ct);
  EXPECT_EQ(oeffne(sk_r, enc + ct, info, aad, 16), pt);
}

TEST(Hpke, OnlyTheRightKeyInfoAndBytesOpen) {
  const auto paar = erzeuge_schluesselpaar();
  const auto fremd = erzeuge_schluesselpaar();
  const Bytes info = "zweck|u=a|m=b";
  const Bytes text(5000, 'x');
  const Bytes zu = versiegle(paar.oeffentlich, info, "", text);
  EXPECT_EQ(zu.size(), 32 + text.size() + 16);
  EXPECT_NE(versiegle(paar.oeffentlich, info, "", text), zu) << "a fresh ephemeral key each time";
  EXPECT_EQ(oeffne(paar.privat, zu, info, ""), text);
  EXPECT_FALSE(oeffne(fremd.privat, zu, info, ""));
  EXPECT_FALSE(oeffne(paar.privat, zu, "zweck|u=x|m=b", ""));
  Bytes kaputt = zu;
  kaputt.back() ^= 1;
  EXPECT_FALSE(oeffne(paar.privat, kaputt, info, ""));
  EXPECT_FALSE(oeffne(paar.privat, zu.substr(0, 40), info, ""));
  EXPECT_THROW(versiegle(Bytes(31, 'k'), info, "", text), HpkeFehler);
  EXPECT_THROW(versiegle(Bytes(32, '\0'), info, "", text), HpkeFehler) << "a small-order point";
}

}  // namespace
}  // namespace quorvel::hpke
