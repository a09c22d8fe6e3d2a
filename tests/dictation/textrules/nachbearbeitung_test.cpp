#include "dictation/textrules/nachbearbeitung.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

namespace quorvel::nachbearbeitung {
namespace {

using cleanup::CleanupSettings;
using textrules::u32;

Aufruf sprache(const char* code) {
  Aufruf a;
  a.sprache = code;
  return a;
}

TEST(RuleStage, BlankAndSwitchedOffInputComeBackUnchanged) {
  EXPECT_EQ(verbessere("").text, "");
  EXPECT_TRUE(verbessere("").aenderungen.empty());
  EXPECT_EQ(verbessere("   ").text, "   ");
  CleanupSettings aus;
  aus.enabled = false;
  EXPECT_EQ(verbessere("das das Erste", aus, sprache("de")).text, "das das Erste");
  EXPECT_FALSE(ist_gruendlich(aus));
  CleanupSettings stufe_aus;
  stufe_aus.nachbearbeitung = false;
  EXPECT_EQ(verbessere("und und", stufe_aus, sprache("de")).text, "und und");
  EXPECT_FALSE(ist_gruendlich(stufe_aus));
  EXPECT_TRUE(ist_gruendlich(CleanupSettings{}));
}

TEST(RuleStage, LanguageCodes) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"de-DE", "de"}, {std::nullopt, ""}, {"", ""},   {"auto", ""}, {"AUTO", ""},
      {"None", ""},    {"none", ""},       {"en-US-x", "en"}, {"de_DE", "de_de"}, {" FR ", "fr"}};
  for (const auto& [tag, code] : cases) EXPECT_EQ(sprachcode(tag), code) << tag.value_or("<none>");
}

TEST(RuleStage, GermanRunsTheWholeOrder) {
  const Ergebnis e = verbessere("das das ist ausserdem gross weil es fünf Euro kostet",
                                CleanupSettings{}, sprache("de-DE"));
  EXPECT_EQ(e.text, "das ist außerdem groß, weil es 5 Euro kostet.");
  EXPECT_EQ(e.aenderungen.front(), "Wortdopplung entfernt: \"das\" (2x)");
  EXPECT_EQ(e.aenderungen.back(), "Schlusspunkt gesetzt");
}

TEST(RuleStage, LanguageGates) {
  // German rules never touch an English or unknown dictation.
  EXPECT_EQ(verbessere("weiss ich", {}, sprache("en")).text, "weiss ich");
  EXPECT_EQ(verbessere("und und weiss", {}, sprache("auto")).text, "und und weiss");
  EXPECT_EQ(verbessere("und und das is fine", {}, sprache("en")).text, "und das is fine.");
  // Unknown language: only the language-free rules run.
  EXPECT_EQ(verbessere(", um das ist es", {}, sprache("none")).text, "Um das ist es");
}

TEST(RuleStage, OnlyTheLastPieceGetsTheFinalPeriod) {
  Aufruf mitte = sprache("de");
  mitte.ist_textende = false;
  EXPECT_EQ(verbessere("Das ist ein guter Plan", {}, mitte).text, "Das ist ein guter Plan");
  EXPECT_EQ(verbessere("Das ist ein guter Plan", {}, sprache("de")).text, "Das ist ein guter Plan.");
  CleanupSettings roh;
  roh.nachbearbeitung_gruendlich = false;
  EXPECT_EQ(verbessere("Das ist ein guter Plan", roh, sprache("de")).text, "Das ist ein guter Plan");
}

TEST(RuleStage, AThrowingStepLeavesItsInputAndLaterStepsRun) {
  const std::vector<Schritt> schritte{
      [](const Text& t) { return t + U" a"; },
      [](const Text& t) -> Text {
        if (!t.empty()) throw std::runtime_error("rule failed");
        return t;
      },
      [](const Text& t) { return t + U" b"; }};
  EXPECT_EQ(wende_schritte_an(U"x", schritte), U"x a b");
}

TEST(RuleStage, APieceOfOnlyHesitationsComesBackAsItWent) {
  Aufruf spaeter = sprache("en");
  spaeter.ist_textanfang = false;
  const Ergebnis e = verbessere("uh, um", {}, spaeter);
  EXPECT_EQ(e.text, "uh, um");
  EXPECT_TRUE(e.aenderungen.empty());
}

TEST(RuleStage, ProtectedWordsAndOwnTerms) {
  const auto dict = nlohmann::ordered_json::parse(R"({"terms": ["Weiss", "GmbH"]})");
  Aufruf a = sprache("de");
  a.woerterbuch = &dict;
  const Ergebnis e = verbessere("Herr weiss von der gmbh", {}, a);
  EXPECT_EQ(e.text, "Herr Weiss von der GmbH.");
}

TEST(RuleStage, EveryChangeHasALine) {
  const Ergebnis e = verbessere("Hallo Welt", {}, sprache("de"));
  EXPECT_EQ(e.text, "Hallo Welt");
  EXPECT_TRUE(e.aenderungen.empty());
}

// The cleanup and then the rule stage, as the dictation road runs them.
TEST(RuleStage, AfterTheCleanupInEveryKindOfText) {
  CleanupSettings cfg;
  cfg.fillers = cleanup::default_fillers();
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"de-DE", "äh", "Äh"},
      {"de-DE", "äh ähm hmm", "Äh ähm hmm"},
      {"de", "das Meeting ist heute, äh, sehr gross 😀", "Das Meeting ist heute sehr groß 😀"},
      {"de", "ich habe das Feature gepusht and the build is green",
       "Ich habe das Feature gepusht and the build is green."},
      {"de", "über Öl und Äpfel weiss ich nichts", "Über Öl und Äpfel weiß ich nichts."},
      {"en", "um, so the the build is green", "So the build is green."},
      {"auto", "ähm , das das ist gross", "Das das ist gross"},
      {"none", "\u6211\u4eec\u53bb", "\u6211\u4eec\u53bb"},
  };
  for (const auto& [code, in, out] : cases) {
    const std::string sauber = cleanup::clean(in, cfg);
    EXPECT_EQ(verbessere(sauber, cfg, sprache(code)).text, out) << in;
  }
}

TEST(RuleSupport, EnoughRest) {
  EXPECT_TRUE(_genug_rest(U"zwei Wörter", U"de"));
  EXPECT_FALSE(_genug_rest(U"eins", U"de"));
  EXPECT_TRUE(_genug_rest(U"明日は雨", U"ja"));
  EXPECT_FALSE(_genug_rest(U"明日は", U"zh"));
  EXPECT_FALSE(_genug_rest(U"12 34", U"th"));
  EXPECT_FALSE(_genug_rest(U"12 34", U"de"));
}

TEST(RuleSupport, LikeTheOriginal) {
  EXPECT_EQ(_wie_original(U"WEISS", U"weiß"), U"WEISS");
  EXPECT_EQ(_wie_original(U"Strasse", U"straße"), U"Straße");
  EXPECT_EQ(_wie_original(U"massnahmen", U"Maßnahmen"), U"maßnahmen");
  EXPECT_EQ(_wie_original(U"A", U"xy"), U"Xy");
  EXPECT_EQ(_wie_original(U"1a", U"Xy"), U"Xy");
}

}  // namespace
}  // namespace quorvel::nachbearbeitung
