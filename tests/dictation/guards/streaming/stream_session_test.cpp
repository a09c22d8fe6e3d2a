#include "dictation/guards/streaming/stream_session.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace quorvel::streaming {
namespace {

TEST(StreamSession, BatchesSmallPiecesAndJoinsWithOneBlank) {
  StreamSession session;
  EXPECT_EQ(session.add("hallo welt"), "");
  EXPECT_EQ(session.add("wie geht es"), "hallo welt wie geht es");
  EXPECT_EQ(session.add("Gut."), "");
  EXPECT_EQ(session.finish(), " Gut.");
  EXPECT_EQ(session.final_text(), "hallo welt wie geht es Gut.");
  EXPECT_EQ(session.finish(), "");
  for (const char* blank : {"", "   ", "\n"}) EXPECT_EQ(session.add(blank), "");
  EXPECT_EQ(session.final_text(), "hallo welt wie geht es Gut.");
}

TEST(StreamSession, ZeroMinimumHandsOutEveryPieceAtOnce) {
  StreamSession session(0);
  EXPECT_EQ(session.add(" eins "), "eins");
  EXPECT_EQ(session.add("zwei"), " zwei");
}

TEST(StreamSession, SeamIsFoldedAndSmoothedInTheNewTextOnly) {
  StreamSession session(0);
  std::string all;
  for (const char* piece : {"wir gehen und das heisst das", "Das heisst das, gehen wir", "Gehen ist gut",
                            "das heisst das", "Park."}) {
    all += session.add(piece);
  }
  all += session.finish();
  EXPECT_EQ(all, session.final_text());
  EXPECT_EQ(session.final_text(), "wir gehen und das heisst das gehen wir gehen ist gut das heisst das Park.");
}

TEST(NahtGlaetten, CapitalGoesOnlyOnEvidence) {
  struct Case {
    std::u32string vorher, neu, expected;
  };
  const Case cases[] = {
      {U"wir gehen heute in den park und", U"Gehen dann nach hause", U"gehen dann nach hause"},
      {U"wir laufen heute", U"Gehen dann nach hause", U"Gehen dann nach hause"},
      {U"wir gehen heute,", U"Gehen", U"gehen"},
      {U"wir gehend heute", U"Gehen", U"Gehen"},
      {U"wir Gehen heute", U"Gehen", U"Gehen"},
      {U"", U"Gehen", U"Gehen"},
      {U"wir gehen", U"", U""},
      {U"wir gehen usa", U"USA", U"USA"},
      {U"wir gehen 5", U"5 Gehen", U"5 Gehen"},
      {U"wir gehen", U" Gehen", U" Gehen"},
      {U"wir a", U"A b", U"a b"},
  };
  for (const Case& c : cases) EXPECT_EQ(naht_glaetten(c.vorher, c.neu), c.expected);
  for (char32_t end : std::u32string(U".!?\u2026:;\"')\u00BB")) {
    EXPECT_EQ(naht_glaetten(std::u32string(U"wir gehen") + end + U"  ", U"Gehen"), U"Gehen");
  }
}

TEST(NahtGlaetten, DictionaryIsEvidenceAndItsErrorsAreNot) {
  const std::set<std::string> words{"gehen"};
  const Woerterbuch dict = [&](const std::string& w) { return words.count(w) > 0; };
  EXPECT_EQ(naht_glaetten(U"wir laufen", U"Gehen", dict), U"gehen");
  const Woerterbuch broken = [](const std::string&) -> bool { throw std::runtime_error("x"); };
  EXPECT_EQ(naht_glaetten(U"wir laufen", U"Gehen", broken), U"Gehen");
  StreamSession session(0, dict);
  session.add("wir laufen");
  EXPECT_EQ(session.add("Gehen"), " gehen");
}

TEST(StreamSession, PieceFoldedAwayAddsNothing) {
  StreamSession session(30);
  EXPECT_EQ(session.add("und das heisst das"), "");
  EXPECT_EQ(session.add("das heisst das"), "");
  EXPECT_EQ(session.finish(), "und das heisst das");
}

}  // namespace
}  // namespace quorvel::streaming
