#include "files/sprecher/bearbeiten.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_text.h"

namespace quorvel::sprecher::bearbeiten {
namespace {

Json J(const char* text) { return Json::parse(text); }

// A recording with S1, S2 and S3 and a sentence for each.
Json drei() {
  Json a = J(R"({"saetze": [{"start_s": 0, "ende_s": 1, "text": "a", "sprecher": "S1"},
                            {"start_s": 1, "ende_s": 2, "text": "b", "sprecher": "S2"},
                            {"start_s": 2, "ende_s": 3, "text": "c", "sprecher": "S3"}]})");
  a["sprecher"] = neuer_block(J(R"([[0, 1, "S1"], [1, 2, "S2"], [2, 3, "S3"]])"), "lokal", "", std::nullopt);
  return a;
}

TEST(SprecherKennung, OnlyS1ToS99AreIds) {
  for (const char* k : {"S1", "S9", "S10", "S99"}) EXPECT_TRUE(nummer(std::string_view(k))) << k;
  for (const char* k : {"S0", "S05", "S100", "s1", "S", "", "S1 ", "X1"}) EXPECT_FALSE(nummer(std::string_view(k))) << k;
  EXPECT_EQ(standard_name(Json(1)), "Sprecher ?");
}

TEST(SprecherStandard, NamesFromTheTemplate) {
  struct Fall {
    const char* kennung;
    const char* vorlage;
    const char* name;
  } faelle[] = {
      {"S3", "Sprecher {n}", "Sprecher 3"},
      {"X", "Sprecher {n}", "Sprecher ?"},
      {"S12", "Gast", "Gast"},
      {"S12", "Gast {x}", "Sprecher 12"},
      {"S12", "Gast {}", "Sprecher 12"},
      {"S12", "Gast {n", "Sprecher 12"},
      {"S12", "Gast }", "Sprecher 12"},
      {"S12", "{{n}} {n}", "{n} 12"},
      {"S12", "Speaker {n:>3}", "Sprecher 12"},
      {"S12", "Speaker {0}", "Sprecher 12"},
  };
  for (const auto& f : faelle) EXPECT_EQ(standard_name(Json(f.kennung), f.vorlage), f.name) << f.vorlage;
}

TEST(SprecherStandard, ColoursRepeatEveryEightSpeakers) {
  EXPECT_EQ(standard_farbe(Json("S1")), "#7AA2F7");
  EXPECT_EQ(standard_farbe(Json("S9")), "#7AA2F7");
  EXPECT_EQ(standard_farbe(Json("S10")), "#F7768E");
  EXPECT_EQ(standard_farbe(Json("S8")), "#C0CAF5");
  EXPECT_EQ(standard_farbe(Json("X")), "#7AA2F7");
}

