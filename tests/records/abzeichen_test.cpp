// The badge catalogue and its evaluation against the statistics.
#include "records/abzeichen.h"

#include "account/haken.h"
#include "stats_fixture.h"

namespace quorvel::abzeichen {
namespace {

using stats::testhilfe::StatsTest;

TEST(Abzeichen, TheCatalogueHoldsEighteenBadgesInOrder) {
  const auto& k = KATALOG();
  ASSERT_EQ(k.size(), 18u);
  EXPECT_EQ(k.front().familie, "woerter");
  EXPECT_EQ(k.front().schwelle, 10000);
  EXPECT_EQ(k.front().name, "Wörter Bronze");
  EXPECT_EQ(k.back().familie, "laengstes_diktat");
  EXPECT_EQ(k.back().schwelle, 3600);
  EXPECT_EQ(k.back().bedingung, "60 Minuten in einem Diktat gesprochen");
  EXPECT_EQ(k[6].bedingung, "An 10 Tagen diktiert");
  EXPECT_EQ(k[2].bedingung, "1.000.000 Wörter insgesamt gesprochen");
  for (const auto& a : k) {
    EXPECT_EQ(a.art, a.familie);
    EXPECT_FALSE(a.verdeckt);
  }
  EXPECT_EQ(RINGE().at("silber"), 1);
  ASSERT_EQ(FAMILIEN_NAMEN().size(), 6u);
  EXPECT_EQ(FAMILIEN_NAMEN()[4], (std::pair<std::string, std::string>{"laengste_serie", "Längste Serie"}));
}

TEST(Abzeichen, TextRules) {
  EXPECT_EQ(_dez(1000), "1.000");
  EXPECT_EQ(_dez(0), "0");
  EXPECT_EQ(_dez(-1234), "-1.234");
  EXPECT_EQ(_dez(12.9), "12");
  EXPECT_EQ(_text_sprechzeit(10799), "2 Stunden insgesamt gesprochen");
  EXPECT_EQ(_text_serie(1000), "1000 Tage am Stück diktiert");
  EXPECT_EQ(_text_tage(1000), "An 1.000 Tagen diktiert");
}

TEST(Abzeichen, ABrokenTableStopsTheBuildWithItsReason) {
  struct Fall {
    std::vector<long long> schwellen;
    std::string meldung;
  };
  for (const Fall& f : {Fall{{10, 20}, "woerter: thresholds per metal [10, 20]"},
                        Fall{{10, 10, 20}, "woerter: thresholds not ascending [10, 10, 20]"},
                        Fall{{20, 10, 30}, "woerter: thresholds not ascending [20, 10, 30]"}}) {
    auto sachen = SACHEN();
    sachen[0].schwellen = f.schwellen;
    try {
      (void)_katalog_bauen(sachen);
      ADD_FAILURE() << f.meldung;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(e.what(), f.meldung);
    }
  }
  auto fuenf = SACHEN();
  fuenf.pop_back();
  EXPECT_THROW((void)_katalog_bauen(fuenf), std::logic_error);
}

class AbzeichenListe : public StatsTest {
 protected:
  // `tage` days with one dictation of `woerter` / `tage` words each.
  std::shared_ptr<stats::Stats> mit(int tage, long long woerter, double laengste = 0.0, long long diktate = 0) {
    stats::Json days = stats::Json::object();
    for (int i = 0; i < tage; ++i) {
      days[stats::_day(jetzt() - 86400.0 * (30 + i))] = {{"w", i == 0 ? woerter - (tage - 1) : 1}, {"d", i == 0 ? std::max<long long>(1, diktate - (tage - 1)) : 1}, {"s", 1.0}};
    }
    schreiben(stats::Json{{"days", days},
                          {"streak_rule", regel(0, "", "2026-03-01")},
                          {"max_duration_dictate", laengste}});
    return oeffnen();
  }
};

TEST_F(AbzeichenListe, TheGateHoldsEveryBadgeUntilTheSeventhDay) {
  auto s = mit(6, 1000000);
  const auto zeilen = abzeichen_liste(*s, nullptr, nullptr, jetzt());
  ASSERT_EQ(zeilen.size(), 18u);
  for (const auto& z : zeilen) {
    EXPECT_FALSE(z["erreicht"].get<bool>());
    EXPECT_EQ(z["tor"], (stats::Json{{"aktuell", 6}, {"ziel", 7}, {"offen", false}}));
  }
  EXPECT_EQ(zeilen[0]["fortschritt"], (stats::Json{{"aktuell", 1000000}, {"ziel", 10000}}));
  const auto sieben = abzeichen_liste(*mit(7, 10000), nullptr, nullptr, jetzt());
  EXPECT_TRUE(sieben[0]["erreicht"].get<bool>());
  EXPECT_FALSE(sieben[1]["erreicht"].get<bool>());
  EXPECT_EQ(sieben[0]["name"], "Wörter Bronze");
  EXPECT_EQ(sieben[0]["teil"], "brille_sprechblase");
  EXPECT_EQ(sieben[2]["recht"], "faerben");
  EXPECT_EQ(sieben[6]["fortschritt"]["aktuell"], sieben[0]["tor"]["aktuell"]);
  // One word short of the threshold.
  EXPECT_FALSE(abzeichen_liste(*mit(7, 9999), nullptr, nullptr, jetzt())[0]["erreicht"].get<bool>());
}

TEST_F(AbzeichenListe, TheLongestDictationIsCutToWholeSeconds) {
  EXPECT_FALSE(abzeichen_liste(*mit(7, 10, 299.9), nullptr, nullptr, jetzt())[15]["erreicht"].get<bool>());
  EXPECT_TRUE(abzeichen_liste(*mit(7, 10, 300.0), nullptr, nullptr, jetzt())[15]["erreicht"].get<bool>());
  const auto viele = abzeichen_liste(*mit(7, 10, 0.0, 2500), nullptr, nullptr, jetzt());
  EXPECT_EQ(viele[11]["fortschritt"], (stats::Json{{"aktuell", 2500}, {"ziel", 2000}}));
}

TEST_F(AbzeichenListe, TextsComeTranslatedOrInGermanNeverAsKeys) {
  auto s = mit(7, 10);
  const auto ohne = abzeichen_liste(*s, nullptr, nullptr, jetzt());
  account::haken::setze_i18n({[](const std::string& k) { return k.rfind("abz.", 0) == 0; },
                              [](const std::string& k, const account::haken::Platzhalter&) {
                                return k == "abz.woerter.0.cond" ? std::string() : "EN " + k;
                              }});
  const auto mit_katalog = abzeichen_liste(*s, 1, "x", jetzt());
  const auto namen = familien_namen();
  account::haken::setze_i18n({});
  EXPECT_EQ(ohne[0]["name"], "Wörter Bronze");
  EXPECT_EQ(mit_katalog[0]["name"], "EN abz.woerter.0.name");
  EXPECT_EQ(mit_katalog[0]["bedingung"], "10.000 Wörter insgesamt gesprochen");
  EXPECT_EQ(mit_katalog[17]["bedingung"], "EN abz.laengstes_diktat.2.cond");
  EXPECT_EQ(namen[0].second, "EN abz.fam.woerter");
  // Same figures, same rows, whatever account or dictionary is passed.
  EXPECT_EQ(abzeichen_liste(*s, nullptr, nullptr, jetzt()), abzeichen_liste(*s, "konto", 3, jetzt()));
}

TEST(Avatar, TheLevelFollowsTheWords) {
  const std::pair<Json, long long> faelle[] = {{0, 1},      {499, 1},     {500, 2},        {1999, 2},    {2000, 3},
                                               {7999, 4},   {8000, 5},    {40500, 10},     {180499, 19}, {180500, 20},
                                               {-100, 1},   {1999.9, 2},  {"2000", 3}};
  for (const auto& [woerter, level] : faelle) EXPECT_EQ(level_aus_woertern(woerter), level) << woerter.dump();
  EXPECT_THROW(level_aus_woertern("viel"), std::invalid_argument);
  EXPECT_THROW(level_aus_woertern(nullptr), std::invalid_argument);
}

TEST(Avatar, RightsAndTheirRanks) {
  EXPECT_TRUE(recht_reicht("faerben", "tragen"));
  EXPECT_FALSE(recht_reicht("tragen", "faerben"));
  EXPECT_TRUE(recht_reicht("", ""));
  EXPECT_FALSE(recht_reicht("frei", "zeigen"));
  EXPECT_TRUE(recht_reicht("zeigen", "frei"));
  EXPECT_FALSE(recht_reicht(nullptr, "zeigen"));
  EXPECT_EQ(recht_fuer_stufe("gold"), "faerben");
  EXPECT_EQ(recht_fuer_stufe("Gold"), "");
  EXPECT_EQ(recht_fuer_stufe(nullptr), "");
  const auto alle = alle_teile();
  ASSERT_EQ(alle.size(), 24u);
  EXPECT_EQ(alle[9]["teil"], "brille_sonne");
  EXPECT_FALSE(alle[18].contains("familie"));
  EXPECT_EQ(faecher_namen()[2], (std::pair<std::string, std::string>{"zeichen", "Zeichen"}));
}

TEST(Avatar, BrokenPartTablesStopWithTheirMessage) {
  struct Fall {
    std::function<void(std::vector<Fach>&, std::vector<Teil>&, std::map<std::string, std::string>&,
                       std::vector<Teil>&, std::vector<Teil>&)>
        brechen;
    std::string meldung;
  };
  const Fall faelle[] = {
      {[](auto&, auto& t, auto&, auto&, auto&) { std::swap(t[0], t[1]); },
       "TEILE muss genau die sechs Familien aus SACHEN abdecken, in ihrer Reihenfolge"},
      {[](auto&, auto& t, auto&, auto&, auto&) { t[1].teil = t[0].teil; }, "Teil-Kennung doppelt vergeben"},
      {[](auto&, auto& t, auto&, auto&, auto&) { t[0].fach = "hut"; }, "unbekanntes Fach in TEILE"},
      {[](auto&, auto& t, auto&, auto&, auto&) { t[2].fach = "brille"; }, "genau zwei Teile je Fach: brille"},
      {[](auto&, auto&, auto& r, auto&, auto&) { r.erase("gold"); }, "RECHTE deckt nicht alle Stufen"},
      {[](auto&, auto&, auto&, auto& f, auto& l) { l[0].teil = f[0].teil; }, "eine Level-Kennung gibt es schon"},
      {[](auto&, auto&, auto&, auto&, auto& l) { l[0].teil = "kappe_sonne"; }, "Level-Kennung passt nicht zum Fach"},
      {[](auto&, auto& t, auto&, auto& f, auto&) { f[0].teil = t[0].teil; },
       "eine freie Kennung gibt es schon als verdientes Teil"},
      {[](auto&, auto&, auto&, auto& f, auto&) { f[1].teil = f[0].teil; }, "freie Teil-Kennung doppelt vergeben"},
      {[](auto&, auto&, auto&, auto& f, auto&) { f[0].teil = "katze"; }, "freie Kennung passt nicht zum Fach"},
  };
  for (const Fall& fall : faelle) {
    auto faecher = FAECHER();
    auto teile = TEILE();
    auto rechte = RECHTE();
    auto freie = FREIE_TEILE();
    auto level = LEVEL_TEILE();
    fall.brechen(faecher, teile, rechte, freie, level);
    try {
      _teile_pruefen(SACHEN(), faecher, teile, rechte, freie, level);
      ADD_FAILURE() << fall.meldung;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(e.what(), fall.meldung);
    }
  }
}

TEST_F(AbzeichenListe, PartStatesFollowLevelAndBestMetal) {
  auto wenig = teile_stand(*mit(3, 100), jetzt());
  ASSERT_EQ(wenig.size(), 24u);
  EXPECT_EQ(wenig[0]["teil"], "brille_katze");
  EXPECT_EQ(wenig[0]["recht"], "frei");
  EXPECT_EQ(wenig[9]["tragbar"], false);
  EXPECT_EQ(wenig[9]["recht"], "");
  EXPECT_EQ(wenig[18]["teil"], "brille_sprechblase");
  EXPECT_EQ(wenig[18]["familie"], "woerter");
  EXPECT_EQ(wenig[18]["sichtbar"], false);
  // Six active days and a million words: the gate hides earned parts, the level does not wait.
  auto viel = teile_stand(*mit(6, 1000000), jetzt());
  EXPECT_EQ(viel[17]["tragbar"], true);
  EXPECT_EQ(viel[18]["sichtbar"], false);
  auto gold = teile_stand(*mit(7, 1000000), jetzt());
  EXPECT_EQ(gold[18]["recht"], "faerben");
  EXPECT_EQ(gold[18]["faerbbar"], true);
  EXPECT_EQ(gold[19]["recht"], "");  // speaking time: seven seconds
  auto stufe5 = teile_stand(*mit(7, 8000), jetzt());
  EXPECT_EQ(stufe5[9]["recht"], "level");
  EXPECT_EQ(stufe5[10]["tragbar"], false);
  EXPECT_EQ(stufe5[18]["recht"], "");
}

TEST(Zier, ForeignDecorationsResolveOnlyToOwnIds) {
  const Json ids = Json::array({"woerter:gold", " tage:bronze ", "woerter:gold", "kette:gold", "diktate:platin", "",
                                "laengste_serie", "Woerter:Gold", "woerter :gold", "woerter:gold:x", " tage:bronze", nullptr});
  EXPECT_EQ(zier_aufloesen(ids), (Json::array({{{"kurz", "sprechblase"}, {"stufe", "gold"}},
                                               {{"kurz", "kalenderblatt"}, {"stufe", "bronze"}}})));
  EXPECT_EQ(zier_aufloesen(nullptr), Json::array());
  EXPECT_EQ(zier_aufloesen("woerter:gold"), Json::array());
  EXPECT_THROW(zier_aufloesen(5), std::invalid_argument);
  Json alle = Json::array();
  for (const auto& a : KATALOG()) alle.push_back(a.familie + ":" + a.metall);
  EXPECT_EQ(zier_aufloesen(alle).size(), 18u);
  const auto motive = teil_motive();
  EXPECT_EQ(motive.size(), 23u);
  for (const char* m : {"sprechblase", "herz", "sonne", "katze"}) EXPECT_TRUE(motive.count(m)) << m;
  EXPECT_FALSE(motive.count("brille_katze"));
  EXPECT_FALSE(motive.count("woerter"));
}

}  // namespace
}  // namespace quorvel::abzeichen
