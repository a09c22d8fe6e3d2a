#include "dictation/correction/ki_correction_rules/blocked.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"

namespace quorvel::ki_correction_rules {
namespace {

struct BlockedCase {
  std::u32string text;
  bool general;
  bool review;  // with contextual_review
  bool case_edits;
};

TEST(BlockedContext, Table) {
  const std::vector<BlockedCase> cases = {
      {U"Die Datei heißt Bericht", true, true, true},
      {U"Die Datei heisst Bericht", true, true, true},
      {U"Öffne C:\\Daten", true, true, true},
      {U"Bilder/Urlaub", true, true, true},
      {U"und/oder", true, true, true},
      {U"Punkt a: erledigt", true, true, true},
      {U"siehe https://x", true, true, true},
      {U"Die Band Morlen spielt", true, true, true},
      {U"die band morlen spielt", false, false, false},
      {U"Das ist ein Name", true, true, true},
      {U"Das sind Namen", false, false, false},
      {U"Wir brauchen 500 ms", true, true, true},
      {U"Frau Berger kommt", true, true, true},
      {U"Der Pfad ist lang", true, false, true},
      {U"Der Pfad heißt lang", true, true, true},
      {U"Ich weiß nicht, wie man das nennt.", true, true, false},
      {U"Wie nennt man das?", true, true, true},
      {U"wie ihr das nennt!", true, true, true},
      {U"Ich weiß nicht, wie man das nennt und warum", true, true, true},
      // The exemption covers its own naming word only.
      {U"Wie man das nennt. Der Name bleibt.", true, true, true},
      {U"Sobald ich das Wort und die Version genannt habe, geht es los.", true, true, false},
      {U"Sobald ich das Wort genannt habe", true, true, true},
      {U"Die Datei ist fertig.", false, false, false},
      {U"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocked_context(c.text), c.general) << text::to_utf8(c.text);
    EXPECT_EQ(blocked_context(c.text, {.contextual_review = true}), c.review) << text::to_utf8(c.text);
    EXPECT_EQ(blocked_case_context(c.text), c.case_edits) << text::to_utf8(c.text);
  }
}

TEST(BlockedContext, PrintedInscriptions) {
  for (const std::u32string text :
       {U"Auf dem Schild steht Ausgang", U"Auf dem kleinen Schild der Tür stand Pause",
        U"Auf dem Schild mit dem roten Rand steht Halt", U"An der Wand ist zu lesen", U"Am Eingang steht ein Schild",
        U"In der Datei steht nichts"}) {
    EXPECT_TRUE(blocked_printed_context(text)) << text::to_utf8(text);
  }
  for (const std::u32string text : {U"auf dem schild steht Ausgang", U"Das steht auf dem Schild", U""}) {
    EXPECT_FALSE(blocked_printed_context(text)) << text::to_utf8(text);
  }
}

}  // namespace
}  // namespace quorvel::ki_correction_rules
