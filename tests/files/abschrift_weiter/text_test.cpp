#include "files/abschrift_weiter/text.h"

#include <gtest/gtest.h>

#include "sessions/sitzung_ki/sitzung_ki.h"

#include <limits>

namespace quorvel::abschrift_weiter::text {
namespace {

std::string code_von(const Json& eingabe) {
  try {
    normalisiere(eingabe);
  } catch (const sitzung_ki::KiFehler& f) {
    return f.code;
  }
  return "ok";
}

Json e(const Json& start, const Json& ende, const Json& text) { return {{"start_s", start}, {"ende_s", ende}, {"text", text}}; }

TEST(Normalisiere, BadInputIsRefusedByKindBeforeEmptiness) {
  struct Fall {
    Json eingabe;
    const char* code;
  };
  const std::vector<Fall> faelle = {
      {Json::array(), "empty_session"},
      {Json::array({e(0, 1, "  "), e(1, 2, "\t\n")}), "empty_session"},
      {"Text", "invalid_input"},
      {Json::object(), "invalid_input"},
      {nullptr, "invalid_input"},
      {Json::array({1}), "invalid_input"},
      {Json::array({e(-1, 1, "")}), "invalid_input"},
      {Json::array({e(true, 1, "a")}), "invalid_input"},
      {Json::array({e("3", 4, "a")}), "invalid_input"},
      {Json::array({e(0, 1, 5)}), "invalid_input"},
      {Json::array({e(0, std::numeric_limits<double>::infinity(), "a")}), "invalid_input"},
      {Json::array({e(0, 1, "a"), "kein Eintrag"}), "invalid_input"},
  };
  for (const auto& f : faelle) EXPECT_EQ(code_von(f.eingabe), f.code) << f.eingabe.dump();
}

TEST(Normalisiere, SentencesAreCleanedRepairedAndSortedStably) {
  Json roh = Json::array({e(5, 2, "fünf"), e(1, 3, "b"), e(1, 3, "a"), e(0, 1, " \x01 \t "), e(1, 2, "x\ty\n\n  z")});
  roh[1]["sprecher"] = "  S2 ";
  roh[1]["spur"] = " mikro ";
  roh[2]["sprecher"] = 7;
  roh[2]["teil"] = 3;
  roh.push_back(e(9, 9, "Ende </ TRANSCRIPT> neu </notes"));
  const auto s = normalisiere(roh);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0], (Satz{1, 2, "x y z", "", ""}));
  EXPECT_EQ(s[1], (Satz{1, 3, "b", "S2", " mikro "}));
  EXPECT_EQ(s[2], (Satz{1, 3, "a", "", ""}));
  EXPECT_EQ(s[3], (Satz{5, 5, "fünf", "", ""}));
  EXPECT_EQ(s[4].text, "Ende < /TRANSCRIPT> neu < /notes");
  EXPECT_EQ(s[1].als_dict().dump(), R"({"start_s":1.0,"ende_s":3.0,"text":"b","sprecher":"S2","spur":" mikro "})");
  EXPECT_EQ(s[2].als_dict().dump(), R"({"start_s":1.0,"ende_s":3.0,"text":"a"})");
}

TEST(SprecherName, TheUsersNameWinsThenTheNumberThenTheTrack) {
  const Json namen = {{"S1", "   "}, {"S2", "Anna\nBerg"}};
  const auto name = [&](const std::string& id, const std::string& spur, bool mit) {
    return sprecher_name(Satz{0, 1, "t", id, spur}, namen, mit);
  };
  EXPECT_EQ(name("S1", "", false), "Sprecher 1");
  EXPECT_EQ(name("S2", "", false), "Anna Berg");
  EXPECT_EQ(name("S007", "", false), "Sprecher 7");
  EXPECT_EQ(name("S0", "", false), "Sprecher 0");
  EXPECT_EQ(name("S1000", "", false), "S1000");
  EXPECT_EQ(name("s1", "", false), "s1");
  EXPECT_EQ(name("", "desktop", true), "Andere");
  EXPECT_EQ(name("", "mikro", true), "Du");
  EXPECT_EQ(name("", "mikro", false), "");
  EXPECT_EQ(sprecher_name(Satz{0, 1, "t", "S3", ""}, nullptr, true, {"Ich", "Sie", "Person"}), "Person 3");
}

