#include "sessions/sitzung_ki/lesen.h"

#include <gtest/gtest.h>

#include "sessions/sitzung_ki/fehler.h"

namespace quorvel::sitzung_ki {
namespace {

std::string grund_von(const std::string& antwort, const std::function<int(const Json&)>& pruefer) {
  try {
    _lies<int>(antwort, pruefer);
  } catch (const Unbrauchbar& u) {
    return u.grund;
  }
  return "ok";
}

// Accepts an object with "ok": true and tells apart what it refuses.
int pruefe_ok(const Json& w) {
  const auto f = _felder(w);
  if (!f.contains("ok")) throw Unbrauchbar("missing_ok");
  return f.at("ok").get<bool>() ? 1 : throw Unbrauchbar("not_ok");
}

TEST(SitzungKiLesen, Gruende) {
  const std::pair<std::string, const char*> faelle[] = {
      {"", "empty_answer"},
      {" \n\t ", "empty_answer"},
      {"\xEF\xBB\xBF", "no_json"},
      {"just prose, no brackets.", "no_json"},
      {"{broken", "no_json"},
      {"[1, 2]", "not_an_object"},
      {"{\"x\": 1}", "missing_ok"},
      {"{\"ok\": \"ja\"}", "malformed"},  // wrong type inside the checker
      {"{\"ok\": false} then {\"x\": 1}", "missing_ok"},
      {"{\"ok\": true}", "ok"},
  };
  for (const auto& [antwort, grund] : faelle) EXPECT_EQ(grund_von(antwort, pruefe_ok), grund) << antwort;
}

TEST(SitzungKiLesen, KandidatenInDerReihenfolgeZaeuneGanzerTextRepariert) {
  const std::string antwort =
      "<think>{\"a\": 0}</think> before ```json\n{\"a\": 1}\n``` and {\"a\": 2, \"l\": [3, 4],} end";
  std::vector<std::string> gesehen;
  for (const auto& k : _kandidaten(antwort)) gesehen.push_back(k.dump());
  const std::vector<std::string> erwartet = {
      "{\"a\":1}",  // the fence
      "{\"a\":1}",  // whole text: the fenced value again; the think block is gone
      "[3,4]",      // inside the broken object, after the outer failed
      "{\"a\":1}", "{\"a\":1}", "{\"a\":2,\"l\":[3,4]}"};  // the repaired version, fence first
  EXPECT_EQ(gesehen, erwartet);
}

TEST(SitzungKiLesen, UnfertigerDenkblockBleibtUndLetzterGrundZaehlt) {
  EXPECT_EQ(_kandidaten("<think>{\"a\": 1}").size(), 1u);
  int gerufen = 0;
  EXPECT_EQ(grund_von("```json\n{\"ok\": false}\n```", [&](const Json& w) { ++gerufen; return pruefe_ok(w); }),
            "not_ok");
  EXPECT_EQ(gerufen, 2);
  // The second object is accepted after the first was refused.
  EXPECT_EQ(grund_von("{\"x\": 1} {\"ok\": true}", pruefe_ok), "ok");
}

TEST(SitzungKiLesen, NichtEndlicheZahlenUndDoppelteSchluessel) {
  const auto k = _kandidaten("{\"a\": NaN, \"a\": 2, \"b\": Infinity}");
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0]["a"], 2);
  EXPECT_TRUE(std::isinf(k[0]["b"].get<double>()));
}

TEST(SitzungKiLesen, FelderHoleListe) {
  const auto f = _felder(Json{{"Title", 1}, {" title ", 2}, {"TASKS", "x"}, {"aufgaben", Json::array()}});
  EXPECT_EQ(f.at("title"), 2);
  EXPECT_EQ(*_hole(f, {"tasks", "aufgaben"}), "x");
  EXPECT_EQ(_hole(f, {"nichts"}), nullptr);
  try {
    _liste(f, {"tasks", "aufgaben", "actions"});
    ADD_FAILURE();
  } catch (const Unbrauchbar& u) {
    EXPECT_EQ(u.grund, "missing_tasks");
  }
  EXPECT_TRUE(_liste(_felder(Json{{"aufgaben", Json::array()}}), {"tasks", "aufgaben"}).empty());
  EXPECT_EQ(_wurzel(Json::array({1}), "tasks").at("tasks"), Json::array({1}));
  EXPECT_THROW(_wurzel("x", "tasks"), Unbrauchbar);
}

TEST(SitzungKiLesen, ZeitLesen) {
  const std::pair<Json, std::optional<double>> stunde[] = {
      {"[00:12:30]", 750.0}, {"12:30.5", 750.5},
      {"12:60", std::nullopt}, {"1:02:60", std::nullopt}, {"754s", 754.0}, {" 754 SECS ", 754.0},
      {"754,5", 754.5}, {"-5", std::nullopt}, {"1e3", std::nullopt}, {"12 min", std::nullopt},
      {true, std::nullopt}, {nullptr, std::nullopt}, {1e3, 1000.0}, {12.34, 12.3},
      {std::nan(""), std::nullopt}, {std::numeric_limits<double>::infinity(), std::nullopt},
      {3960, 3600.0}, {3960.1, std::nullopt}, {"\u0661\u0662:\u0663\u0660", 750.0}};
  for (const auto& [wert, erwartet] : stunde) EXPECT_EQ(zeit_lesen(wert, 3600), erwartet) << wert.dump();
  EXPECT_EQ(zeit_lesen("(1:02:03)", 10000), 3723.0);
  EXPECT_EQ(zeit_lesen("75:30", 10000), 4530.0);
  EXPECT_EQ(zeit_lesen(720, 600), 600.0);
  EXPECT_EQ(zeit_lesen(721, 600), std::nullopt);
  EXPECT_EQ(zeit_lesen(120, 0), 0.0);
  EXPECT_EQ(zeit_lesen(121, 0), std::nullopt);
  EXPECT_EQ(zeit_lesen(_kandidaten("[" + std::string(400, '9') + "]")[0][0], 3600), std::nullopt);
}

TEST(SitzungKiLesen, PunkteArtSchluessel) {
  const auto roh = Json::array({"", Json{{"text", " "}}, "drei", Json{{"Point", "vier"}, {"time", "00:01"}}, 5,
                                "fuenf", "sechs", "sieben"});
  const auto p = _punkte(roh, 60, 4);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], (Punkt{"drei", std::nullopt}));
  EXPECT_EQ(p[1], (Punkt{"vier", 1.0}));
  EXPECT_EQ(p[3].text, "sechs");
  EXPECT_TRUE(_punkte(Json::array({1, 2}), 60, 5).empty());

  EXPECT_EQ(_art_aus(" Lecture "), "vorlesung");
  EXPECT_EQ(_art_aus("workshop"), std::nullopt);
  EXPECT_EQ(_art_aus(3), std::nullopt);

  const auto k = _schluessel("Die Straße, bitte!");
  EXPECT_EQ(k, "die strasse bitte");
  EXPECT_EQ(_schluessel("DIE__STRASSE   bitte"), k);
  EXPECT_EQ(_schluessel("?!… --"), "");
}

}  // namespace
}  // namespace quorvel::sitzung_ki