TEST(SprecherBlock, ListsSpeakersByFirstAppearanceAndKeepsEverySegment) {
  const Json b = neuer_block(J(R"([[0, 1.23456, "S2"], [1, 2, "S1"], [2, 3, "S2"], [3, 4, "X"]])"), "Cloud", "m", 0);
  EXPECT_EQ(json_text::dump(b),
            R"({"version": 1, "weg": "lokal", "modell": "m", "anzahl_vorgabe": null, )"
            R"("segmente": [[0.0, 1.235, "S2"], [1.0, 2.0, "S1"], [2.0, 3.0, "S2"], [3.0, 4.0, "X"]], )"
            R"("liste": {"S2": {"name": "Sprecher 2", "farbe": "#F7768E", "eigen": false}, )"
            R"("S1": {"name": "Sprecher 1", "farbe": "#7AA2F7", "eigen": false}}})");
  const Json c = neuer_block(Json(), "cloud", "", 3);
  EXPECT_EQ(c["weg"], "cloud");
  EXPECT_EQ(c["anzahl_vorgabe"], 3);
  EXPECT_TRUE(c["segmente"].empty());
  EXPECT_TRUE(c["liste"].empty());
  EXPECT_THROW(neuer_block(J(R"([["a", 1, "S1"]])"), "lokal", "", std::nullopt), std::invalid_argument);
}

TEST(SprecherBlock, LookupNeedsAnObjectList) {
  EXPECT_EQ(_block(J(R"({"sprecher": {"liste": []}})")), nullptr);
  EXPECT_EQ(_block(J(R"([1])")), nullptr);
  EXPECT_NE(_block(J(R"({"sprecher": {"liste": {}}})")), nullptr);
}

TEST(SprecherNeu, NeverReusesAnIdAndStopsAtS99) {
  Json a = J(R"({"saetze": [], "sprecher": {"liste": {"S1": {}, "S3": {}}, "segmente": []}})");
  EXPECT_EQ(neuer_sprecher(a), "S4");
  EXPECT_EQ(a["sprecher"]["naechste"], 5);
  EXPECT_EQ(a["sprecher"]["liste"]["S4"], J(R"({"name": "Sprecher 4", "farbe": "#E0AF68", "eigen": false})"));

  Json b = drei();
  ASSERT_TRUE(zusammenlegen(b, "S1", "S3"));
  EXPECT_EQ(b["sprecher"]["naechste"], 4);
  EXPECT_EQ(neuer_sprecher(b), "S4");

  // A label in the segments counts as used, an unreadable `naechste` is ignored.
  Json c = J(R"({"sprecher": {"liste": {"S1": {}}, "segmente": [[0, 1, "S7"]], "naechste": "x"}})");
  EXPECT_EQ(neuer_sprecher(c), "S8");

  Json voll = J(R"({"sprecher": {"liste": {"S99": {}}}})");
  const Json vorher = voll;
  EXPECT_EQ(neuer_sprecher(voll), std::nullopt);
  EXPECT_EQ(voll, vorher);
  Json ohne = J(R"({"saetze": []})");
  EXPECT_EQ(neuer_sprecher(ohne), std::nullopt);
}

TEST(SprecherUmbenennen, CleansTheNameOrRefuses) {
  struct Fall {
    Json name;
    const char* kennung;
    std::optional<std::string> ergebnis;
  } faelle[] = {
      {Json("  Anna \t\n Berg  "), "S1", "Anna Berg"},
      {Json(std::string(70, 'x')), "S1", std::string(60, 'x')},
      {Json("\xc3\xa4" + std::string(70, 'y')), "S1", "\xc3\xa4" + std::string(59, 'y')},
      {Json(42), "S1", "42"},
      {Json(" \t "), "S1", std::nullopt},
      {Json(), "S1", std::nullopt},
      {Json(0), "S1", std::nullopt},
      {Json("Anna"), "S7", std::nullopt},
  };
  for (const auto& f : faelle) {
    Json a = drei();
    const Json vorher = a;
    EXPECT_EQ(umbenennen(a, f.kennung, f.name), f.ergebnis.has_value()) << f.name;
    if (f.ergebnis) {
      EXPECT_EQ(a["sprecher"]["liste"][f.kennung]["name"], *f.ergebnis);
      EXPECT_EQ(a["sprecher"]["liste"][f.kennung]["eigen"], true);
    } else {
      EXPECT_EQ(a, vorher);
    }
  }
}

TEST(SprecherFarbe, TakesOnlySixHexDigits) {
  struct Fall {
    Json farbe;
    const char* gespeichert;
  } faelle[] = {{Json("#ab12cd"), "#AB12CD"}, {Json("#abc"), nullptr},      {Json("ab12cd"), nullptr},
                {Json("#ab12cd0"), nullptr},  {Json("#gg12cd"), nullptr}, {Json(), nullptr}};
  for (const auto& f : faelle) {
    Json a = drei();
    const Json vorher = a;
    EXPECT_EQ(farbe_setzen(a, "S2", f.farbe), f.gespeichert != nullptr) << f.farbe;
    if (f.gespeichert) {
      EXPECT_EQ(a["sprecher"]["liste"]["S2"]["farbe"], f.gespeichert);
      EXPECT_EQ(a["sprecher"]["liste"]["S2"]["eigen"], false);
    } else {
      EXPECT_EQ(a, vorher);
    }
  }
}

TEST(SprecherZusammenlegen, JoinsStretchesUpTo50Ms) {
  struct Fall {
    double letzter_start;
    const char* segmente;
  } faelle[] = {{3.04, R"([[0, 4, "S1"]])"}, {3.1, R"([[0, 3, "S1"], [3.1, 4, "S1"]])"}};
  for (const auto& f : faelle) {
    Json a = J(R"({"saetze": [{"sprecher": "S2"}, {"sprecher": "S1"}, 7]})");
    a["sprecher"] = J(R"({"liste": {"S1": {"name": "Anna", "eigen": true}, "S2": {"name": "B"}}})");
    a["sprecher"]["segmente"] = Json::array({Json::array({0, 2, "S1"}), Json::array({2, 3, "S2"}),
                                             Json::array({f.letzter_start, 4, "S1"})});
    ASSERT_TRUE(zusammenlegen(a, "S1", "S2"));
    EXPECT_EQ(a["sprecher"]["segmente"], J(f.segmente)) << f.letzter_start;
    EXPECT_EQ(a["saetze"], J(R"([{"sprecher": "S1"}, {"sprecher": "S1"}, 7])"));
    EXPECT_EQ(a["sprecher"]["liste"], J(R"({"S1": {"name": "Anna", "eigen": true}})"));
    EXPECT_EQ(a["sprecher"]["naechste"], 3);
  }
}

TEST(SprecherZusammenlegen, RefusalsAndFailuresChangeNothing) {
  Json a = drei();
  const Json vorher = a;
  EXPECT_FALSE(zusammenlegen(a, "S1", "S1"));
  EXPECT_FALSE(zusammenlegen(a, "S1", "S7"));
  EXPECT_FALSE(zusammenlegen(a, "S7", "S1"));
  EXPECT_EQ(a, vorher);
  a["sprecher"]["naechste"] = "viele";
  const Json kaputt = a;
  EXPECT_THROW(zusammenlegen(a, "S1", "S2"), std::invalid_argument);
  EXPECT_EQ(a, kaputt);
}

TEST(SprecherSatzZuweisen, ChecksIndexAndId) {
  struct Fall {
    Json index;
    const char* kennung;
    bool ok;
  } faelle[] = {{Json(1), "S3", true},  {Json(-1), "S3", false},  {Json(true), "S3", false},
                {Json(3), "S3", false}, {Json(1.0), "S3", false}, {Json(1), "S7", false}};
  for (const auto& f : faelle) {
    Json a = drei();
    const Json vorher = a;
    EXPECT_EQ(satz_zuweisen(a, f.index, f.kennung), f.ok) << f.index;
    if (f.ok) {
      EXPECT_EQ(a["saetze"][1]["sprecher"], "S3");
      EXPECT_EQ(a["sprecher"]["segmente"], vorher["sprecher"]["segmente"]);
    } else {
      EXPECT_EQ(a, vorher);
    }
  }
}

TEST(SprecherUebersicht, OrdersByNumberAndPrefersSentenceTime) {
  Json a = J(R"({"saetze": [{"start_s": "1", "ende_s": 3.5, "sprecher": "S10"},
                            {"start_s": 5, "ende_s": 4, "sprecher": "S2"},
                            {"start_s": "x", "ende_s": 4, "sprecher": "S2"}],
                 "sprecher": {"segmente": [[0, 9, "S2"]],
                              "liste": {"S10": {"name": "Zehn"}, "S2": {"farbe": "#000000"}, "Q": {}}}})");
  EXPECT_EQ(uebersicht(a), J(R"([
      {"kennung": "S2", "name": "Sprecher 2", "farbe": "#000000", "anteil_s": 0.0, "saetze": 2},
      {"kennung": "S10", "name": "Zehn", "farbe": "#F7768E", "anteil_s": 2.5, "saetze": 1},
      {"kennung": "Q", "name": "Sprecher ?", "farbe": "#7AA2F7", "anteil_s": 0.0, "saetze": 0}])"));
  // Without speakers in the sentences the segments give the time.
  Json b = J(R"({"saetze": [{"start_s": 0, "ende_s": 1}],
                 "sprecher": {"segmente": [[0, 1.234, "S1"], [2, 2.5, "S1"], [3, 1, "S1"], ["a", 1, "S1"]],
                              "liste": {"S1": {}}}})");
  EXPECT_EQ(uebersicht(b)[0]["anteil_s"], 1.73);
  EXPECT_EQ(uebersicht(J(R"({"saetze": []})")), Json::array());
}

