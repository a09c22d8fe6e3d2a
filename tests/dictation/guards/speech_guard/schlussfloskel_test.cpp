#include "dictation/guards/speech_guard/schlussfloskel.h"

#include "../probe_fixture.h"
#include "../protokoll_fixture.h"
#include "core/text/utf.h"

#include <gtest/gtest.h>

namespace quorvel::speech_guard {
namespace {

using text::from_utf8;

class Schlussfloskel : public testing::ProtokollTest {};

TEST_F(Schlussfloskel, StrongPhrasesAndMarkersFallAtTheEnd) {
  struct Case {
    const char* text;
    std::optional<std::string> lang;
    const char* expected;
  };
  const Case cases[] = {
      {"Das Meeting ist um drei. Vielen Dank fürs Zuschauen.", "de", "Das Meeting ist um drei."},
      {"Termin morgen. Untertitel im Auftrag des ZDF. Thanks for watching!", "de", "Termin morgen."},
      {"Hallo zusammen. *Musik*", "de", "Hallo zusammen."},
      {"Das war gut, vielen Dank fürs Zuschauen.", "de", "Das war gut."},
      {"Vielen Dank fürs Zuschauen.", "de", "Vielen Dank fürs Zuschauen."},
      {"Bis dann. Bis zum nächsten Mal.", std::nullopt, "Bis dann. Bis zum nächsten Mal."},
      {"Bis dann. Bis zum nächsten Mal.", "de", "Bis dann."},
      {"... Thanks for watching.", std::nullopt, ""},
      {"Gut. Subtitles byte", "en", "Gut. Subtitles byte"},
      {"Alles klar. Sous-titrage ST 501", "fr-CA", "Alles klar."},
      {"Vielen Dank für die Hilfe. Ja.", "de", "Vielen Dank für die Hilfe. Ja."},
      {"   ", "de", "   "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_trailing_hallucination(from_utf8(c.text), c.lang), from_utf8(c.expected)) << c.text;
  }
  EXPECT_TRUE(zeilen.empty());
}

TEST_F(Schlussfloskel, WeakPhraseFallsOnlyWithoutOwnSound) {
  const std::u32string text = U"Danke für die Hilfe. Vielen Dank.";
  EXPECT_EQ(strip_trailing_hallucination(text, "de"), text);
  EXPECT_EQ(strip_trailing_hallucination(text, "de", {true, std::nullopt, std::nullopt}), text);
  Tonprobe one_run = testing::probe_mit_karte("SSSSQQ", 3.0);
  one_run.schluss_lauf_s = 2.0;
  one_run.schluss_pause_s = -1.0;
  EXPECT_EQ(strip_trailing_hallucination(text, "de", {false, one_run, std::nullopt}), text);
  EXPECT_TRUE(zeilen.empty());
  EXPECT_EQ(strip_trailing_hallucination(text, "de", {true, one_run, std::nullopt}), U"Danke für die Hilfe.");
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0],
            "Schlussfloskel ohne eigenen Ton verworfen (de): 12 Zeichen - kein eigener Sprechlauf am "
            "Ende (Schlusslauf 2.00 s, Pause davor -1.00 s)");
  Tonprobe own_run = one_run;
  own_run.schluss_lauf_s = 0.7;
  own_run.schluss_pause_s = 0.5;
  EXPECT_EQ(strip_trailing_hallucination(text, "de", {true, own_run, std::nullopt}), text);
}

}  // namespace
}  // namespace quorvel::speech_guard
