#include "files/abschrift_weiter/daza/daza.h"

#include <gtest/gtest.h>

#include "sessions/sitzung_ki/sitzung_ki.h"

namespace quorvel::abschrift_weiter::daza {
namespace {

Json saetze(std::vector<std::string> texte) {
  Json a = Json::array();
  double t = 0;
  for (const auto& x : texte) {
    a.push_back({{"start_s", t}, {"ende_s", t + 1}, {"text", x}});
    t += 1;
  }
  return a;
}

std::string code_von_fehler(const std::function<void()>& f) {
  try {
    f();
    return "ok";
  } catch (const sitzung_ki::KiFehler& e) {
    return e.code;
  }
}

TEST(Saeubern, QuickLevelKeepsTimesAndCountsChanges) {
  Json ein = saetze({"Wir treffen uns morgen.", "Ähm, ich ich komme.", "Äh."});
  ein[1]["sprecher"] = "S2";
  ein[1]["spur"] = "mikro";
  const Sauber s = saeubere(ein);
  ASSERT_EQ(s.saetze.size(), 2u);
  EXPECT_EQ(s.saetze[0].text, "Wir treffen uns morgen.");
  EXPECT_FALSE(s.saetze[0].geaendert);
  EXPECT_EQ(s.saetze[1].text, "Ich komme.");
  EXPECT_TRUE(s.saetze[1].geaendert);
  EXPECT_EQ(s.entfernt, 2);
  EXPECT_EQ(s.verworfen, 0);
  EXPECT_EQ(s.als_dict(), Json::parse(R"({"stufe": "schnell", "entfernt": 2, "verworfen": 0, "saetze": [
      {"start_s": 0.0, "ende_s": 1.0, "text": "Wir treffen uns morgen.", "geaendert": false},
      {"start_s": 1.0, "ende_s": 2.0, "text": "Ich komme.", "geaendert": true, "sprecher": "S2", "spur": "mikro"}]})"));
  // A line break the normalising already joined is no change.
  EXPECT_FALSE(saeubere(saetze({"Zwei  Zeilen\nhier"})).saetze[0].geaendert);
}

TEST(Saeubern, ChecksInTheirOrder) {
  int gefragt = 0;
  const Zeilenweise zaehlt = [&](const ZeilenAuftrag&) {
    ++gefragt;
    return std::map<std::size_t, std::string>{};
  };
  struct Fall {
    Json ein;
    SauberOptionen o;
    std::string code;
  };
  for (const Fall& f : std::vector<Fall>{
           {saetze({}), {.stufe = "Gruendlich", .sprache = "de", .mit_ki = true, .zeilenweise = zaehlt}, "invalid_input"},
           {saetze({"a"}), {.stufe = "", .sprache = "de", .mit_ki = false, .zeilenweise = {}}, "invalid_input"},
           {saetze({}), {.stufe = "gruendlich", .sprache = "de", .mit_ki = false, .zeilenweise = {}}, "empty_session"},
           {saetze({"Hallo"}), {.stufe = "gruendlich", .sprache = "de", .mit_ki = false, .zeilenweise = {}}, "keine_ki"},
           {saetze({"Äh.", "hm"}), {.stufe = "gruendlich", .sprache = "de", .mit_ki = true, .zeilenweise = zaehlt},
            "empty_session"},
       }) {
    EXPECT_EQ(code_von_fehler([&] { saeubere(f.ein, f.o); }), f.code) << f.ein;
  }
  EXPECT_EQ(gefragt, 0);
}

TEST(Saeubern, TheAiMayOnlyRemove) {
  std::vector<Json> gesendet;
  std::string aufgabe;
  const Zeilenweise ki = [&](const ZeilenAuftrag& z_a) {
    gesendet = z_a.zeilen;
    aufgabe = z_a.aufgabe;
    EXPECT_EQ(z_a.wozu, "saeubern");
    EXPECT_TRUE(z_a.leer_erlaubt);
    return std::map<std::size_t, std::string>{
        {0, "Ich gehe heute nach Hause."}, {1, "Das bleibt so."}, {2, ""}, {3, "Wir laufen heim."}};
  };
  const Sauber s = saeubere(saetze({"Ich, also ich gehe heute nach Hause.", "Das bleibt so.", "Äh.", "Hier ist noch was.",
                                    "Wir gehen heim."}),
                            {.stufe = "gruendlich", .sprache = "de", .mit_ki = true, .zeilenweise = ki});
  // The empty line was not sent; positions count the sent lines.
  ASSERT_EQ(gesendet.size(), 4u);
  EXPECT_EQ(gesendet[2]["text"], "Hier ist noch was.");
  EXPECT_EQ(aufgabe, SAUBER_AUFGABE);
  ASSERT_EQ(s.saetze.size(), 4u);
  EXPECT_EQ(s.saetze[0].text, "Ich gehe heute nach Hause.");
  EXPECT_EQ(s.saetze[1].text, "Das bleibt so.");
  EXPECT_EQ(s.saetze[2].text, "Hier ist noch was.");
  EXPECT_EQ(s.saetze[3].text, "Wir gehen heim.");
  EXPECT_EQ(s.verworfen, 2);
  EXPECT_EQ(s.entfernt, 2);
  EXPECT_EQ(code_von_fehler([&] {
              saeubere(saetze({"Hallo"}), {.stufe = "gruendlich", .sprache = "de", .mit_ki = true,
                                           .zeilenweise = [](const ZeilenAuftrag&)
                                               -> std::map<std::size_t, std::string> {
                                             throw sitzung_ki::KiFehler("network");
                                           }});
            }),
            "network");
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::daza
