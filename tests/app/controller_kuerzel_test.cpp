#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "account/legal_acceptance.h"
#include "controller_fixture.h"
#include "dictation/audio/audio_recorder.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


class ControllerKuerzelTest : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    b.aufnahme.start_recording = [this](controller::Controller& c) {
      spur.push_back("start:" + c.discord_quelle());
      if (discord_wartet) {
        c.lage().discord_pending = true;
      } else {
        c.set_recorder(std::make_shared<audio::AudioRecorder>());
      }
    };
    b.aufnahme.finish_recording = [this](controller::Controller& c) {
      spur.push_back("finish");
      c.set_recorder(nullptr);
    };
    b.aufnahme.abbrich_nachbesserung = [this](controller::Controller&) {
      spur.push_back("abbrich");
      return nachbesserung_lief;
    };
    b.aufnahme.on_ki_original_request = [this](controller::Controller&) { spur.push_back("original"); };
  }
  // What happened, then the flags that tell the decisions apart.
  std::vector<std::string> ergebnis(controller::Controller& c) {
    std::vector<std::string> r = spur;
    if (c.lage().discord_cancelled) r.push_back("abgebrochen");
    // The set-up hint shows in the welcome window, or in the banner without one.
    const QQuickWindow* welcome = c.window()->welcome();
    const bool im_welcome = welcome && !welcome->property("setupHint").toString().isEmpty();
    if (c.banner_quelle() == "einrichtung" || im_welcome) r.push_back("einrichtung");
    if (!vorschau.empty()) r.push_back("vorschau:" + vorschau);
    return r;
  }
  std::unique_ptr<controller::Controller> bauen_mit_vorschau() {
    auto c = bauen();
    QObject::connect(c.get(), &controller::Controller::sig_preview, c.get(), [this](const QString& t) { vorschau = t.toStdString(); });
    return c;
  }
  std::vector<std::string> spur;
  std::string vorschau;
  bool discord_wartet = false;
  bool nachbesserung_lief = false;
};

using Spur = std::vector<std::string>;

// One state at a time, each event in turn (the table of the entry points).
TEST_F(ControllerKuerzelTest, EachEventPassesItsGatesInOrder) {
  struct Lage {
    const char* name;
    std::function<void(controller::Controller&)> herstellen;
  };
  auto bereit = [](controller::Controller& c) { Q_EMIT c.window()->backend()->welcomeFinished(); };
  const std::vector<Lage> lagen{
      {"nicht bereit", [](controller::Controller&) {}},
      {"bereit", [&](controller::Controller& c) { bereit(c); }},
      {"aufnahme", [&](controller::Controller& c) {
         bereit(c);
         c.set_recorder(std::make_shared<audio::AudioRecorder>());
       }},
      {"discord wartet", [&](controller::Controller& c) {
         bereit(c);
         discord_wartet = true;
         c.on_ptt_pressed();
         spur.clear();
       }},
      {"busy mit angebot", [&](controller::Controller& c) {
         bereit(c);
         c.lage().busy = true;
         c.lage().ki_original_request = true;
       }},
      {"busy", [&](controller::Controller& c) {
         bereit(c);
         c.lage().busy = true;
       }},
      {"pausiert", [&](controller::Controller& c) {
         bereit(c);
         c.lage().paused = true;
       }},
      {"erfasst", [&](controller::Controller& c) {
         bereit(c);
         c.on_capture(true);
       }},
      {"schliesst", [&](controller::Controller& c) {
         bereit(c);
         c.lage().diktat_schliesst = true;
       }},
  };
  const std::string beschaeftigt = "vorschau:" + verdrahtung::nachbarn::alle().oberflaeche.t("main.noch_beschaeftigt", {});
  struct Erwartet {
    Spur druck, toggle, loslassen, sturm;
  };
  const std::map<std::string, Erwartet> tabelle{
      {"nicht bereit", {{"einrichtung"}, {"einrichtung"}, {}, {}}},
      {"bereit", {{"start:ptt"}, {"start:toggle"}, {}, {}}},
      {"aufnahme", {{}, {"finish"}, {"finish"}, {"finish"}}},
      {"discord wartet", {{"start:ptt"}, {"abgebrochen"}, {"abgebrochen"}, {"abgebrochen"}}},
      {"busy mit angebot", {{"original"}, {"original"}, {}, {}}},
      {"busy", {{"abbrich", beschaeftigt}, {"abbrich", beschaeftigt}, {}, {}}},
      {"pausiert", {{}, {}, {}, {}}},
      {"erfasst", {{}, {}, {}, {}}},
      {"schliesst", {{}, {}, {}, {}}},
  };
  struct Ereignis {
    const char* name;
    void (controller::Controller::*aufruf)();
    Spur Erwartet::*erwartet;
  };
  for (const Ereignis& e : {Ereignis{"druck", &controller::Controller::on_ptt_pressed, &Erwartet::druck},
                            Ereignis{"toggle", &controller::Controller::on_toggle, &Erwartet::toggle},
                            Ereignis{"loslassen", &controller::Controller::on_ptt_released, &Erwartet::loslassen},
                            Ereignis{"sturm", &controller::Controller::on_hotkey_storm, &Erwartet::sturm}}) {
    for (const Lage& l : lagen) {
      SCOPED_TRACE(std::string(e.name) + " / " + l.name);
      spur.clear();
      vorschau.clear();
      discord_wartet = false;
      auto c = bauen_mit_vorschau();
      l.herstellen(*c);
      (c.get()->*e.aufruf)();
      EXPECT_EQ(ergebnis(*c), tabelle.at(l.name).*e.erwartet);
    }
  }
}

