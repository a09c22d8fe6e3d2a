#include <gtest/gtest.h>

#include "app/fenster/lb_seite.h"

namespace quorvel::fenster::lb_seite {
namespace {

TEST(LbSeite, PeriodKeysAndTheirServicePeriods) {
  const std::tuple<const char*, const char*, const char*> faelle[] = {
      {"gesamt", "gesamt", "total"}, {"tag", "tag", "day"}, {"woche", "woche", "week"},
      {"monat", "monat", "month"},   {"jahr", "woche", "week"}, {"", "woche", "week"}};
  for (const auto& [roh, key, dienst] : faelle) {
    EXPECT_EQ(periode_gueltig(roh), key);
    EXPECT_EQ(dienst_periode(periode_gueltig(roh)), dienst);
  }
  EXPECT_EQ(dienst_periode("jahr"), "week");
}

TEST(LbSeite, ChoosingAnotherPeriodStoresItAndTheRetryDoesNot) {
  Seite s;
  s.fail_streak = 2;
  s.error = true;
  s.error_grund = "timeout";
  EXPECT_FALSE(waehlen(s, "woche"));
  EXPECT_EQ(s.fail_streak, 2);
  EXPECT_TRUE(s.loading);
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.error_grund, "");
  EXPECT_TRUE(waehlen(s, "monat"));
  EXPECT_EQ(s.fail_streak, 0);
  EXPECT_EQ(s.angefordert, (std::set<std::string>{"woche", "monat"}));
  EXPECT_TRUE(waehlen(s, "unbekannt"));
  EXPECT_EQ(s.periode, "woche");
}

TEST(LbSeite, AGiveUpSupersedesTheHangingRunAndOnlyItsFailureIsDropped) {
  Seite s;
  Laeufe l;
  waehlen(s, "woche");
  ASSERT_EQ(abruf_beginnen(l, "woche"), 1);
  EXPECT_EQ(abruf_beginnen(l, "woche"), std::nullopt);
  EXPECT_TRUE(dauert_laenger(s));
  EXPECT_TRUE(s.langsam);

  const auto text = geduld_abgelaufen(s, l);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "woche: Zeitgrenze 15000 ms erreicht, keine Antwort (Zeilen dieser Periode: 0)");
  EXPECT_FALSE(s.loading);
  EXPECT_FALSE(s.langsam);
  EXPECT_TRUE(s.error);
  EXPECT_EQ(s.error_grund, "timeout");
  EXPECT_EQ(s.fail_streak, 1);
  EXPECT_FALSE(geduld_abgelaufen(s, l));
  EXPECT_FALSE(dauert_laenger(s));

  waehlen(s, "woche");
  ASSERT_EQ(abruf_beginnen(l, "woche"), 3);
  // The hung first run ends late: the mark stays its successor's.
  abruf_beenden(l, "woche", 1);
  EXPECT_EQ(abruf_beginnen(l, "woche"), std::nullopt);

  const Json fehlschlag = {{"error", true}, {"lauf", 1}};
  const Json erfolg = {{"error", false}, {"lauf", 1}};
  EXPECT_EQ(antwort_verfallen(s, l, "woche", fehlschlag),
            "woche: Fehlschlag aus abgeloestem Abruf 1 verworfen (laufend: 3)");
  EXPECT_EQ(antwort_verfallen(s, l, "woche", erfolg), std::nullopt);
  EXPECT_EQ(antwort_verfallen(s, l, "woche", Json{{"error", true}, {"lauf", 3}}), std::nullopt);
  // A record of the sign-in gate carries no run and always applies.
  EXPECT_EQ(antwort_verfallen(s, l, "woche", anmelde_satz("nologin")), std::nullopt);
  waehlen(s, "monat");
  EXPECT_EQ(antwort_verfallen(s, l, "woche", erfolg), "woche: Antwort 1 verfallen, die Seite steht auf monat");
  abruf_beenden(l, "woche", 3);
  EXPECT_EQ(abruf_beginnen(l, "woche"), 4);
}

