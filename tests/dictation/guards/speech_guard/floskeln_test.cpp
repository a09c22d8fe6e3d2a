#include "dictation/guards/speech_guard/floskeln.h"

#include "../protokoll_fixture.h"
#include "core/text/utf.h"

#include <gtest/gtest.h>

namespace quorvel::speech_guard {
namespace {

using text::from_utf8;
using V = std::vector<std::u32string>;

TEST(Floskeln, SegmentsKeepMarksAndConcatenateBack) {
  const std::pair<std::u32string, V> cases[] = {
      {U"Hallo. Welt", {U"Hallo. ", U"Welt"}},
      {U"Er sagte (ja!) und ging.", {U"Er sagte (ja!) ", U"und ging."}},
      {U"你好。谢谢。", {U"你好。", U"谢谢。"}},
      {U"Ende.  ", {U"Ende.  "}},
      {U"Es kostet 3.5 Euro. Danke.", {U"Es kostet 3.", U"5 Euro. ", U"Danke."}},
      {U"Wirklich?!\u201D Ja", {U"Wirklich?!\u201D ", U"Ja"}},
      {U"", {}},
      {U"ohne Ende", {U"ohne Ende"}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(_segments(text), expected);
    std::u32string joined;
    for (const auto& s : _segments(text)) joined += s;
    EXPECT_EQ(joined, text);
  }
}

TEST(Floskeln, NormalForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"Vielen Dank fürs Zuschauen!", "vielen dank fuers zuschauen"},
      {"C'est l'été", "c est l été"},
      {"macht's gut", "machts gut"},
      {"What\u2019s up", "whats up"},
      {"görüşürüz", "goerueşueruez"},
      {"STRASSE Straße ÄRGER", "strasse strasse aerger"},
      {"Sous-titres réalisés", "sous titres réalisés"},
      {"  ...  ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(_normalize(from_utf8(in)), from_utf8(out)) << in;
}

TEST(Floskeln, FullMatchByLanguage) {
  struct Case {
    const char* text;
    std::optional<std::string> lang;
    bool expected;
  };
  const Case cases[] = {
      {"", std::nullopt, true},
      {"...", std::nullopt, true},
      {"Thank you.", "de", true},
      {"Thank you.", std::nullopt, true},
      {"Vielen Dank.", "de-DE", true},
      {"Vielen Dank.", "en", false},
      {"Vielen Dank.", "auto", false},
      {"Vielen Dank für die Hilfe.", "de", false},
      {"Abonnez-vous !", "fr", true},
      {"Merci d'avoir regardé cette vidéo !", "FR", true},
      {"Danke.", "de", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_hallucination(std::string(c.text), c.lang), c.expected) << c.text;
  EXPECT_EQ(hallucination_sprachen(), (std::vector<std::string>{"de", "en", "fr"}));
}

TEST(Floskeln, NoiseMarkers) {
  const std::pair<const char*, bool> cases[] = {
      {"*Klopfen*", true}, {"[Musik] \u266A", true}, {"(lacht) - ", true}, {"\u266A\u266A", true},
      {"[ ]", true},       {"Hallo [Musik]", false}, {"", false},          {"...", false},
      {"*", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ist_geraeuschmarke(std::string(text)), expected) << text;
}

class Emoticons : public testing::ProtokollTest {};

TEST_F(Emoticons, FreeStandingOnesGoAndTheSizeIsLogged) {
  const std::pair<const char*, const char*> cases[] = {
      {"Super :) Danke", "Super Danke"}, {"Ja :D.", "Ja."}, {"Hi ;) , du", "Hi, du"},
      {":-)", ""},                       {"xD", ""},        {"^_^ gut", "gut"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(streiche_emoticons(from_utf8(in)), from_utf8(out)) << in;
  ASSERT_EQ(zeilen.size(), 6u);
  EXPECT_EQ(zeilen[0], "Emoticon verworfen: 14 Zeichen");
  EXPECT_EQ(zeilen[3], "Emoticon verworfen: 3 Zeichen");
}

TEST_F(Emoticons, GluedOnesStayWithoutLog) {
  EXPECT_EQ(streiche_emoticons(U"Box:D"), U"Box:D");
  EXPECT_EQ(streiche_emoticons(U""), U"");
  EXPECT_TRUE(zeilen.empty());
}

TEST(Floskeln, TrailingAndWeakPhrases) {
  EXPECT_TRUE(_is_trailing_ghost(U"subtitles by the community", U"en"));
  EXPECT_FALSE(_is_trailing_ghost(U"subtitles byte", U"en"));
  EXPECT_TRUE(_is_trailing_ghost(U"sous titrage st 501", U"fr"));
  EXPECT_TRUE(_is_trailing_ghost(U"thanks for watching", U""));
  EXPECT_FALSE(_is_trailing_ghost(U"vielen dank fuers zuschauen", U""));
  EXPECT_TRUE(_is_trailing_ghost(U"untertitel von jemandem", U"de"));
  EXPECT_FALSE(_is_trailing_ghost(U"", U"de"));
  EXPECT_TRUE(_ist_schwache_floskel(U"danke schoen", U"de"));
  EXPECT_TRUE(_ist_schwache_floskel(U"tschuess", U"de"));
  EXPECT_TRUE(_ist_schwache_floskel(from_utf8("goerueşueruez"), U"tr"));
  EXPECT_FALSE(_ist_schwache_floskel(U"danke", U"en"));
  EXPECT_FALSE(_ist_schwache_floskel(U"", U"de"));
  EXPECT_EQ(kurzcode("de-DE"), U"de");
  EXPECT_EQ(kurzcode("EN"), U"en");
  EXPECT_EQ(kurzcode(std::nullopt), U"");
}

}  // namespace
}  // namespace quorvel::speech_guard
