#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSoundEffect>

#include <regex>

#include "app/verdrahtung/nachbarn.h"
#include "meldungen_fixture.h"
#include "overlays/untertitel/untertitel.h"

namespace quorvel::start {
namespace {

using testing_meld::Ballons;
using testing_meld::Karte;

class MeldungenPille : public testing_meld::MeldungenFixture {
 protected:
  static std::string satz(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
    return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
  }
  static std::string fehler_titel() { return "Quorvel - " + satz("main.error"); }
  bool ton_gespielt() { return c->sound().gespielt(fenster::SoundPlayer::FEHLER_DATEI) > 0; }
  void fehler(const std::string& code, const std::string& kurz, bool wiederholbar) {
    Q_EMIT c->sig_diktat_fehler(QString::fromStdString(code), QString::fromStdString(kurz), wiederholbar);
    zustellen();
  }
};

// The pill speaks only once the interface is ready, or during the trial
// dictation, which also hears the code in its test field.
TEST_F(MeldungenPille, TheErrorCardFollowsTheInterfaceGate) {
  struct Fall {
    bool bereit;
    bool probe;
    bool gezeigt;
  };
  for (const Fall f : {Fall{false, false, false}, Fall{true, false, true}, Fall{false, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "bereit " << f.bereit << " probe " << f.probe);
    karten.clear();
    starten({{"sound_volume", 20}});
    bruecke().set_onboarding_visible(true);
    if (f.bereit) bereit();
    if (f.probe) Q_EMIT bruecke().onbTestActiveChanged(true);
    fehler("D-301", "Nichts verstanden", true);
    const std::vector<Karte> erwartet{{"Nichts verstanden", "D-301", true, std::nullopt}};
    EXPECT_EQ(karten, f.gezeigt ? erwartet : std::vector<Karte>{});
    EXPECT_EQ(ton_gespielt(), f.gezeigt);
    EXPECT_EQ(ballons, Ballons{});
    using Meldung = std::vector<std::pair<QString, QString>>;
    const Meldung probe{{"erkennung", "D-301"}};
    EXPECT_EQ(bruecke().onboarding_test_fehler(), f.probe ? probe : Meldung{});
  }
}

TEST_F(MeldungenPille, WithoutBeepTheCardComesWithoutTone) {
  starten({{"sound_volume", 20}, {"beep", false}});
  bereit();
  fehler("D-301", "Nichts verstanden", false);
  EXPECT_EQ(karten, (std::vector<Karte>{{"Nichts verstanden", "D-301", false, std::nullopt}}));
  EXPECT_FALSE(ton_gespielt());
}

// A pill that cannot show the card hands it to the tray, with the id of the
// log entry beside the code.
TEST_F(MeldungenPille, AFailingCardGoesToTheTrayWithItsLogId) {
  starten();
  bereit();
  pille->scheitern = true;
  for (const std::string kurz : {"Nichts verstanden", ""}) {
    ballons.clear();
    fehler("D-301", kurz, true);
    ASSERT_EQ(ballons.size(), 1u);
    EXPECT_EQ(ballons[0].first, fehler_titel());
    std::smatch m;
    const std::string text = ballons[0].second;
    ASSERT_TRUE(std::regex_match(text, m, std::regex("(.*)\\(D-301, ([0-9a-f]{6})\\)"))) << text;
    EXPECT_EQ(m[1].str(), kurz.empty() ? "" : kurz + " ");
    EXPECT_NE(log().find("[" + m[2].str() + "] pille_fehler: "), std::string::npos);
  }
}

TEST_F(MeldungenPille, HintsKeepTheGateAndTheirSeconds) {
  starten();
  Q_EMIT c->sig_diktat_hinweis("zu kurz");
  zustellen();
  EXPECT_EQ(karten, std::vector<Karte>{}) << "before the interface is ready";
  bereit();
  Q_EMIT c->sig_diktat_hinweis("zu kurz");
  Q_EMIT c->sig_diktat_hinweis_lang("halte die Taste", 60.0);
  zustellen();
  EXPECT_EQ(karten, (std::vector<Karte>{{"zu kurz", "", false, std::nullopt}, {"halte die Taste", "", false, 60.0}}));
  EXPECT_FALSE(ton_gespielt());

  pille->scheitern = true;
  Q_EMIT c->sig_diktat_hinweis_lang("halte die Taste", 60.0);
  zustellen();
  EXPECT_NE(log().find("] pille_hinweis_lang: "), std::string::npos);
}

TEST_F(MeldungenPille, RepeatWithoutARememberedRecordingTakesTheNewest) {
  starten();
  Q_EMIT pille->wiederholen();
  zustellen();
  EXPECT_NE(log().find("[----] diktat: wiederholen angefragt: neueste Aufnahme"), std::string::npos);
}

TEST_F(MeldungenPille, AResultFinishesTheBoxRefreshesTheHistoryAndFeedsTheTrialField) {
  starten();
  bereit();
  c->untertitel()->aktiv = true;
  c->untertitel()->start();
  // The binding's first refresh came before.
  const int vorher = bruecke().verlauf_erneuert();
  Q_EMIT c->sig_result("Hallo");
  zustellen();
  EXPECT_EQ(c->untertitel()->phase(), "fertig");
  EXPECT_EQ(bruecke().verlauf_erneuert(), vorher + 1);
  EXPECT_EQ(bruecke().onboarding_test_text(), "") << "outside the onboarding nothing is stored";

  bruecke().set_onboarding_visible(true);
  Q_EMIT c->sig_result("  Hallo Welt ");
  zustellen();
  EXPECT_EQ(bruecke().verlauf_erneuert(), vorher + 2);
  EXPECT_EQ(bruecke().onboarding_test_text(), "Hallo Welt");
}

TEST_F(MeldungenPille, TheUncorrectedTextIsAskedForOnlyWhileTheAiStepWaits) {
  int genommen = 0;
  b.aufnahme.on_ki_original_request = [&](controller::Controller&) { ++genommen; };
  starten();
  Q_EMIT pille->originalRequested();
  zustellen();
  EXPECT_EQ(genommen, 0);
  c->lage().ki_original_request = true;
  Q_EMIT pille->originalRequested();
  zustellen();
  EXPECT_EQ(genommen, 1);
}

TEST_F(MeldungenPille, AnErrorSentenceBecomesABalloonAndALogLine) {
  starten();
  Q_EMIT c->sig_error("Kein Mikrofon gefunden (D-201)");
  zustellen();
  EXPECT_EQ(ballons, (Ballons{{fehler_titel(), "Kein Mikrofon gefunden (D-201)"}}));
  EXPECT_NE(log().find("[----] error: Kein Mikrofon gefunden (D-201)"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::start