TEST_F(ControllerKuerzelTest, TheHeldKeyDisplayFollowsTheKeyButNotWithDiscordMute) {
  for (bool automute : {false, true}) {
    SCOPED_TRACE(automute);
    auto cfg = std::make_unique<config::Config>();
    cfg->set("discord_automute", automute);
    auto c = bauen(std::move(cfg));
    const fenster::Hauptbruecke& br = *c->window()->backend();
    c->on_ptt_pressed();  // not ready: the display still shows the key
    EXPECT_TRUE(br.ptt_active());
    c->on_ptt_released();
    EXPECT_FALSE(br.ptt_active());
    Q_EMIT c->window()->backend()->welcomeFinished();
    c->on_ptt_pressed();
    EXPECT_EQ(br.ptt_active(), !automute);
    c->on_ptt_released();
    EXPECT_FALSE(br.ptt_active());
  }
  EXPECT_EQ(spur, (Spur{"start:ptt", "finish", "start:ptt", "finish"}));
}

// A pending start by the toggle is not the push-to-talk key's to cancel.
TEST_F(ControllerKuerzelTest, AReleaseCancelsOnlyAStartThePressAskedFor) {
  discord_wartet = true;
  auto c = bauen();
  Q_EMIT c->window()->backend()->welcomeFinished();
  c->on_toggle();
  c->on_ptt_released();
  EXPECT_FALSE(c->lage().discord_cancelled);
  EXPECT_EQ(c->discord_quelle(), "toggle");
}

TEST_F(ControllerKuerzelTest, WhileTheSettingsCaptureAShortcutTheKeysStartNothing) {
  auto c = bauen();
  Q_EMIT c->window()->backend()->welcomeFinished();
  Q_EMIT c->window()->capture_active(true);
  c->on_toggle();
  Q_EMIT c->window()->capture_active(false);
  c->on_toggle();
  EXPECT_EQ(spur, (Spur{"start:toggle"}));
}

TEST_F(ControllerKuerzelTest, AToggleStartedRecordingEndsOnTheReleaseOfTheKey) {
  auto c = bauen();
  Q_EMIT c->window()->backend()->welcomeFinished();
  c->on_toggle();
  c->on_ptt_pressed();
  c->on_ptt_released();
  EXPECT_EQ(spur, (Spur{"start:toggle", "finish"}));
}

TEST_F(ControllerKuerzelTest, AKeyPressDuringTheCorrectionCancelsIt) {
  nachbesserung_lief = true;
  auto c = bauen_mit_vorschau();
  Q_EMIT c->window()->backend()->welcomeFinished();
  c->lage().busy = true;
  c->on_ptt_pressed();
  EXPECT_EQ(vorschau, verdrahtung::nachbarn::alle().oberflaeche.t("main.nachbesserung.abbruch", {}));
  EXPECT_FALSE(vorschau.empty());
}

TEST_F(ControllerKuerzelTest, ASetupInFrontExplainsItselfAnywhereElseTheHintShows) {
  struct Fall {
    bool sichtbar, aktiv, onboarding;
    bool hinweis;
  };
  for (const Fall& f : {Fall{true, true, true, false}, Fall{true, false, true, true}, Fall{true, true, false, true},
                        Fall{false, false, true, true}}) {
    SCOPED_TRACE(::testing::Message() << f.sichtbar << f.aktiv << f.onboarding);
    auto c = bauen();
    c->window()->backend()->set_onboarding_visible(f.onboarding);
    QWindow anderes;
    if (f.sichtbar) {
      ASSERT_TRUE(c->window()->show_welcome());
      QWindow* ziel = f.aktiv ? static_cast<QWindow*>(c->window()->welcome()) : &anderes;
      ziel->show();
      ziel->requestActivate();
      ASSERT_TRUE(QTest::qWaitFor([&] { return ziel->isActive(); }, 10000));
    }
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
    c->on_ptt_pressed();
    EXPECT_EQ(log().find("Aufnahmestart abgelehnt") != std::string::npos, f.hinweis) << log();
    // With a setup window to show, the hint goes into it, not into the banner.
    const QQuickWindow* welcome = c->window()->welcome();
    EXPECT_EQ(!welcome || welcome->property("setupHint").toString().isEmpty(), !f.hinweis);
    EXPECT_EQ(c->banner_quelle(), "");
  }
}

