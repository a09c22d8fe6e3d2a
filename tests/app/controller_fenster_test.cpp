#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <fstream>

#include "app/start/absturz_saetze.h"
#include "app/verdrahtung/nachbarn.h"
#include "controller_fixture.h"
#include "overlays/pill/pill.h"
#include "overlays/untertitel/untertitel.h"
#include "../overlays/pill/pill_umgebung.h"
#include "ui/widgets/tray.h"

namespace quorvel::start {
namespace {

class ControllerFensterTest : public testing_ctl::ControllerFixture {
 protected:
  // The failure window notes the reason it was shown with and whether a
  // splash still stood, then closes at once, as a user would.
  void kasten_notieren() {
    std::filesystem::path notiz = config::appdata_dir() / "kasten.txt";
    verdrahtung::nachbarn::alle().oberflaeche.fehlerfenster = [notiz](const std::string& grund) {
      int splashe = 0;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("quorvelStartSplash") && w->isVisible()) ++splashe;
      }
      std::ofstream(notiz) << splashe << "\n" << grund;
      return false;
    };
  }
  static std::string datei(const char* name) { return ::quorvel::testing::datei_lesen(config::appdata_dir() / name); }
};

using ControllerFensterDeathTest = ControllerFensterTest;

TEST_F(ControllerFensterDeathTest, AWindowThatCannotBeBuiltEndsTheStartWithS202) {
  kasten_notieren();
  b.fenster = [](controller::Controller&) -> std::unique_ptr<fenster::Hauptfenster> { throw std::runtime_error("Main.qml fehlt: roh"); };
  EXPECT_EXIT(
      {
        ::quorvel::testing::widget_app();
        for (int i = 0; i < 2; ++i) {
          auto* splash = new QWidget();
          splash->setObjectName(QStringLiteral("quorvelStartSplash"));
          splash->show();
        }
        bauen();
      },
      ::testing::ExitedWithCode(1), "");
  std::string crash = datei("crash.log");
  EXPECT_NE(crash.find("Oberflaeche nicht ladbar\nTraceback (most recent call last):"), std::string::npos) << crash;
  EXPECT_NE(crash.find("S-202"), std::string::npos) << crash;
  // The failure window, not the plain error box, with the user's sentence
  // as its reason and the raw error kept out of it.
  std::string kasten = datei("kasten.txt");
  EXPECT_EQ(kasten, "0\n" + satz("start.qml.allgemein", {{"app", "Quorvel"}})) << kasten;
}

TEST_F(ControllerFensterDeathTest, AFailedDeferredLoadRecordsOneLineAndRemovesTheRunMarker) {
  kasten_notieren();
  std::filesystem::path marke = config::appdata_dir() / "marke.txt";
  b.absturz.lauf_beenden = [marke](const std::filesystem::path&) { std::ofstream(marke) << "weg"; };
  EXPECT_EXIT(
      {
        auto c = bauen();
        controller::Controller::oberflaeche_fehlt(
            std::make_exception_ptr(std::runtime_error("Main.qml konnte nicht geladen werden: unbekannter Fehler")));
      },
      ::testing::ExitedWithCode(1), "");
  std::string crash = datei("crash.log");
  EXPECT_NE(crash.find("Oberflaeche nicht ladbar\nstd::runtime_error: Main.qml konnte nicht geladen werden: "
                       "unbekannter Fehler"),
            std::string::npos)
      << crash;
  EXPECT_EQ(crash.find("Traceback"), std::string::npos) << crash;
  EXPECT_EQ(datei("marke.txt"), "weg");
}

TEST_F(ControllerFensterTest, ThePillWaitsForTheInterfaceAndCatchesUpThroughItsMapping) {
  struct Fall {
    const char* letzter;
    bool pille_sichtbar;
  };
  for (const Fall& f : {Fall{"idle", false}, Fall{"loading", false}, Fall{"listening", true}}) {
    SCOPED_TRACE(f.letzter);
    auto c = bauen();
    EXPECT_FALSE(c->ui_ready());
    Q_EMIT c->sig_state(f.letzter);
    EXPECT_FALSE(c->pill().isVisible());
    Q_EMIT c->window()->backend()->welcomeFinished();
    EXPECT_TRUE(c->ui_ready());
    EXPECT_EQ(c->pill().isVisible(), f.pille_sichtbar);
    c->pill().hide();
    c->mark_ui_ready();
    EXPECT_FALSE(c->pill().isVisible());
  }
}

