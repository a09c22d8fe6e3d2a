#include "dictation/textrules/cleanup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dictation/textrules/muster.h"

namespace quorvel::cleanup {
namespace {

CleanupSettings standard() {
  CleanupSettings s;
  s.fillers = default_fillers();
  return s;
}

TEST(Cleanup, SwitchedOffOnlySmoothsRawBreaks) {
  CleanupSettings aus;
  aus.enabled = false;
  EXPECT_EQ(clean("", aus), "");
  EXPECT_EQ(clean("äh eins\r\nzwei\tdrei ", aus), "äh eins zwei drei");
  EXPECT_EQ(clean(""), "");
}

TEST(Cleanup, DefaultsWithoutSettings) {
  // Without a settings map the filler list is empty, so fillers stay.
  EXPECT_EQ(clean("äh hallo  welt ,ja"), "Äh hallo welt, ja");
  EXPECT_EQ(clean("Äh", standard()), "Äh");
  EXPECT_EQ(CleanupSettings::from_json(nullptr).fillers.size(), 0u);
}

TEST(Cleanup, SettingsMapReadsPythonTruth) {
  const auto cfg = CleanupSettings::from_json(nlohmann::ordered_json::parse(
      R"({"enabled": 1, "capitalize": "", "remove_fillers": 0, "fillers": ["äh"], "comma_reduce": "light"})"));
  EXPECT_TRUE(cfg.enabled);
  EXPECT_FALSE(cfg.capitalize);
  EXPECT_FALSE(cfg.remove_fillers);
  EXPECT_EQ(cfg.fillers, std::vector<std::string>{"äh"});
  EXPECT_EQ(cfg.comma_reduce, "light");
  EXPECT_TRUE(cfg.collapse_spaces);
}

TEST(Cleanup, SpokenCommands) {
  CleanupSettings s = standard();
  s.dictation_commands = true;
  EXPECT_EQ(clean("hallo komma wie geht es dir fragezeichen", s), "Hallo, wie geht es dir?");
  EXPECT_EQ(clean("erste zeile neue Zeile zweite zeile", s), "Erste zeile\nzweite zeile");
  EXPECT_EQ(clean("ende neuer absatz", s), "Ende");
  EXPECT_EQ(clean("Treffpunkt neue zeile neue zeile neue zeile neuer absatz x", s), "Treffpunkt\n\nx");
}

TEST(Cleanup, CommaLevels) {
  const char* satz = "Ich komme, und du bleibst, aber nur kurz. Ja, gut.";
  const std::pair<const char*, const char*> stufen[] = {
      {"light", "Ich komme und du bleibst, aber nur kurz. Ja, gut."},
      {"medium", "Ich komme und du bleibst aber nur kurz. Ja gut."},
      {"none", satz},
      {"Light", satz}};
  for (const auto& [stufe, erwartet] : stufen) {
    CleanupSettings s = standard();
    s.comma_reduce = stufe;
    EXPECT_EQ(clean(satz, s), erwartet) << stufe;
  }
  CleanupSettings s = standard();
  s.comma_reduce = "strong";
  EXPECT_EQ(clean("Das kostet 3,50 Euro, sagt er.", s), "Das kostet 3,50 Euro sagt er.");
  s.comma_reduce = "medium";
  EXPECT_EQ(clean("a, beziehungsweise b, bzw. c, dochmal", s), "A beziehungsweise b bzw. C, dochmal");
}

TEST(Cleanup, SpacingAndCapitals) {
  const CleanupSettings s = standard();
  EXPECT_EQ(clean("Hallo ,Welt ;ja", s), "Hallo, Welt; ja");
  EXPECT_EQ(clean("um 12:30 auf C:\\Daten mit 3,5 Prozent", s), "Um 12:30 auf C:\\Daten mit 3,5 Prozent");
  EXPECT_EQ(clean("siehe https://x.de und 3 ,5", s), "Siehe https://x.de und 3,5");
  EXPECT_EQ(clean("hallo. wie geht's? gut\u2026 danke", s), "Hallo. Wie geht's? Gut\u2026 Danke");
  EXPECT_EQ(clean("Wort   Wort", s), "Wort Wort");
  EXPECT_EQ(clean("z. b. das am 3. mai", s), "Z. B. Das am 3. Mai");
  EXPECT_EQ(clean("ßtraße. ßo", s), "SStraße. ßo");
  EXPECT_EQ(clean("😀 emoji. ok", s), "😀 emoji. Ok");
}

TEST(Fillers, UserFillersAndInsertions) {
  const auto& f = default_fillers();
  const auto rm = [&](const char* t) { return textrules::u8(_remove_fillers(textrules::u32(t), f)); };
  EXPECT_EQ(textrules::u8(_remove_fillers(U"Das war, em, gut,, ja", {})), "Das war, em, gut,, ja");
  EXPECT_EQ(textrules::u8(_remove_fillers(U"Ja,, gut ,.", {"  ", ""})), "Ja, gut.");
  EXPECT_EQ(rm("Äääähmm, ich komme hmmmmm heute"), "ich komme heute");
  EXPECT_EQ(rm("Ähre und ähnlich"), "Ähre und ähnlich");
  EXPECT_EQ(rm("Die Firma EHM liefert"), "Die Firma EHM liefert");
  EXPECT_EQ(rm("Äh, ich komme"), "ich komme");
  EXPECT_EQ(rm("Das Äh war laut"), "Das Äh war laut");
  EXPECT_EQ(rm("Er sagte \u201Eähm\u201C und ging."), "Er sagte \u201Eähm\u201C und ging.");
  EXPECT_EQ(rm("Äh"), "Äh");
  EXPECT_EQ(rm("Das war, em, gut."), "Das war gut.");
  EXPECT_EQ(rm("bei 3, mm, Abstand"), "bei 3, mm, Abstand");
  EXPECT_EQ(textrules::u8(_remove_fillers(U"Er sagt Na Ja, sozusagen", {"na ja", "sozusagen"})),
            "Er sagt Na Ja");
  EXPECT_EQ(textrules::u8(_remove_fillers(U"我嗯去", {"嗯"})), "我去");
}

// Long runs of one sign once drove a pattern into the matcher's stack limit.
TEST(Cleanup, LongRunsOfOneSignAreCleaned) {
  std::string kommas;
  for (int i = 0; i < 100000; ++i) kommas += ", ";
  EXPECT_EQ(clean("a" + kommas + "b", standard()), "A, b");
  std::string zahlen = "x";
  for (int i = 0; i < 100000; ++i) zahlen += " 1,";
  EXPECT_FALSE(clean(zahlen, standard()).empty());
}

TEST(Fillers, InsertionSpans) {
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(_einschub_stellen(U"Das war, em, gut."), (Spans{{9, 11}}));
  EXPECT_EQ(_einschub_stellen(U"Em, ich komme."), (Spans{{0, 2}}));
  EXPECT_EQ(_einschub_stellen(U"Das war gut, em."), (Spans{{13, 15}}));
  EXPECT_TRUE(_einschub_stellen(U"Em.").empty());
  EXPECT_TRUE(_einschub_stellen(U"Das EM-Finale").empty());
  EXPECT_TRUE(_einschub_stellen(U"m.E. gut").empty());
  EXPECT_TRUE(_einschub_stellen(U"bei 3, mm, Abstand").empty());
}

}  // namespace
}  // namespace quorvel::cleanup