TEST(SprecherText, OneParagraphPerChangeOfSpeaker) {
  Json a = J(R"({"saetze": [{"text": " a ", "sprecher": "S1"}, {"text": "", "sprecher": "S2"},
                            {"text": "b", "sprecher": "S1"}, {"text": "c", "sprecher": "S2"},
                            {"text": "d"}, {"text": "e", "sprecher": null}, {"text": "f", "sprecher": "S5"},
                            {"text": "g", "sprecher": "Q"}, "kein Satz", {"text": null, "sprecher": "S1"}],
                 "sprecher": {"liste": {"S1": {"name": "Anna"}, "S2": {"name": ""}}}})");
  EXPECT_EQ(als_text(a), "Anna: a b\n\nSprecher 2: c\n\nd e\n\nSprecher 5: f\n\nSprecher ?: g\n");
  EXPECT_EQ(als_text(J(R"({"saetze": []})")), "");
  EXPECT_EQ(als_text(J(R"({"saetze": [{"text": "x"}]})")), "x\n");
}

// Sentence 0-2 s against segment sets; "-" for no speaker.
TEST(SprecherZuordnen, LargestOverlapThenNearestWithinOneSecond) {
  struct Fall {
    double start, ende;
    const char* segmente;
    const char* sprecher;
  } faelle[] = {
      {0, 2, R"([[0, 1.2, "S1"], [1.0, 2.5, "S2"]])", "S1"},
      {0, 2, R"([[0, 0.5, "S2"], [0.6, 1.4, "S1"], [1.5, 2.0, "S2"]])", "S2"},
      {0, 2, R"([[0, 1, "S2"], [1, 2, "S10"]])", "S10"},
      {5, 6, R"([[6.4, 8, "S3"]])", "S3"},
      {5, 6, R"([[6.6, 8, "S3"]])", "-"},
      {2, 4, R"([[0, 2, "S4"]])", "S4"},
      {5, 5, R"([[0, 10, "S1"]])", "-"},
      {5, 5, R"([[4.2, 10, "S1"]])", "S1"},
      {0, 2, R"([[0, 2, "S0"], [0, 2, "S100"], [0, 2, "X"], [1, 1, "S1"], ["a", 2, "S1"], [0, 2]])", "-"},
      {0, 2, R"([[0, 1, "S2"], [1.5, 2, "S2"], [0, 1.4, "S3"]])", "S2"},
  };
  for (const auto& f : faelle) {
    const Json saetze = Json::array({{{"start_s", f.start}, {"ende_s", f.ende}, {"sprecher", "S9"}, {"text", "t"}}});
    const Json aus = zuordnen(saetze, J(f.segmente));
    ASSERT_EQ(aus.size(), 1U);
    if (std::string(f.sprecher) == "-") {
      EXPECT_FALSE(aus[0].contains("sprecher")) << f.segmente;
    } else {
      EXPECT_EQ(aus[0]["sprecher"], f.sprecher) << f.segmente;
    }
    EXPECT_EQ(aus[0]["text"], "t");
    EXPECT_EQ(saetze[0]["sprecher"], "S9");
  }
}