TEST_F(ControllerFensterTest, AWindowWithoutABridgeMakesTheInterfaceReadyAtOnce) {
  b.fenster = [](controller::Controller&) {
    auto w = std::make_unique<fenster::Hauptfenster>();
    delete w->backend();
    return w;
  };
  EXPECT_TRUE(bauen()->ui_ready());
}

TEST_F(ControllerFensterTest, ABackgroundLoadShowsNoPillButEveryOtherStatePassesUnchanged) {
  auto c = bauen();
  for (const char* state : {"idle", "listening", "transcribing", "inserting", "done", "fehler"}) {
    EXPECT_EQ(c->pille_zustand(state), state);
  }
  EXPECT_EQ(c->pille_zustand("loading"), "idle");
}

TEST_F(ControllerFensterTest, WorkFromAnyThreadRunsOnTheInterfaceThread) {
  auto c = bauen();
  std::thread::id lief;
  std::thread([&] { Q_EMIT c->sig_gui([&] { lief = std::this_thread::get_id(); }); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(lief, std::this_thread::get_id());
}

// What every display sees of one state once the interface is ready.
TEST_F(ControllerFensterTest, EachStateReachesEveryDisplay) {
  struct Fall {
    const char* state;
    const char* box;
    bool bereit;
    bool pille;
    bool aufnahme;
  };
  auto c = bauen();
  Q_EMIT c->window()->backend()->welcomeFinished();
  const fenster::Hauptbruecke& br = *c->window()->backend();
  for (const Fall& f : {Fall{"listening", "hoert", true, true, true}, Fall{"transcribing", "erkennt", true, true, false},
                        Fall{"done", "erkennt", true, true, false}, Fall{"loading", "erkennt", false, false, false},
                        Fall{"idle", "", true, false, false}}) {
    SCOPED_TRACE(f.state);
    Q_EMIT c->sig_state(f.state);
    EXPECT_EQ(c->untertitel()->phase(), f.box);
    EXPECT_TRUE(c->untertitel()->aktiv);
    EXPECT_EQ(br.engine_ready(), f.bereit);
    EXPECT_EQ(br.auslastung(), f.state);
    EXPECT_EQ(c->pill().isVisible(), f.pille);
    EXPECT_EQ(c->tray().recording(), f.aufnahme);
    EXPECT_EQ(br.status(), f.state);
    EXPECT_EQ(c->pill_state(), f.state);
  }
}

TEST_F(ControllerFensterTest, BeforeTheInterfaceIsReadyOnlyIdleReachesThePill) {
  auto c = bauen();
  c->pill().set_state("listening");
  Q_EMIT c->sig_state("transcribing");
  EXPECT_TRUE(c->pill().isVisible());
  EXPECT_EQ(c->window()->backend()->status(), "transcribing");
  Q_EMIT c->sig_state("listening");
  EXPECT_TRUE(c->tray().recording());
  Q_EMIT c->sig_state("idle");
  EXPECT_FALSE(c->pill().isVisible());
}

TEST_F(ControllerFensterTest, DoneReturnsToIdleUnlessAnotherStateCame) {
  struct Fall {
    const char* name;
    std::vector<std::pair<int, const char*>> folge;  // wait (ms) then state
    int idle_nach_ms;  // after the last state; -1: never
  };
  for (const Fall& f : {Fall{"done alone", {{0, "done"}}, 2500},
                        Fall{"listening in between", {{0, "done"}, {1000, "listening"}}, -1},
                        Fall{"two dones", {{0, "done"}, {1000, "done"}}, 2500}}) {
    SCOPED_TRACE(f.name);
    auto c = bauen();
    Q_EMIT c->window()->backend()->welcomeFinished();
    std::vector<QString> zustaende;
    QObject::connect(c.get(), &controller::Controller::sig_state, c.get(), [&](const QString& s) { zustaende.push_back(s); });
    for (auto [warten, state] : f.folge) {
      vor(warten);
      Q_EMIT c->sig_state(state);
    }
    const QString letzter = f.folge.back().second;
    vor(2499);
    EXPECT_EQ(c->window()->backend()->status(), letzter);
    vor(1);
    if (f.idle_nach_ms < 0) {
      vor(5000);
      EXPECT_EQ(c->window()->backend()->status(), letzter);
    } else {
      EXPECT_EQ(c->window()->backend()->status(), "idle");
      EXPECT_EQ(c->untertitel()->phase(), "");
      EXPECT_FALSE(c->pill().isVisible());
      EXPECT_EQ(std::count(zustaende.begin(), zustaende.end(), QString("idle")), 1);
    }
  }
}

TEST_F(ControllerFensterTest, TheTrialStepShowsThePillBeforeTheInterfaceIsReady) {
  auto c = bauen();
  fenster::Hauptbruecke& br = *c->window()->backend();
  Q_EMIT c->sig_state("listening");
  EXPECT_FALSE(c->pill().isVisible());
  Q_EMIT br.onbTestActiveChanged(true);
  EXPECT_TRUE(c->pill().isVisible());
  Q_EMIT c->sig_state("loading");  // a background load shows no pill
  EXPECT_FALSE(c->pill().isVisible());
  Q_EMIT c->sig_state("transcribing");
  Q_EMIT br.onbTestActiveChanged(false);
  EXPECT_FALSE(c->pill().isVisible());
  // Once the interface is ready, leaving the trial leaves the pill alone.
  Q_EMIT br.welcomeFinished();
  EXPECT_TRUE(c->pill().isVisible());
  Q_EMIT br.onbTestActiveChanged(true);
  Q_EMIT br.onbTestActiveChanged(false);
  EXPECT_TRUE(c->pill().isVisible());
}

// Signing in applies the account's settings, and the pill shows its look
// for a few seconds; a dictation begun in those seconds keeps its pill when
// the show's time runs out.
TEST_F(ControllerFensterTest, ADictationBegunDuringTheSkinShowKeepsItsPillWhenTheShowEnds) {
  ui::pill::testing::TestUmgebung pille;
  b.pill = [&pille] { return std::make_unique<ui::pill::Pill>(pille.umgebung()); };
  for (bool diktat : {false, true}) {
    SCOPED_TRACE(diktat);
    auto c = bauen();
    c->mark_ui_ready();
    Q_EMIT c->window()->skin_changed(QStringLiteral("pC"), QStringLiteral("solid"));
    ASSERT_TRUE(c->pill().isVisible()) << "the show";
    if (diktat) Q_EMIT c->sig_state("listening");
    pille.zeit->vor(std::chrono::seconds(5));
    auto* takt = c->pill().findChild<QTimer*>();
    ASSERT_NE(takt, nullptr);
    int ticks = 0;
    QObject::connect(takt, &QTimer::timeout, [&] { ++ticks; });
    // The pill's clock runs on the event loop; three of its ticks see the
    // show's end (the bound only stops a broken program from hanging).
    const auto grenze = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ticks < 3 && c->pill().isVisible() && std::chrono::steady_clock::now() < grenze) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ASSERT_TRUE(ticks >= 3 || !c->pill().isVisible());
    EXPECT_EQ(c->pill().isVisible(), diktat);
  }
}

TEST_F(ControllerFensterTest, PreviewTextGoesToTheBoxOnlyWhileItIsSwitchedOn) {
  for (bool an : {true, false}) {
    SCOPED_TRACE(an);
    auto cfg = std::make_unique<config::Config>();
    cfg->set("untertitel", an);
    auto c = bauen(std::move(cfg));
    Q_EMIT c->sig_state("listening");
    Q_EMIT c->sig_preview("hallo welt");
    EXPECT_EQ(c->untertitel()->text(), an ? "hallo welt" : "");
  }
}

TEST_F(ControllerFensterTest, StatesFromWorkersArriveOnTheInterfaceThreadInOrder) {
  auto c = bauen();
  std::vector<std::string> gesehen;
  QObject::connect(c.get(), &controller::Controller::sig_state, c.get(),
                   [&](const QString&) { gesehen.push_back(c->window()->backend()->status().toStdString()); });
  std::thread([&] {
    for (const char* s : {"listening", "transcribing", "done"}) Q_EMIT c->sig_state(s);
    c->ut_melde(&controller::Controller::sig_untertitel_teil, "erstes Stück");
  }).join();
  EXPECT_EQ(c->window()->backend()->status(), "idle") << "nothing arrived yet: the starting state";
  QCoreApplication::processEvents();
  // Each receiver ran after the state display, on this thread, in order.
  EXPECT_EQ(gesehen, (std::vector<std::string>{"listening", "transcribing", "done"}));
  EXPECT_EQ(c->untertitel()->phase(), "erkennt");
}

TEST_F(ControllerFensterTest, TheSubtitleSwitchReadsAsFalseWhenItCannotBeRead) {
  struct Fall {
    nlohmann::ordered_json wert;
    bool an;
  };
  for (const Fall& f : {Fall{true, true}, Fall{false, false}, Fall{nullptr, false}, Fall{"", false}, Fall{1, true}}) {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("untertitel", f.wert);
    EXPECT_EQ(bauen(std::move(cfg))->ut_an(), f.an) << f.wert.dump();
  }
}

}  // namespace
}  // namespace quorvel::start
