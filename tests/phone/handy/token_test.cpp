#include "phone/handy/token.h"

#include <gtest/gtest.h>

namespace quorvel::handy::token {
namespace {

struct Uhr {
  double jetzt = 1000.9;
  std::function<double()> fn() {
    return [this] { return jetzt; };
  }
};

TEST(Token, ValidWhileTheClockReadsBelowTheTruncatedExpiry) {
  Uhr uhr;
  TokenVerwaltung t(600, uhr.fn());
  const auto [a, bis] = t.neu();
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(bis, 1600);
  const auto [b, bis_b] = t.neu();
  EXPECT_NE(a, b);
  uhr.jetzt = 1599.99;
  EXPECT_TRUE(t.verbrauche(a));
  EXPECT_FALSE(t.verbrauche(a));  // spent once
  uhr.jetzt = 1600.0;
  EXPECT_EQ(t.anzahl_offen(), 0u);
  EXPECT_FALSE(t.verbrauche(b));
}

TEST(Token, ExpiredTokensAreSpentAndNeverCounted) {
  Uhr uhr;
  TokenVerwaltung t(10, uhr.fn());
  const std::string alt = t.neu().first;
  uhr.jetzt += 5;
  const std::string frisch = t.neu().first;
  uhr.jetzt += 5;  // 1010.9: alt (bis 1010) expired, frisch (bis 1015) open
  EXPECT_EQ(t.anzahl_offen(), 1u);
  EXPECT_FALSE(t.verbrauche(alt));
  for (const std::string& falsch : {std::string(), frisch.substr(0, 15), frisch + "x"}) EXPECT_FALSE(t.verbrauche(falsch));
  EXPECT_EQ(t.anzahl_offen(), 1u);
  EXPECT_TRUE(t.verbrauche(frisch));

  const std::string a = t.neu().first;
  t.neu();
  t.widerrufe_alle();
  EXPECT_EQ(t.anzahl_offen(), 0u);
  EXPECT_FALSE(t.verbrauche(a));

  TokenVerwaltung null(0, uhr.fn());
  uhr.jetzt = 2000.0;
  EXPECT_FALSE(null.verbrauche(null.neu().first));
}

}  // namespace
}  // namespace quorvel::handy::token