TEST(SprecherZuordnen, WithoutOverwriteASetSpeakerStays) {
  const Json saetze = J(R"([{"start_s": 0, "ende_s": 2, "sprecher": "S4"}, {"start_s": 0, "ende_s": 2, "sprecher": ""},
                            {"start_s": 0, "ende_s": "x", "sprecher": "S4"}, 5, {"start_s": 9, "ende_s": 9.5}])");
  const Json aus = zuordnen(saetze, J(R"([[0, 2, "S1"]])"), false);
  EXPECT_EQ(aus, J(R"([{"start_s": 0, "ende_s": 2, "sprecher": "S4"}, {"start_s": 0, "ende_s": 2, "sprecher": "S1"},
                       {"start_s": 0, "ende_s": "x", "sprecher": "S4"}, 5, {"start_s": 9, "ende_s": 9.5}])"));
  EXPECT_EQ(zuordnen(saetze, Json(), false), saetze);
  EXPECT_EQ(zuordnen(Json(), J("[]")), Json::array());
}

TEST(SprecherAnwenden, OverwritesEveryAssignmentFromTheNewBlock) {
  const Json a = J(R"({"titel": "t", "saetze": [{"start_s": 0, "ende_s": 1, "sprecher": "S2"},
                                                {"start_s": 9, "ende_s": 10, "sprecher": "S2"}]})");
  const Json block = J(R"({"segmente": [[0, 1, "S1"]], "liste": {"S1": {}}})");
  const Json neu = anwenden(a, block);
  EXPECT_EQ(neu, J(R"({"titel": "t", "saetze": [{"start_s": 0, "ende_s": 1, "sprecher": "S1"},
                                                {"start_s": 9, "ende_s": 10}], "sprecher": {"segmente": [[0, 1, "S1"]], "liste": {"S1": {}}}})"));
  EXPECT_EQ(a["saetze"][0]["sprecher"], "S2");
  EXPECT_EQ(anwenden(Json(3), block), Json({{"sprecher", block}}));
}

// The old S1, named by the user, speaks 0-60 s; the recomputation calls
// the same voice S2 (0-58 s) and a new one S1 (58-120 s).
Json alt_block() {
  return J(R"({"segmente": [[0, 60, "S1"]],
               "liste": {"S1": {"name": "Vizo", "farbe": "#7aa2f7", "eigen": true}}})");
}
Json neu_block() {
  return neuer_block(J(R"([[0, 58, "S2"], [58, 120, "S1"]])"), "lokal", "", std::nullopt);
}

