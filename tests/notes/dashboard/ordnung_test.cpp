#include "notes/dashboard/kacheln.h"
#include "notes/dashboard/ordnung.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quorvel::notiz_dashboard {
namespace {

using Json = nlohmann::ordered_json;

Json notiz(const std::string& id, long long prio, const std::string& erstellt = {}, bool erledigt = false,
           const std::string& titel = {}, const std::string& text = {}) {
  Json d = {{"id", id}, {"prio", prio}, {"erledigt", erledigt}};
  if (!erstellt.empty()) d["erstellt"] = erstellt;
  if (!titel.empty()) d["titel"] = titel;
  if (!text.empty()) d["text"] = text;
  return d;
}

std::vector<std::string> ids(const Json& liste) {
  std::vector<std::string> out;
  for (const auto& d : liste) out.push_back(d.value("id", std::string()));
  return out;
}

TEST(DashboardOrdnung, DisplayedPriorityBothWays) {
  struct Fall {
    long long intern;
    bool drei;
    long long anzeige;
  };
  for (const Fall& f : {Fall{1, false, 1}, Fall{1, true, 3}, Fall{0, false, 1}, Fall{0, true, 3}, Fall{7, false, 3},
                        Fall{7, true, 1}, Fall{2, true, 2}}) {
    EXPECT_EQ(anzeige_prio(f.intern, f.drei), f.anzeige) << f.intern << " " << f.drei;
  }
  EXPECT_EQ(intern_prio(3, true), 1);
  EXPECT_EQ(intern_prio(2, true), 2);
  EXPECT_EQ(intern_prio(2, false), 2);
  EXPECT_EQ(intern_prio("3", false), 3);
  for (const Json& nichts : {Json(0), Json(4), Json("x"), Json(), Json::array()}) {
    EXPECT_EQ(intern_prio(nichts, false), std::nullopt) << nichts.dump();
  }
}

TEST(DashboardOrdnung, LevelThenNewestThenId) {
  const Json liste = Json::array({notiz("zwei", 2, "2026-11-12T23:00:00+01:00"), notiz("ohne-zeit", 1),
                                  notiz("morgens", 1, "2026-11-12T09:00:00+01:00"),
                                  notiz("abends", 1, "2026-11-12T21:30:00+01:00"),
                                  notiz("b", 3, "2026-01-01T00:00:00+01:00"), notiz("a", 3, "2026-01-01T00:00:00+01:00")});
  EXPECT_EQ(ids(sichtbare(liste)), (std::vector<std::string>{"abends", "morgens", "ohne-zeit", "zwei", "a", "b"}));
  EXPECT_EQ(liste[0]["id"], "zwei") << "the input list stays as it was";
}

TEST(DashboardOrdnung, EqualKeysKeepTheirOrder) {
  Json a = notiz("x", 2, "t");
  Json b = notiz("x", 2, "t");
  a["titel"] = "erste";
  b["titel"] = "zweite";
  const Json sicht = sichtbare(Json::array({a, b}));
  EXPECT_EQ(sicht[0]["titel"], "erste");
  EXPECT_EQ(sicht[1]["titel"], "zweite");
}

TEST(DashboardOrdnung, SearchMatchesEveryWordInTitleOrText) {
  const Json liste = Json::array({notiz("beide", 2, "", false, "Einkauf Liste", "Milch holen"),
                                  notiz("nur-titel", 2, "", false, "Einkauf", ""),
                                  notiz("gross", 2, "", false, "", "STRASSE gesperrt"),
                                  notiz("fertig", 2, "", true, "Einkauf Milch", "")});
  struct Fall {
    const char* suche;
    bool erledigte;
    std::vector<std::string> erwartet;
  };
  for (const Fall& f : {Fall{"einkauf milch", false, {"beide"}}, Fall{"KAUF", false, {"beide", "nur-titel"}},
                        Fall{"stra\xC3\x9F" "e", false, {}}, Fall{"strasse", false, {"gross"}},
                        Fall{" \t\xC2\xA0", false, {"beide", "gross", "nur-titel"}},
                        Fall{"milch\xC2\xA0" "einkauf", true, {"beide", "fertig"}}, Fall{"brot", true, {}}}) {
    EXPECT_EQ(ids(sichtbare(liste, f.suche, f.erledigte)), f.erwartet) << f.suche;
  }
}

TEST(DashboardOrdnung, DoneNotesOnlyWhenShownAndAlwaysLast) {
  const Json liste = Json::array({notiz("fertig-1", 1, "", true), notiz("offen-3", 3)});
  EXPECT_EQ(ids(sichtbare(liste)), (std::vector<std::string>{"offen-3"}));
  EXPECT_EQ(ids(sichtbare(liste, "", true)), (std::vector<std::string>{"offen-3", "fertig-1"}));
  EXPECT_EQ(zaehlen(liste), (std::pair<long long, long long>{1, 1}));
}

TEST(DashboardOrdnung, HeadingsPerGroup) {
  const Json sicht = sichtbare(Json::array({notiz("a", 1), notiz("b", 1), notiz("c", 2), notiz("d", 3, "", true)}), "", true);
  EXPECT_EQ(koepfe(sicht, false), (std::vector<Kopf>{{"1", 1}, {"", 1}, {"2", 2}, {"erledigt", 3}}));
  EXPECT_EQ(koepfe(sicht, true), (std::vector<Kopf>{{"3", 1}, {"", 1}, {"2", 2}, {"erledigt", 3}}));
}

TEST(DashboardOrdnung, EmptyListAndTruthyValues) {
  EXPECT_TRUE(sichtbare(Json::array()).empty());
  EXPECT_TRUE(koepfe(Json::array(), false).empty());
  EXPECT_EQ(zaehlen(Json::array()), (std::pair<long long, long long>{0, 0}));
  Json d = notiz("x", 2);
  d["erledigt"] = "ja";
  EXPECT_EQ(zaehlen(Json::array({d, notiz("y", 2), notiz("z", 2)})), (std::pair<long long, long long>{2, 1}));
  Json ohne = Json::object();
  EXPECT_EQ(sichtbare(Json::array({ohne})).size(), 1u) << "a record without any key counts as open level 2";
}

TEST(DashboardOrdnung, LevelThatIsNoIntegerIsAnError) {
  Json d = notiz("x", 2);
  d["prio"] = "hoch";
  EXPECT_THROW(sichtbare(Json::array({d, notiz("y", 1)})), std::invalid_argument);
}

TEST(DashboardKacheln, TileFieldsInOrder) {
  Json leerer_titel = notiz("a.md", 2, "", false, "  \t");
  Json ohne_titel = notiz("b.md", 0);
  Json normal = notiz("c.md", 3, "", false, " Titel ");
  normal["lesbar"] = false;
  const Json k = kacheln(Json::array({leerer_titel, ohne_titel, normal}), Json::object());
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0].dump(), R"({"id":"b.md","titel":"b.md","prio":1,"farbe":0,"kopf":"1","koepfe":1,"erledigt":false,"lesbar":true})");
  EXPECT_EQ(k[1]["titel"], "a.md");
  EXPECT_EQ(k[1]["farbe"], 1);
  EXPECT_EQ(k[2]["titel"], "Titel");
  EXPECT_EQ(k[2]["lesbar"], false);
}

