#include "core/meldungen.h"

#include <gtest/gtest.h>

namespace quorvel::meldungen {
namespace {

TEST(Meldungen, SeverityIsNormalisedAndQuietByDefault) {
  EXPECT_EQ(normstufe("  SCHLIMM "), SCHLIMM);
  EXPECT_EQ(normstufe("Schlimm"), SCHLIMM);
  for (auto s : {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
                 std::optional<std::string_view>{"schlim"}, std::optional<std::string_view>{"laut"}}) {
    EXPECT_EQ(normstufe(s), LEISE);
  }
}

TEST(Meldungen, BlankTextChangesNothing) {
  Meldungslog log;
  EXPECT_FALSE(log.melde("   ", SCHLIMM));
  EXPECT_EQ(log.size(), 0u);
}

TEST(Meldungen, RepeatsMergeAndNeverLowerTheSeverity) {
  Meldungslog log;
  EXPECT_FALSE(log.melde("Kein Mikrofon", LEISE, 1.0));
  EXPECT_FALSE(log.melde("  Kein Mikrofon ", LEISE, 2.0));
  EXPECT_TRUE(log.melde("Aufnahme verloren", SCHLIMM, 3.0));
  EXPECT_TRUE(log.melde("Aufnahme verloren", LEISE, 4.0));
  EXPECT_TRUE(log.melde("Kein Mikrofon", SCHLIMM, 0.0));
  EXPECT_FALSE(log.melde("kein mikrofon", LEISE, 5.0));
  auto e = log.eintraege();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].text, "kein mikrofon");
  EXPECT_EQ(e[1].text, "Kein Mikrofon");
  EXPECT_EQ(e[1].anzahl, 3);
  EXPECT_EQ(e[1].zeit, 0.0);
  EXPECT_EQ(e[1].stufe, "schlimm");
  EXPECT_EQ(e[2].anzahl, 2);
  EXPECT_EQ(e[2].stufe, "schlimm");
}

TEST(Meldungen, TheCapDropsTheOldestAndARepeatOutlivesNewerOnes) {
  Meldungslog log;
  for (int i = 0; i < 200; ++i) log.melde("m" + std::to_string(i), LEISE, 100.0 + i);
  log.melde("m0", LEISE, 1.0);  // an older time still goes to the front
  log.melde("neu");
  auto e = log.eintraege();
  ASSERT_EQ(e.size(), 200u);
  EXPECT_EQ(e[0].text, "neu");
  EXPECT_EQ(e[1].text, "m0");
  EXPECT_EQ(e.back().text, "m2");
  Meldungslog eins(0);
  eins.melde("a");
  eins.melde("b");
  ASSERT_EQ(eins.eintraege().size(), 1u);
  EXPECT_EQ(eins.eintraege()[0].text, "b");
}

TEST(Meldungen, ReadingGivesIndependentCopiesWithinTheLimit) {
  Meldungslog log;
  log.melde("a");
  log.melde("b");
  log.melde("c");
  EXPECT_TRUE(log.eintraege(0).empty());
  EXPECT_TRUE(log.eintraege(-3).empty());
  auto zwei = log.eintraege(2);
  ASSERT_EQ(zwei.size(), 2u);
  EXPECT_EQ(zwei[0].text, "c");
  zwei[0].anzahl = 99;
  log.melde("c");
  EXPECT_EQ(zwei[0].anzahl, 99);
  EXPECT_EQ(log.eintraege()[0].anzahl, 2);
  log.leeren();
  EXPECT_EQ(log.size(), 0u);
}

TEST(Meldungen, TheProcessLogStampsTheTime) {
  LOG().leeren();
  EXPECT_TRUE(melde("Erkennung fehlgeschlagen", SCHLIMM));
  ASSERT_EQ(eintraege().size(), 1u);
  EXPECT_GT(eintraege()[0].zeit, 1.7e9);
  LOG().leeren();
}

}  // namespace
}  // namespace quorvel::meldungen