TEST(LbSeite, StandingFiguresOfTheSamePeriodAreNeverCoveredByAnError) {
  struct Fall {
    const char* rows_periode;
    bool fehler;
    const char* grund_zeit;
    const char* grund_daten;
  };
  for (const Fall& f : {Fall{"woche", false, "", ""}, {"monat", true, "timeout", "daten"}}) {
    Seite s;
    Laeufe l;
    s.rows = Json::array({Json{{"handle", "a"}}, Json{{"handle", "b"}}});
    s.rows_periode = f.rows_periode;
    waehlen(s, "woche");
    const auto text = geduld_abgelaufen(s, l);
    EXPECT_EQ(s.error, f.fehler) << f.rows_periode;
    EXPECT_EQ(s.error_grund, f.grund_zeit) << f.rows_periode;
    EXPECT_EQ(text->substr(text->size() - 2), f.fehler ? "0)" : "2)") << *text;
    waehlen(s, "woche");
    EXPECT_EQ(antwort_unlesbar(s, "woche", "Unlesbar", "startkachel.cpp:12"),
              "woche: Antwort unlesbar (Unlesbar in startkachel.cpp:12)");
    EXPECT_EQ(s.error_grund, f.grund_daten) << f.rows_periode;
    EXPECT_FALSE(s.loading);
    EXPECT_EQ(s.fail_streak, 2);
  }
}

TEST(LbSeite, EachOutcomeOfTheCycleBecomesItsRecord) {
  struct Fall {
    leaderboard::Ergebnis ergebnis;
    std::string grund;
    bool error, transient;
    const char* satz_grund;
    const char* log;
  };
  const Json antwort = {{"top", Json::array({1, 2})}};
  const Fall faelle[] = {
      {leaderboard::RATE_LIMITED, "gedrosselt", true, true, "gedrosselt", "tag: Server drosselt (429), letzter Stand bleibt"},
      {antwort, "", false, false, nullptr, "tag: Antwort da, 2 Zeilen, 1 Anfrage(n)"},
      {std::monostate{}, "nologin", true, false, "nologin", "tag: nologin, kein Abruf"},
      {std::monostate{}, "", true, true, "server", "tag: kein Ergebnis, Grund server, 1 von 3 Versuchen im Netz"},
      {std::monostate{}, "timeout", true, true, "timeout", "tag: kein Ergebnis, Grund timeout, 1 von 3 Versuchen im Netz"},
  };
  for (const Fall& f : faelle) {
    const auto [satz, log] = ergebnis_satz("tag", f.ergebnis, rangliste::Notiz{f.grund, 1}, 7, 50.0);
    EXPECT_EQ(log, f.log);
    EXPECT_EQ(satz["error"], f.error) << log;
    EXPECT_EQ(satz.value("transient", false), f.transient) << log;
    EXPECT_EQ(satz["lauf"], 7) << log;
    EXPECT_EQ(satz["demo"], false) << log;
    if (f.satz_grund) {
      EXPECT_EQ(satz["grund"], f.satz_grund) << log;
    } else {
      EXPECT_EQ(satz["gefragt"], 50.0) << log;
    }
  }
  EXPECT_EQ(abbruch_satz(2)["grund"], "kein_token");
}

TEST(LbSeite, ABackgroundRefreshStaysSilentForItsFirstTwoPassingFailures) {
  const Json passing = {{"error", true}, {"transient", true}, {"grund", ""}};
  Seite s;
  std::vector<bool> fehler;
  for (int i = 0; i < 3; ++i) {
    voruebergehend_fehlgeschlagen(s, "woche", passing);
    fehler.push_back(s.error);
  }
  EXPECT_EQ(fehler, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(s.error_grund, "server");

  // Asked for, the first failure shows; figures of the period never give way.
  Seite gefragt;
  waehlen(gefragt, "tag");
  voruebergehend_fehlgeschlagen(gefragt, "tag", Json{{"grund", "gedrosselt"}});
  EXPECT_TRUE(gefragt.error);
  EXPECT_EQ(gefragt.error_grund, "gedrosselt");
  EXPECT_FALSE(gefragt.loading);
  Seite mit_zahlen;
  mit_zahlen.rows = Json::array({Json{{"rank", 1}}});
  mit_zahlen.rows_periode = "tag";
  waehlen(mit_zahlen, "tag");
  for (int i = 0; i < 4; ++i) voruebergehend_fehlgeschlagen(mit_zahlen, "tag", passing);
  EXPECT_FALSE(mit_zahlen.error);
  EXPECT_EQ(mit_zahlen.fail_streak, 4);

  // A refusal that is not passing replaces the page and starts the count again.
  antwort_angenommen(mit_zahlen, "tag", anmelde_satz("nologin"));
  EXPECT_TRUE(mit_zahlen.error);
  EXPECT_EQ(mit_zahlen.error_grund, "nologin");
  EXPECT_EQ(mit_zahlen.fail_streak, 0);
  antwort_angenommen(mit_zahlen, "tag", Json{{"error", false}, {"grund", "x"}});
  EXPECT_FALSE(mit_zahlen.error);
  EXPECT_EQ(mit_zahlen.error_grund, "");
}

}  // namespace
}  // namespace quorvel::fenster::lb_seite