TEST(DashboardKacheln, ColourFollowsTheStoredLevel) {
  struct Fall {
    Json farben;
    long long prio;
    bool drei;
    long long anzeige, farbe;
  };
  for (const Fall& f : {Fall{Json(), 2, false, 2, 1}, Fall{Json::array(), 2, false, 2, 1},
                        Fall{Json::array({4, 6}), 3, false, 3, 0}, Fall{Json::array({5, 2, 7}), 1, false, 1, 5},
                        Fall{Json::array({5, 2, 7}), 1, true, 3, 5}, Fall{Json::array({5, 2, 7}), 0, true, 3, 5}}) {
    Json e = {{"prio_drei_hoechste", f.drei}};
    if (!f.farben.is_null()) e["prio_farben"] = f.farben;
    const Json k = kacheln(Json::array({notiz("x", f.prio)}), e);
    EXPECT_EQ(k[0]["prio"], f.anzeige) << f.farben.dump() << " " << f.prio;
    EXPECT_EQ(k[0]["farbe"], f.farbe) << f.farben.dump() << " " << f.prio;
  }
  EXPECT_THROW(kacheln(Json::array({notiz("x", 1)}), {{"prio_farben", Json::array({"rot"})}}), std::invalid_argument);
}

TEST(DashboardKacheln, HeadingsOnTiles) {
  const Json k = kacheln(Json::array({notiz("a", 1), notiz("b", 1), notiz("c", 2), notiz("d", 1, "", true)}),
                         Json::object(), "", true);
  std::vector<std::string> kopf;
  std::vector<long long> zahl;
  for (const auto& t : k) {
    kopf.push_back(t["kopf"]);
    zahl.push_back(t["koepfe"]);
  }
  EXPECT_EQ(kopf, (std::vector<std::string>{"1", "", "2", "erledigt"}));
  EXPECT_EQ(zahl, (std::vector<long long>{1, 1, 2, 3}));
}

TEST(DashboardTexte, CreationTimeSourceAndRunningTime) {
  struct Fall {
    const char* iso;
    const char* lesbar;
  };
  for (const Fall& f : {Fall{"2026-11-12T21:30:00+01:00", "12.11.2026, 21:30"}, Fall{"2026-11-12T21:30", "12.11.2026, 21:30"},
                        Fall{"2026-11-12", "2026-11-12"}, Fall{"", ""}, Fall{"2026/11-12T21:30:00", "2026/11-12T21:30:00"},
                        Fall{"2026-11-12T2\xC3\xA4:30", "12.11.2026, 2\xC3\xA4:30"}}) {
    EXPECT_EQ(erstellt_lesbar(f.iso), f.lesbar) << f.iso;
  }
  EXPECT_EQ(quelle_schluessel("handy"), "nd.quelle.handy");
  EXPECT_EQ(quelle_schluessel("getippt"), "nd.quelle.getippt");
  EXPECT_EQ(quelle_schluessel("fax"), "nd.quelle.sprache");
  EXPECT_EQ(quelle_schluessel(""), "nd.quelle.sprache");
  struct Zeit {
    double s;
    const char* text;
  };
  for (const Zeit& z : {Zeit{0, "0:00"}, Zeit{7, "0:07"}, Zeit{59.9, "0:59"}, Zeit{60, "1:00"}, Zeit{750, "12:30"},
                        Zeit{3599, "59:59"}, Zeit{3600, "1:00:00"}, Zeit{3723, "1:02:03"}, Zeit{360000, "100:00:00"},
                        Zeit{-5, "0:00"}, Zeit{std::nan(""), "0:00"}}) {
    EXPECT_EQ(laufzeit_text(z.s), z.text) << z.s;
  }
}

}  // namespace
}  // namespace quorvel::notiz_dashboard
