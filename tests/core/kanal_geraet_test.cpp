#include "core/kanal_geraet.h"

#include <gtest/gtest.h>

#include "core/branding.h"

namespace quorvel::kanal_geraet {
namespace {

TEST(KanalGeraet, NormalisiereGivesAKnownChannelOrVorab) {
  struct Case {
    std::optional<std::string_view> roh;
    std::string_view expected;
  };
  const Case cases[] = {
      {std::nullopt, ""}, {"", ""},           {" \t ", ""},         {" STABIL ", "stabil"},
      {"beta", "beta"},   {"Vorab", "vorab"}, {"test", "vorab"},    {"stabil2", "vorab"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalisiere(c.roh), c.expected) << c.roh.value_or("-");
}

TEST(KanalGeraet, ZusatzCarriesOnlyTheChannelOfThisBuild) {
  std::string kanal = kanal_wert();
  EXPECT_EQ(kanal, normalisiere(branding::KANAL()));
  ASSERT_FALSE(kanal.empty());
  EXPECT_EQ(kanal_zusatz(), (std::map<std::string, std::string>{{"kanal", kanal}}));
}

}  // namespace
}  // namespace quorvel::kanal_geraet
