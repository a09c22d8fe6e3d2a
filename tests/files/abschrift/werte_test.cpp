#include "files/abschrift/werte.h"

#include <gtest/gtest.h>

namespace quorvel::abschrift::werte {
namespace {

TEST(Werte, WhiteSpaceOfAnyScriptCollapsesToSingleBlanks) {
  EXPECT_EQ(einzeln(" \t Guten\u00A0\u00A0Morgen\u2003\n Welt \r\n"), "Guten Morgen Welt");
  EXPECT_EQ(einzeln(" \u3000 "), "");
  EXPECT_EQ(feld(Json::array({1}), "x"), Json());
  EXPECT_EQ(feld(Json{{"x", 2}}, "x"), 2);
}

}  // namespace
}  // namespace quorvel::abschrift::werte