// The legal mask over the set-up (a signed-in account, newer terms) covers
// the set-up's own words: a press or a toggle under it starts nothing and
// says what a dictation refused for the terms says. With the terms accepted
// the set-up in front explains itself as before.
TEST_F(ControllerKuerzelTest, APressUnderTheLegalMaskOverTheSetUpSaysWhy) {
  b.konto_laden = [] { return Json{{"email", "neu@example.org"}, {"refresh_token", "r-1"}}; };
  const std::string grund = verdrahtung::nachbarn::alle().oberflaeche.t("diktat.fehler.rechtsbestaetigung", {});
  for (const bool angenommen : {false, true}) {
    for (void (controller::Controller::*aufruf)() : {&controller::Controller::on_ptt_pressed, &controller::Controller::on_toggle}) {
      SCOPED_TRACE(::testing::Message() << (angenommen ? "accepted" : "mask stands") << " "
                                        << (aufruf == &controller::Controller::on_toggle ? "toggle" : "press"));
      b.legal_guard = [angenommen] { return angenommen; };
      spur.clear();
      auto c = bauen();
      std::vector<std::string> fehler;
      QObject::connect(c.get(), &controller::Controller::sig_error, c.get(),
                       [&](const QString& t) { fehler.push_back(t.toStdString()); });
      c->window()->backend()->set_onboarding_visible(true);
      ASSERT_TRUE(c->window()->show_welcome());
      QWindow* welcome = c->window()->welcome();
      welcome->requestActivate();
      ASSERT_TRUE(QTest::qWaitFor([&] { return welcome->isActive(); }, 10000));
      std::filesystem::remove(config::appdata_dir() / "quorvel.log");
      (c.get()->*aufruf)();
      EXPECT_TRUE(spur.empty()) << "nothing starts before the set-up is done";
      EXPECT_EQ(fehler, angenommen ? std::vector<std::string>{} : std::vector<std::string>{grund});
      EXPECT_EQ(log().find("Aufnahmestart abgelehnt: es fehlt: rechtsbestaetigung") != std::string::npos, !angenommen)
          << log();
      EXPECT_EQ(welcome->property("setupHint").toString(), QString()) << "no hint under the mask";
      welcome->hide();
    }
  }
}

TEST_F(ControllerKuerzelTest, ExternalCommandsActOnlyWhenNeeded) {
  struct Fall {
    const char* befehl;
    bool laeuft;
    Spur erwartet;
  };
  for (const Fall& f : {Fall{"start", true, {}}, Fall{"stop", false, {}}, Fall{"start", false, {"start:toggle"}},
                        Fall{"stop", true, {"finish"}}, Fall{"toggle", false, {"start:toggle"}},
                        Fall{"toggle", true, {"finish"}}, Fall{"unsinn", false, {}}}) {
    SCOPED_TRACE(std::string(f.befehl) + (f.laeuft ? " laeuft" : ""));
    spur.clear();
    auto c = bauen();
    Q_EMIT c->window()->backend()->welcomeFinished();
    if (f.laeuft) c->set_recorder(std::make_shared<audio::AudioRecorder>());
    c->sig_extern(f.befehl);
    QCoreApplication::processEvents();
    EXPECT_EQ(spur, f.erwartet);
    EXPECT_NE(log().find(std::string("[----] extern: ") + f.befehl + "\n"), std::string::npos);
  }
}

TEST_F(ControllerKuerzelTest, NoTextIsProcessedWithoutTheAcceptedTerms) {
  auto c = bauen();
  if (account::legal_acceptance::local_access_allowed()) GTEST_SKIP() << "terms accepted on this machine";
  try {
    c->require_legal_proof();
    FAIL() << "no refusal";
  } catch (const controller::LegalProofMissing& e) {
    EXPECT_STREQ(e.what(), "Rechtsbestätigung fehlt. Keine Verarbeitung oder Zustellung.");
  }
}

}  // namespace
}  // namespace quorvel::start
