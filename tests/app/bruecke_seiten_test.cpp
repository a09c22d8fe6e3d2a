// The window's pages over the real main bridge: every QML file loads in an
// engine fitted like the main window's without a single warning, and each
// page's own actions reach the bridge and come back on the page.

#include <gtest/gtest.h>

#include "bruecke_seiten_fixture.h"

namespace quorvel::start {
namespace {

using namespace testing_seiten;
using namespace std::chrono_literals;

// Signed out and signed in, with a history: every file the build ships.
TEST_F(BrueckeSeiten, EveryFileLoadsOverTheRealBridgeWithoutWarnings) {
  eintrag("erster Satz", 1740992700.0);
  eintrag("zweiter Satz", 1740992800.0);
  b_->refresh();
  std::vector<fs::path> dateien;
  for (const auto& e : fs::recursive_directory_iterator(QML))
    if (e.is_regular_file() && e.path().extension() == ".qml") dateien.push_back(e.path());
  std::sort(dateien.begin(), dateien.end());
  ASSERT_FALSE(dateien.empty());
  for (const bool angemeldet : {false, true}) {
    if (angemeldet) anmelden();
    for (const fs::path& datei : dateien) laden(datei);
    ruhig();
  }
}

// A page reaches the bridge only by name: a name the real bridge lacks does
// nothing at run time, so every one a file uses must be a property or an
// operation of the bridge.
TEST(BrueckeSeitenNamen, EveryBridgeNameAFileUsesExists) {
  const QMetaObject& meta = fenster::Hauptbruecke::staticMetaObject;
  std::set<std::string> namen;
  for (int i = 0; i < meta.propertyCount(); ++i) namen.insert(meta.property(i).name());
  for (int i = 0; i < meta.methodCount(); ++i) namen.insert(meta.method(i).name().toStdString());
  const std::regex verweis(R"(\bBackend\.([A-Za-z_][A-Za-z0-9_]*))");
  for (const auto& e : fs::recursive_directory_iterator(QML)) {
    if (!e.is_regular_file() || e.path().extension() != ".qml") continue;
    std::ifstream in(e.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::sregex_iterator it(text.begin(), text.end(), verweis), ende; it != ende; ++it)
      EXPECT_TRUE(namen.contains((*it)[1])) << e.path().filename() << ": " << (*it)[1];
  }
}

TEST_F(BrueckeSeiten, TheHistoryDeletesIntoTheTrashAndGetsItBack) {
  eintrag("erster Satz", 1740992700.0);
  eintrag("zweiter Satz", 1740992800.0);
  b_->refresh();
  QObject* s = seite("Verlauf");
  EXPECT_EQ(teil(s, "verlaufListe")->property("count").toInt(), 2);
  const double neuestes = history_->items().front()["ts"].get<double>();

  QObject* ausfuehrlich = teil(s, "verlaufAusfuehrlich");
  ausfuehrlich->setProperty("checked", true);
  QMetaObject::invokeMethod(ausfuehrlich, "toggled");
  EXPECT_TRUE(b_->_get_history_detailed());

  klick(s, "loeschen_0");
  ASSERT_EQ(history_->items().size(), 1u);
  EXPECT_NE(history_->items().front()["ts"].get<double>(), neuestes);
  EXPECT_EQ(teil(s, "verlaufListe")->property("count").toInt(), 1);
  EXPECT_EQ(text(s, "papierkorbReiter"), t("hist.trash") + " (1)");

  klick(s, "papierkorbReiter");
  klick(s, "zurueck_0");
  ASSERT_EQ(history_->items().size(), 2u);
  EXPECT_EQ(history_->items().front()["ts"].get<double>(), neuestes);
  EXPECT_TRUE(b_->trashItems().isEmpty());
  EXPECT_EQ(text(s, "papierkorbReiter"), t("hist.trash") + " (0)");

  // Deleting for good leaves the history as it is.
  b_->deleteHistoryItem(neuestes);
  klick(s, "endgueltig_0");
  EXPECT_EQ(history_->items().size(), 1u);
  EXPECT_TRUE(b_->trashItems().isEmpty());

  // The export writes the file and names it.
  klick(s, "verlaufReiter");
  klick(s, "export_csv");
  const std::string satz = text(s, "exportSatz");
  const std::string pfad = b_->pickExportPath("csv").toStdString();
  ASSERT_FALSE(pfad.empty());
  EXPECT_TRUE(fs::exists(pfad));
  EXPECT_NE(satz.find(pfad), std::string::npos) << satz;
}

TEST_F(BrueckeSeiten, TheLeaderboardFetchesThePeriodItIsSwitchedTo) {
  anmelden();
  rangliste = Json{{"top", Json::array({{{"handle", "bo"}, {"words", 90}}, {{"handle", "anna"}, {"words", 40}}})},
                   {"you", {{"rank", 2}, {"words", 40}, {"handle", "anna"}}}};
  QObject* s = seite("Rangliste");
  ruhig();
  EXPECT_EQ(gefragt(), (std::vector<std::string>{"week"}));
  EXPECT_EQ(teil(s, "ranglisteZeilen")->property("count").toInt(), 2);
  EXPECT_EQ(text(s, "ranglisteIch"),
            t("lb.you") + ": " + b_->trv("lb.place", QVariantMap{{"rank", 2}}).toStdString() + " · " +
                b_->trv("hist.words", QVariantMap{{"n", 40}}).toStdString());
  EXPECT_TRUE(b_->lb_poll_laeuft());

  rangliste["top"] = Json::array({{{"handle", "cy"}, {"words", 500}}});
  klick(s, "periode_monat");
  EXPECT_EQ(b_->_get_lb_period(), "monat");
  EXPECT_TRUE(teil(s, "periode_monat")->property("checked").toBool());
  ruhig();
  EXPECT_EQ(gefragt(), (std::vector<std::string>{"week", "month"}));
  EXPECT_EQ(teil(s, "ranglisteZeilen")->property("count").toInt(), 1);
  EXPECT_EQ(cfg_.get("lb_period", ""), "monat");
}

// The page's line follows the fetch on the bridge's clock: loading, taking
// longer after 2.5 s, gone once the answer is there.
TEST_F(BrueckeSeiten, TheLeaderboardSaysWhenItTakesLonger) {
  anmelden();
  rangliste = Json{{"top", Json::array({{{"handle", "bo"}, {"words", 90}}})}, {"you", {{"rank", 1}, {"words", 90}}}};
  tor_zu = true;
  QObject* s = seite("Rangliste");
  ASSERT_TRUE(testing::warte_bis([&] { return tor_erreicht.load(); }));
  EXPECT_EQ(text(s, "ranglisteStand"), t("lb.loading"));
  takt->advance(2499ms);
  EXPECT_EQ(text(s, "ranglisteStand"), t("lb.loading"));
  takt->advance(1ms);
  EXPECT_EQ(text(s, "ranglisteStand"), t("lb.slow"));
  oeffnen();
  ruhig();
  EXPECT_EQ(text(s, "ranglisteStand"), "");
  EXPECT_FALSE(teil(s, "ranglisteStand")->property("visible").toBool());
  EXPECT_EQ(teil(s, "ranglisteZeilen")->property("count").toInt(), 1);
}

// Each row draws the figure the bridge checked field by field: a colour
// that passes, a part of the wrong compartment left off.
TEST_F(BrueckeSeiten, TheLeaderboardRowsDrawTheCheckedFigures) {
  anmelden();
  rangliste = Json{{"top", Json::array({{{"handle", "bo"}, {"words", 90}, {"avatar_farbe", "#22A06B"},
                                         {"brille", "kappe_krone"}, {"kappe", "kappe_krone"}}})},
                   {"you", {{"rank", 0}, {"words", 0}}}};
  QObject* s = seite("Rangliste");
  ruhig();
  ASSERT_EQ(teil(s, "ranglisteZeilen")->property("count").toInt(), 1);
  QObject* figur = teil(s, "zeilenFigur");
  ASSERT_NE(figur, nullptr);
  EXPECT_EQ(figur->property("farbe").toString(), "#22A06B");
  EXPECT_EQ(figur->property("brille").toString(), "");
  EXPECT_EQ(figur->property("kappe").toString(), "kappe_krone");
}

TEST_F(BrueckeSeiten, TheLeaderboardAsksASignedOutUserToSignIn) {
  QObject* s = seite("Rangliste");
  EXPECT_EQ(text(s, "ranglisteStand"), t("lb.join.login"));
  EXPECT_TRUE(gefragt().empty());
}

TEST_F(BrueckeSeiten, TheBattlePageShowsTheDuelAndAnswersAChallenge) {
  anmelden();
  battle = Json{{"g", {{"h", "bo"}, {"w", 12}}}, {"an", Json::array({{{"id", 7}, {"h", "cy"}}})}, {"grund", ""}};
  QObject* s = seite("Battle");
  ruhig();
  EXPECT_EQ(battles, 1) << "opening the page fetches";
  EXPECT_EQ(text(s, "battleGegner"), "bo");
  EXPECT_FALSE(teil(s, "battleRecht")->property("visible").toBool());

  klick(s, "annehmen_0");
  ruhig();
  ASSERT_FALSE(gesehen().empty());
  EXPECT_EQ(gesehen().front()["art"], "antwort");
  EXPECT_EQ(gesehen().front()["args"].value("ja", false), true);
  EXPECT_EQ(json_wert::als_text(gesehen().front()["args"].value("id", Json())), "7");

  // Typing searches after the quiet time; a hit is challenged for the
  // period chosen on the page.
  QObject* feld = teil(s, "battleSuchfeld");
  ASSERT_NE(feld, nullptr);
  feld->setProperty("text", "do");
  QMetaObject::invokeMethod(feld, "textEdited");
  takt->advance(std::chrono::milliseconds(fenster::Hauptbruecke::BATTLE_SUCHE_ENTPRELL_MS));
  ruhig();
  ASSERT_EQ(gesehen().size(), 2u);
  EXPECT_EQ(gesehen()[1], (Json{{"art", "suche"}, {"args", {{"q", "do"}}}}));
  QObject* monat = teil(s, "dauer_monat");
  monat->setProperty("checked", true);
  QMetaObject::invokeMethod(monat, "toggled");
  klick(s, "herausfordern_0");
  ruhig();
  ASSERT_EQ(gesehen().size(), 3u);
  EXPECT_EQ(gesehen()[2], (Json{{"art", "anfrage"}, {"args", {{"name", "dora"}, {"dauer", "monat"}}}}));
}

TEST_F(BrueckeSeiten, TheBattlePageStandsBackUntilTheTermsAreAccepted) {
  anmelden(false);
  QObject* s = seite("Battle");
  ruhig();
  EXPECT_TRUE(teil(s, "battleRecht")->property("visible").toBool());
  EXPECT_EQ(text(s, "battleRecht"), t("battle.legal"));
  EXPECT_EQ(battles, 0);
}

TEST_F(BrueckeSeiten, TheDictionaryPageSavesWhatItShowsForItsAccount) {
  QObject* gesperrt = seite("Woerterbuch");
  EXPECT_TRUE(teil(gesperrt, "woerterbuchGesperrt")->property("visible").toBool());
  EXPECT_FALSE(teil(gesperrt, "woerterbuchSpeichern")->property("enabled").toBool());

  anmelden();
  QObject* s = seite("Woerterbuch");
  EXPECT_FALSE(teil(s, "woerterbuchGesperrt")->property("visible").toBool());
  klick(s, "ersetzungNeu");
  for (const auto& [feld, wert] : {std::pair{"quelle_0", " kwor vel "}, std::pair{"ziel_0", "Quorvel"}}) {
    QObject* f = teil(s, feld);
    ASSERT_NE(f, nullptr);
    f->setProperty("text", QString::fromUtf8(wert));
    QMetaObject::invokeMethod(f, "editingFinished");
  }
  teil(s, "begriffe")->setProperty("text", "Brimo\n\n  Pelko ");
  // The preview shows the edit before it is saved.
  s->setProperty("probe", "ich mag kwor vel");
  EXPECT_EQ(text(s, "woerterbuchVorschau"), "ich mag Quorvel");
  EXPECT_TRUE(dictionary::load()["replacements"].empty());

  klick(s, "woerterbuchSpeichern");
  const Json gespeichert = dictionary::load();
  EXPECT_EQ(gespeichert["replacements"], (Json{{"kwor vel", "Quorvel"}}));
  EXPECT_EQ(gespeichert["terms"], Json::array({"Brimo", "Pelko"}));
  EXPECT_EQ(text(s, "woerterbuchMeldung"), t("dict.saved"));
}

TEST_F(BrueckeSeiten, TheTextPageChainsItsPreviewThroughTheChosenStyle) {
  QObject* s = seite("Text");
  const QString satz = QStringLiteral("aehm das treffen ist morgen");
  s->setProperty("satz", satz);
  s->setProperty("woerterbuch", fenster::als_qml(Json{{"replacements", Json::array({{{"source", "morgen"}, {"target", "heute"}}})}}));
  for (const char* stil : {"chat", "email"}) {
    b_->setStylePreset(stil);
    const QString zeichen = b_->previewPunctText(QVariantMap(), satz);
    QString gestylt = b_->styleSampleOf(stil, zeichen);
    EXPECT_EQ(text(s, "vorschauZeichen"), zeichen.toStdString());
    EXPECT_EQ(text(s, "vorschauStil"), gestylt.toStdString()) << stil;
    EXPECT_EQ(text(s, "vorschauWoerterbuch"), gestylt.replace("morgen", "heute").toStdString()) << stil;
  }
  EXPECT_NE(teil(s, "stil_chat"), nullptr);
}

TEST_F(BrueckeSeiten, TheLicenceBoardShowsATextAndOpensOnlyItsFolder) {
  QObject* s = seite("Lizenzen");
  ASSERT_FALSE(b_->lizenzOrdner().isEmpty()) << "the build ships the licence folder";
  klick(s, "lizenzText_software_0");
  const QVariantList liste = b_->lizenzen().toList();
  const auto software = std::find_if(liste.begin(), liste.end(), [](const QVariant& e) {
    return e.toMap().value("gruppe").toString() == "software";
  });
  ASSERT_NE(software, liste.end());
  const QString volltext = b_->lizenzText(software->toMap().value("lizenz").toString());
  ASSERT_FALSE(volltext.isEmpty());
  EXPECT_EQ(text(s, "lizenzVolltext"), volltext.toStdString());
  klick(s, "lizenzOrdner");
  EXPECT_EQ(platform::sim_shell_geoeffnet(), (std::vector<std::string>{b_->lizenzOrdner().toStdString()}));
}

TEST_F(BrueckeSeiten, TheDuelTilePutsAChallengeAway) {
  anmelden();
  b_->_apply_battle(Json{{"g", {{"h", "bo"}, {"w", 12}}}, {"an", Json::array({{{"id", "a1"}, {"h", "cy"}}})}});
  QObject* k = laden(QML / "startseite" / "DuellKachel.qml");
  EXPECT_NE(text(k, "duellStand").find("bo"), std::string::npos);
  EXPECT_TRUE(teil(k, "duellAnfrage")->property("visible").toBool());
  klick(k, "duellAnfrageWeg");
  EXPECT_TRUE(b_->_get_battle_anfragen_ein().toList().isEmpty());
  EXPECT_FALSE(teil(k, "duellAnfrage")->property("visible").toBool());
}

TEST_F(BrueckeSeiten, TheRankingTileFollowsTheWeeksAnswer) {
  QObject* k = laden(QML / "startseite" / "RanglistenKachel.qml");
  QObject* buddy = laden(QML / "startseite" / "BuddyZeile.qml");
  EXPECT_EQ(text(k, "kachelPlatz"), t("home.rank.none"));
  EXPECT_FALSE(buddy->property("text").toString().isEmpty());

  b_->_apply_leaderboard(Json{{"data",
                               {{"top", Json::array({{{"handle", "ana"}, {"words", 900}}, {{"handle", "ich"}, {"words", 500}}})},
                                {"you", {{"words", 500}, {"participants", 40}, {"percentile", 5}, {"handle", "ich"}}},
                                {"ahead", {{"handle", "ana"}, {"words", 900}, {"gap", 400}}}}},
                              {"demo", false},
                              {"error", false}});
  EXPECT_EQ(text(k, "kachelPlatz"), b_->trv("you.rank", QVariantMap{{"rank", 2}}).toStdString());
  EXPECT_EQ(text(k, "kachelFeld"), b_->trv("home.rank.field", QVariantMap{{"field", 40}}).toStdString() + " · " +
                                       b_->trv("home.rank.top", QVariantMap{{"pct", 5}}).toStdString());
  EXPECT_EQ(text(k, "kachelVorne"),
            b_->trv("home.rank.ahead", QVariantMap{{"gap", 400}, {"name", "ana"}}).toStdString());
  EXPECT_EQ(text(k, "kachelBuddy"), b_->_get_buddy_message().toStdString());

  // A failed answer empties the tile.
  b_->_apply_leaderboard(Json{{"data", Json::object()}, {"demo", false}, {"error", true}});
  EXPECT_EQ(text(k, "kachelPlatz"), t("home.rank.none"));
  EXPECT_FALSE(teil(k, "kachelVorne")->property("visible").toBool());
}

TEST_F(BrueckeSeiten, TheModelsPageHasOneRowPerModel) {
  QObject* s = seite("Modelle");
  const int zeilen = static_cast<int>(b_->modelleUebersicht().toList().size());
  EXPECT_GT(zeilen, 0);
  EXPECT_EQ(teil(s, "modellZeilen")->property("count").toInt(), zeilen);
}

// Statistics of the signed-in user bound for the bridge, with the words of
// some days before now.
std::shared_ptr<stats::Stats> statistik(const fs::path& datei, const std::vector<std::pair<int, long long>>& tage_woerter) {
  auto s = std::make_shared<stats::Stats>(datei, "anna");
  stats::binden(s);
  const double jetzt = std::chrono::duration<double>(local_time::current().time_since_epoch()).count();
  for (const auto& [vor, woerter] : tage_woerter) s->record(woerter, 10.0, jetzt - 86400.0 * vor);
  return s;
}

std::string lokaler_tag(int vor) {
  const std::time_t t = std::chrono::system_clock::to_time_t(local_time::current()) - std::time_t{86400} * vor;
  std::tm teile{};
  localtime_r(&t, &teile);
  char puffer[16];
  std::strftime(puffer, sizeof puffer, "%Y-%m-%d", &teile);
  return puffer;
}

TEST_F(BrueckeSeiten, TheStartTilesShowTheFiguresOfTheStatistics) {
  double jetzt = testing::utc(2026, 6, 3, 8);  // Wednesday 10:00 local
  testing::OrtszeitFest ortszeit(&jetzt);
  statistik(work() / "stats.json", {{2, 120}, {0, 30}});
  eintrag("erster Satz", 1740992700.0);
  eintrag("zweiter Satz", 1740992800.0);
  b_->refresh();
  ASSERT_EQ(b_->_get_words_today(), 30);

  QObject* zahlen = laden(QML / "startseite" / "ZahlenKachel.qml");
  EXPECT_EQ(text(zahlen, "zahlHeute"), b_->trv("home.words.today", QVariantMap{{"n", 30}}).toStdString());
  EXPECT_EQ(text(zahlen, "zahlWoche"), b_->trv("home.words.week", QVariantMap{{"n", b_->_get_words_week()}}).toStdString());
  EXPECT_EQ(text(zahlen, "zahlLevel"), b_->trv("home.level", QVariantMap{{"n", 1}}).toStdString());
  EXPECT_EQ(text(zahlen, "zahlXp"),
            b_->trv("home.level.progress", QVariantMap{{"into", 150}, {"span", 500}, {"pct", 30}}).toStdString());

  QObject* letzte = laden(QML / "startseite" / "LetzteDiktateKachel.qml");
  EXPECT_EQ(text(letzte, "letztesDiktat_0"), "zweiter Satz");
  EXPECT_FALSE(teil(letzte, "letzteDiktateLeer")->property("visible").toBool());

  QObject* karten = laden(QML / "startseite" / "StartKarten.qml");
  const QVariantMap stand = b_->_get_start_karten();
  EXPECT_EQ(text(karten, "zielStand"),
            b_->trv("home.goal.today", QVariantMap{{"n", 30}, {"ziel", stand.value("ziel")}}).toStdString());
  EXPECT_EQ(teil(karten, "kartenTage")->property("count").toInt(), 7);
}

// A field for every day of the window, nothing drawn before the first day
// the statistics know, and a calendar year on request.
TEST_F(BrueckeSeiten, TheActivityGridShowsTheDaysOfItsWindow) {
  double jetzt = testing::utc(2026, 6, 3, 8);  // Wednesday 10:00 local
  testing::OrtszeitFest ortszeit(&jetzt);
  statistik(work() / "stats.json", {{2, 120}, {0, 30}});
  QObject* k = laden(QML / "startseite" / "AktivitaetKachel.qml");
  const int fenster = static_cast<int>(b_->_get_aktivitaet().value("tage").toList().size());
  EXPECT_GE(fenster, 370);
  EXPECT_EQ(teil(k, "aktivitaetTage")->property("count").toInt(), fenster);
  EXPECT_FALSE(teil(k, "aktivitaetUnlesbar")->property("visible").toBool());
  const auto farbe = [&](int vor) {
    QObject* feld = teil(k, ("tag_" + lokaler_tag(vor)).c_str());
    return feld ? feld->property("color").value<QColor>() : QColor();
  };
  EXPECT_EQ(farbe(3).alpha(), 0) << "before the first day";
  EXPECT_EQ(farbe(2), QColor("#2356b8"));
  EXPECT_EQ(farbe(1), QColor("#1E222C")) << "a day without words";

  const int jahr = std::stoi(lokaler_tag(0).substr(0, 4));
  klick(k, ("jahr_" + std::to_string(jahr)).c_str());
  const int tage_im_jahr = static_cast<int>(b_->aktivitaetJahr(jahr).value("tage").toList().size());
  EXPECT_EQ(tage_im_jahr, 154) << "the current year ends today, 3 June";
  EXPECT_EQ(teil(k, "aktivitaetTage")->property("count").toInt(), tage_im_jahr);
  klick(k, "jahr_0");
  EXPECT_EQ(teil(k, "aktivitaetTage")->property("count").toInt(), fenster);
}

// On a Monday after a week with words the card shows that week; a week
// before without words gives no percentage; put away, it stays away.
TEST_F(BrueckeSeiten, TheWeeklyReviewShowsLastWeekUntilItIsPutAway) {
  double jetzt = testing::utc(2026, 6, 1, 8);  // Monday 10:00 local
  testing::OrtszeitFest ortszeit(&jetzt);
  statistik(work() / "stats.json", {{3, 200}, {4, 100}});
  QObject* k = laden(QML / "startseite" / "WochenrueckblickKachel.qml");
  ASSERT_TRUE(k->property("visible").toBool());
  EXPECT_EQ(text(k, "rueckblickWoerter"), b_->trv("home.review.words", QVariantMap{{"n", 300}, {"d", 2}}).toStdString());
  EXPECT_EQ(text(k, "rueckblickBester"),
            b_->trv("home.review.best", QVariantMap{{"tag", "2026-05-29"}, {"n", 200}}).toStdString());
  EXPECT_FALSE(teil(k, "rueckblickVergleich")->property("visible").toBool());
  klick(k, "wochenrueckblickZu");
  EXPECT_FALSE(k->property("visible").toBool());
  EXPECT_EQ(json_wert::als_text(cfg_.get("wochenrueckblick_gesehen", "")), "2026-06-01");
}

// Only a reached badge goes into the showcase, at most three, and taking
// one out is a click on it; a new showcase is published with the avatar.
TEST_F(BrueckeSeiten, TheBadgePageFillsTheShowcaseWithReachedBadges) {
  double jetzt = testing::utc(2026, 6, 3, 8);  // Wednesday 10:00 local
  testing::OrtszeitFest ortszeit(&jetzt);
  // A week in a row with 10 000 words: the word and the streak badge at bronze.
  statistik(work() / "stats.json", {{6, 9994}, {5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}});
  b_->refresh();
  QObject* s = seite("Abzeichen");
  const QVariantMap stand = b_->_get_abzeichen_stand();
  ASSERT_EQ(stand.value("erreicht").toInt(), 2);
  EXPECT_EQ(text(s, "abzeichenZahl"), b_->trv("badges.count", stand).toStdString());
  EXPECT_FALSE(teil(s, "abzeichenTor")->property("visible").toBool());
  EXPECT_FALSE(teil(s, "vitrine_0")->property("enabled").toBool());

  const struct {
    const char* feld;
    const char* vitrine;
  } schritte[] = {{"abzeichen_woerter_bronze", "woerter:bronze"},
                  {"abzeichen_woerter_silber", "woerter:bronze"},
                  {"abzeichen_laengste_serie_bronze", "woerter:bronze,laengste_serie:bronze"},
                  {"vitrine_0", "laengste_serie:bronze"}};
  for (const auto& schritt : schritte) {
    klick(s, schritt.feld);
    EXPECT_EQ(json_wert::als_text(cfg_.get("abzeichen_vitrine", "")), schritt.vitrine) << schritt.feld;
  }
  EXPECT_TRUE(b_->avatar_upload_geplant());
  const QVariantList liste = b_->_get_abzeichen_liste();
  const auto serie = std::find_if(liste.begin(), liste.end(), [](const QVariant& a) {
    return a.toMap().value("familie") == "laengste_serie" && a.toMap().value("stufe") == "bronze";
  });
  ASSERT_NE(serie, liste.end());
  EXPECT_EQ(text(s, "vitrine_0"), serie->toMap().value("name").toString().toStdString());
}

TEST_F(BrueckeSeiten, AnAvatarChangeOnItsPageIsUploadedOnceThreeSecondsLater) {
  std::vector<Json> hochgeladen;
  b_->set_avatar_senden([&](const Json& body) {
    std::lock_guard lock(m);
    hochgeladen.push_back(body);
    return true;
  });
  QString frei;
  for (const QVariant& p : b_->_get_avatar_teile_stand())
    if (frei.isEmpty() && p.toMap().value("fach") == "brille" && p.toMap().value("tragbar").toBool())
      frei = p.toMap().value("teil").toString();
  ASSERT_FALSE(frei.isEmpty());
  const QString farbe = b_->_get_avatar_palette().at(2).toString();

  QObject* s = seite("Avatar");
  klick(s, "farbe_2");
  takt->advance(1000ms);
  klick(s, ("teil_" + frei.toStdString()).c_str());
  EXPECT_EQ(json_wert::als_text(cfg_.get("avatar_farbe", "")), farbe.toStdString());
  EXPECT_EQ(teil(s, "eigeneFigur")->property("brille").toString(), frei);
  takt->advance(2999ms);
  ruhig();
  EXPECT_TRUE(hochgeladen.empty());
  takt->advance(1ms);
  ruhig();
  {
    std::lock_guard lock(m);
    ASSERT_EQ(hochgeladen.size(), 1u);
    EXPECT_EQ(hochgeladen[0].value("avatar_farbe", ""), farbe.toStdString());
    EXPECT_EQ(hochgeladen[0].value("avatar_brille", ""), frei.toStdString());
  }
  // A second click takes the part off again.
  klick(s, ("teil_" + frei.toStdString()).c_str());
  EXPECT_EQ(json_wert::als_text(cfg_.get("avatar_brille", "")), "");
  EXPECT_EQ(teil(s, "eigeneFigur")->property("brille").toString(), "");
}

// Held back, the sheet stays shut and draws nothing; let through, it gives
// the figure a colour; later closes it for good.
TEST_F(BrueckeSeiten, TheAvatarStartSheetWaitsWhileHeldBackAndClosesForGood) {
  anmelden();
  QObject* blatt = laden(QML / "avatar" / "AvatarStartBlatt.qml", {{"zurueckgehalten", true}});
  ASSERT_TRUE(b_->_get_avatar_start_faellig());
  EXPECT_FALSE(blatt->property("visible").toBool());
  EXPECT_EQ(b_->_get_avatar_farbe(), "");

  blatt->setProperty("zurueckgehalten", false);
  EXPECT_TRUE(blatt->property("visible").toBool());
  EXPECT_TRUE(b_->_get_avatar_palette().contains(b_->_get_avatar_farbe()));

  klick(blatt, "avatarStartSpaeter");
  EXPECT_FALSE(blatt->property("visible").toBool());
  EXPECT_FALSE(b_->_get_avatar_start_faellig());
  EXPECT_EQ(cfg_.get("avatar_start_gezeigt", false), true);
}

}  // namespace
}  // namespace quorvel::start