TEST(SprecherUebernehmen, NamesFollowTheVoiceNotTheId) {
  Json neu = neu_block();
  EXPECT_EQ(namen_uebernehmen(alt_block(), neu), 1);
  EXPECT_EQ(neu["liste"]["S2"], J(R"({"name": "Vizo", "farbe": "#7AA2F7", "eigen": true})"));
  // The colours swap: the new S1 leaves the carried colour for the next free one.
  EXPECT_EQ(neu["liste"]["S1"], J(R"({"name": "Sprecher 1", "farbe": "#F7768E", "eigen": false})"));
  EXPECT_EQ(neu["segmente"], neu_block()["segmente"]);
}

TEST(SprecherUebernehmen, NothingToMatchLeavesTheNewBlockAlone) {
  const Json faelle[] = {Json(), J(R"({"liste": {}, "segmente": [[0, 60, "S1"]]})"),
                         J(R"({"liste": {"S1": {}}, "segmente": [[1.0, 1.05, "S1"], [-1, 60, "S1"]]})")};
  for (const Json& alter : faelle) {
    Json neu = neu_block();
    const Json vorher = neu;
    EXPECT_EQ(namen_uebernehmen(alter, neu), 0) << alter;
    EXPECT_EQ(neu, vorher);
  }
}

// A new voice of 10 rows matches only when more than half of it lies in
// the old one.
TEST(SprecherUebernehmen, StrictlyMoreThanHalfOfTheNewVoice) {
  for (const auto& [ende, passt] : {std::pair{0.5, false}, std::pair{0.6, true}}) {
    Json alter = J(R"({"liste": {"S1": {"name": "Ada", "farbe": "kein", "eigen": false}}})");
    alter["segmente"] = Json::array({Json::array({0.0, ende, "S1"})});
    Json neu = neuer_block(J(R"([[0, 1, "S3"]])"), "lokal", "", std::nullopt);
    EXPECT_EQ(namen_uebernehmen(alter, neu), passt ? 1 : 0) << ende;
    // No own name and no valid colour: a match carries neither, yet counts.
    EXPECT_EQ(neu["liste"]["S3"], J(R"({"name": "Sprecher 3", "farbe": "#9ECE6A", "eigen": false})"));
  }
}

TEST(SprecherUebernehmen, EachVoiceMatchesOnceAndColoursAreSpread) {
  Json alter = J(R"({"segmente": [[0, 10, "S1"]], "liste": {"S1": {"name": "Ada", "farbe": "#123456", "eigen": true}}})");
  // S1 and S2 both lie within the old voice; S2 shares more and wins.
  Json neu = J(R"({"segmente": [[0, 3, "S1"], [3, 10, "S2"], [20, 30, "S3"], [40, 50, "S4"]],
                   "liste": {"S4": {"name": "v", "farbe": "#F7768E"}, "S3": {"name": "d", "farbe": "#f7768e"},
                             "S2": {"name": "z", "farbe": "#7AA2F7"}, "S1": {"name": "e", "farbe": "#123456"},
                             "S5": 1}})");
  EXPECT_EQ(namen_uebernehmen(alter, neu), 1);
  EXPECT_EQ(neu["liste"]["S2"], J(R"({"name": "Ada", "farbe": "#123456", "eigen": true})"));
  EXPECT_EQ(neu["liste"]["S1"]["farbe"], "#7AA2F7");
  EXPECT_EQ(neu["liste"]["S3"]["farbe"], "#f7768e");
  EXPECT_EQ(neu["liste"]["S4"]["farbe"], "#9ECE6A");
  EXPECT_EQ(neu["liste"]["S5"], 1);
  for (const auto& [_, e] : neu["liste"].items()) {
    if (e.is_object()) {
      EXPECT_FALSE(e.contains("_uebernommen"));
    }
  }
}

TEST(SprecherUebernehmen, EqualSharesGoToTheLaterNewId) {
  Json alter = J(R"({"segmente": [[0, 10, "S1"]], "liste": {"S1": {"name": "Ada", "eigen": true}}})");
  Json neu = J(R"({"segmente": [[0, 5, "S1"], [5, 10, "S2"]], "liste": {"S1": {"name": "e"}, "S2": {"name": "z"}}})");
  EXPECT_EQ(namen_uebernehmen(alter, neu), 1);
  EXPECT_EQ(neu["liste"]["S2"]["name"], "Ada");
  EXPECT_EQ(neu["liste"]["S1"]["name"], "e");
}

}  // namespace
}  // namespace quorvel::sprecher::bearbeiten