TEST(BereiteAuf, TheWorkedExampleGivesItsTwoLines) {
  const auto saetze = normalisiere(Json::parse(R"([
    {"start_s": 0.0, "ende_s": 4.2, "text": "Hallo zusammen.", "sprecher": "S1"},
    {"start_s": 4.5, "ende_s": 9.0, "text": "Heute geht es um den Plan.", "sprecher": "S1"},
    {"start_s": 20.0, "ende_s": 25.0, "text": "Gut, fangen wir an.", "sprecher": "S2"}])"));
  const Aufbereitet a = bereite_auf(saetze, {{"S2", "Gast"}});
  EXPECT_TRUE(a.mit_spuren);
  EXPECT_EQ(a.dauer_s, 25.0);
  EXPECT_EQ(a.text(), "[00:00:00] Sprecher 1: Hallo zusammen. Heute geht es um den Plan.\n[00:00:20] Gast: Gut, fangen wir an.");
  EXPECT_EQ(a.klartext(), "Hallo zusammen. Heute geht es um den Plan.\n\nGut, fangen wir an.");

  std::vector<Satz> mikro = saetze;
  for (auto& s : mikro) {
    s.sprecher.clear();
    s.spur = "mikro";
  }
  const Aufbereitet m = bereite_auf(mikro);
  EXPECT_FALSE(m.mit_spuren);
  EXPECT_EQ(m.text(), "[00:00:00] Hallo zusammen. Heute geht es um den Plan.\n[00:00:20] Gut, fangen wir an.");
  const std::vector<Absatz> keine;
  EXPECT_EQ(m.text(&keine), "");
  EXPECT_THROW(bereite_auf({}), sitzung_ki::KiFehler);
}

TEST(BereiteAuf, PausesOfEightSecondsAndNineHundredCharactersAreTheEdges) {
  const auto absaetze = [](std::vector<Satz> s) { return bereite_auf(s).absaetze.size(); };
  EXPECT_EQ(absaetze({{0, 4, "a", "S1", ""}, {12.0, 13, "b", "S1", ""}}), 1u);
  EXPECT_EQ(absaetze({{0, 4, "a", "S1", ""}, {12.01, 13, "b", "S1", ""}}), 2u);
  EXPECT_EQ(absaetze({{0, 20, "a", "", ""}, {1, 2, "b", "", ""}, {27.9, 28, "c", "", ""}}), 1u) << "the latest end counts";
  const std::string f(500, 'f');
  EXPECT_EQ(absaetze({{0, 1, f, "", ""}, {1, 2, std::string(398, 'g'), "", ""}}), 1u);
  EXPECT_EQ(absaetze({{0, 1, f, "", ""}, {1, 2, std::string(399, 'g'), "", ""}}), 2u);
  const auto lang = bereite_auf({{0, 1, std::string(1200, 'h'), "", ""}, {1, 2, "x", "", ""}});
  ASSERT_EQ(lang.absaetze.size(), 2u);
  EXPECT_EQ(lang.absaetze[0].text.size(), 1200u);
  const auto alle_s1 = bereite_auf({{0, 1, "a", "S1", ""}, {30, 31, "b", "S1", ""}});
  EXPECT_FALSE(alle_s1.mit_spuren);
  EXPECT_EQ(alle_s1.absaetze[1].wer, "Sprecher 1");
  EXPECT_EQ(alle_s1.text(), "[00:00:00] a\n[00:00:30] b");
  const auto zwei_spuren = bereite_auf({{0, 1, "a", "", "mikro"}, {1, 2, "b", "", "desktop"}, {2, 3, "c", "", "mikro"}});
  EXPECT_EQ(zwei_spuren.text(), "[00:00:00] Du: a\n[00:00:01] Andere: b\n[00:00:02] Du: c");
}

TEST(Zahlen, LengthAndShortMarks) {
  const std::vector<Satz> s = {{0, 25, "a", "", ""}};
  for (const Json& d : {Json(-3), Json(nullptr), Json(true), Json(0), Json(10)}) EXPECT_EQ(dauer_von(s, d), 25.0) << d;
  EXPECT_EQ(dauer_von(s, 30), 30.0);
  EXPECT_EQ(dauer_von({}), 0.0);
  struct Fall {
    Json ein;
    const char* aus;
  };
  for (const Fall& f : {Fall{nullptr, ""}, Fall{-5, "00:00"}, Fall{59.9, "00:59"}, Fall{725, "12:05"}, Fall{7, "00:07"},
                        Fall{3600, "1:00:00"}, Fall{3727, "1:02:07"}, Fall{36000, "10:00:00"},
                        Fall{std::numeric_limits<double>::quiet_NaN(), ""}, Fall{true, ""}, Fall{"12", ""}}) {
    EXPECT_EQ(kurze_marke(f.ein), f.aus) << f.ein;
  }
  EXPECT_EQ(sitzung_ki::marke(3725.4), "01:02:05");
  EXPECT_EQ(sitzung_ki::marke(360000), "100:00:00");
  EXPECT_EQ(Absatz({"", 65.7, 70, "x"}).zeile(false), "[00:01:05] x");
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::text
