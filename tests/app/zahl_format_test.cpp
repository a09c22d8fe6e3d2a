#include <gtest/gtest.h>

#include "app/fenster/zahl_format.h"

namespace quorvel::start {
namespace {

TEST(ZahlFormat, TheInterfaceLanguageGroupsTheDigits) {
  const std::tuple<long long, const char*, const char*> faelle[] = {
      {1234, "de", "1.234"}, {1234, "en", "1,234"}, {1234, "", "1.234"}, {1234567, "zz", "1.234.567"},
      {-1234, "zz", "-1.234"}, {12, "de", "12"},
  };
  for (const auto& [n, sprache, erwartet] : faelle) EXPECT_EQ(fenster::fmt_num(n, sprache).toStdString(), erwartet) << sprache;
}

}  // namespace
}  // namespace quorvel::start
