#include "dictation/guards/speech_guard/filter.h"

#include "../probe_fixture.h"
#include "../protokoll_fixture.h"

#include <gtest/gtest.h>

namespace quorvel::speech_guard {
namespace {

class Filter : public testing::ProtokollTest {};

TEST_F(Filter, StagesRunInOrderAndLogBySize) {
  struct Case {
    const char* text;
    std::optional<std::string> lang;
    const char* expected;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", "de", "", {}},
      {":-)", "de", "", {"Emoticon verworfen: 3 Zeichen"}},
      {"*Husten*", "de", "", {"Geraeusch-Marke verworfen: 8 Zeichen"}},
      {"Thanks for watching!", "en", "", {"bekannte Floskel verworfen (en): 20 Zeichen"}},
      {"Untertitelung des ZDF, 2020", std::nullopt, "Untertitelung des ZDF, 2020", {}},
      {"Untertitelung des ZDF, 2020", "de-DE", "", {"bekannte Floskel verworfen (de-DE): 27 Zeichen"}},
      {"Danke, thank you for watching.", "de", "Danke.", {"Schluss-Floskel abgeschnitten (de): 24 Zeichen"}},
      {"Das Meeting ist um drei. Vielen Dank fürs Zuschauen.", "de", "Das Meeting ist um drei.",
       {"Schluss-Floskel abgeschnitten (de): 28 Zeichen"}},
      {"Gut so, thank you for watching.", std::nullopt, "Gut so.",
       {"Schluss-Floskel abgeschnitten (None): 24 Zeichen"}},
  };
  for (const Case& c : cases) {
    zeilen.clear();
    EXPECT_EQ(filter_output(std::string(c.text), c.lang), c.expected) << c.text;
    EXPECT_EQ(zeilen, c.lines) << c.text;
  }
}

TEST_F(Filter, ShortThanksStaysUnlessTheAudioShowsNoSpeech) {
  // Without a measurement a really spoken «Vielen Dank.» is never dropped.
  EXPECT_EQ(filter_output(std::string("Vielen Dank."), "de"), "Vielen Dank.");
  EXPECT_EQ(filter_output(std::string("Thank you."), "de-DE"), "Thank you.");
  Tonprobe spoken = testing::probe_mit_karte("QSSSSSSQQQ", 0.5);
  spoken.schluss_lauf_s = 0.3;
  spoken.schluss_pause_s = -1.0;
  EXPECT_EQ(filter_output(std::string("Vielen Dank."), "de", {true, spoken, std::nullopt}), "Vielen Dank.");
  EXPECT_TRUE(zeilen.empty());
  // A sound map whose last run is empty holds no speech behind the phrase.
  Tonprobe no_run = spoken;
  no_run.schluss_lauf_s = 0.0;
  EXPECT_EQ(filter_output(std::string("Vielen Dank."), "de", {true, no_run, std::nullopt}), "");
  EXPECT_EQ(zeilen, std::vector<std::string>{"bekannte Floskel verworfen (de): 12 Zeichen"});
  // Segment times that place the phrase in silence remove it.
  const Segmente segs{{0.0, 0.5, std::string(" Vielen Dank.")}};
  Tonprobe silent = testing::probe_mit_karte("QQQQQQQQQQ", 0.5);
  silent.stimmhaft_s = 1.0;  // let the balance pass
  EXPECT_EQ(filter_output(std::string("Vielen Dank."), "de", {true, silent, segs}), "");
  zeilen.clear();
  EXPECT_EQ(filter_output(std::string("Vielen Dank, thank you for watching."), "de"), "Vielen Dank.");
  EXPECT_EQ(zeilen, std::vector<std::string>{"Schluss-Floskel abgeschnitten (de): 24 Zeichen"});
  // Not a weak phrase: a subtitle credit falls whatever the audio.
  EXPECT_EQ(filter_output(std::string("you"), "en"), "");
}

TEST_F(Filter, OnlyPhrasesLeftGivesEmpty) {
  Tonprobe no_run = testing::probe_mit_karte("QSSSSSSSSSSSSSSQQQQQ", 1.0);
  no_run.schluss_lauf_s = 0.0;
  no_run.schluss_pause_s = -1.0;
  EXPECT_EQ(filter_output(std::string("Vielen Dank, thank you for watching."), "de", {true, no_run, std::nullopt}), "");
  EXPECT_EQ(zeilen, std::vector<std::string>{"nur Floskeln uebrig (de): 36 Zeichen"});
}

TEST_F(Filter, BalanceRunsWithAProbeAndEmptyEndsThePipeline) {
  const Tonprobe quiet = testing::probe_mit_stimmzeit(0.0);
  EXPECT_EQ(filter_output(std::string("Hallo Welt."), "de", {false, quiet, std::nullopt}), "");
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0].substr(0, 14), "Bilanz strich ");
}

}  // namespace
}  // namespace quorvel::speech_guard
