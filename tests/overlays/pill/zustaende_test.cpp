#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include <pthread.h>

#include "core/logdatei.h"
#include "pill_zugang.h"
#include "watch/qt/fadenwache.h"
#include "faden_nachsicht.h"

namespace quorvel::ui::pill {
namespace {

using Zugang = PillTestzugang;
using std::chrono::milliseconds;
constexpr double START = testing::VirtuelleZeit::START;

class Zustaende : public PillTest {};

struct Eintritt {
  const char* state;
  bool sichtbar;
};

class ZustandEintritt : public PillTest, public ::testing::WithParamInterface<Eintritt> {};

TEST_P(ZustandEintritt, ShowsEveryStateButIdleAndRunsTheClockWhileShown) {
  Pill p(umgebung.umgebung());
  umgebung.zeit->vor(milliseconds(500));
  p.set_state(GetParam().state);
  const bool gezeigt = GetParam().sichtbar;
  EXPECT_EQ(Zugang::state(p), GetParam().state);
  EXPECT_EQ(p.isVisible(), gezeigt);
  EXPECT_EQ(Zugang::timer(p)->isActive(), gezeigt);
  EXPECT_EQ(Zugang::enter_t0(p), gezeigt ? START + 0.5 : 0.0);
  EXPECT_EQ(Zugang::state_t0(p), gezeigt ? START + 0.5 : START);
  EXPECT_EQ(Zugang::done_t0(p), std::string(GetParam().state) == "done" ? START + 0.5 : 0.0);
}

INSTANTIATE_TEST_SUITE_P(Zustaende, ZustandEintritt,
                         ::testing::Values(Eintritt{"idle", false}, Eintritt{"listening", true},
                                           Eintritt{"loading", true}, Eintritt{"transcribing", true},
                                           Eintritt{"inserting", true}, Eintritt{"done", true},
                                           Eintritt{"fehler", true}));

TEST_F(Zustaende, IdleHidesStopsAndClearsWhatTheDictationLeft) {
  Pill p(umgebung.umgebung());
  p.set_state("listening");
  umgebung.zeit->vor(milliseconds(300));
  p.set_state("transcribing");
  EXPECT_EQ(Zugang::enter_t0(p), START) << "only leaving idle stamps the entry";
  p.set_preview("Hallo");
  p.set_progress(1, 4);
  p.set_progress_note("Teil 1");
  Zugang::partikel(p, 0, 0, 0, 0, 1.0);
  p.set_state("idle");
  EXPECT_FALSE(p.isVisible());
  EXPECT_FALSE(Zugang::timer(p)->isActive());
  EXPECT_EQ(Zugang::preview(p), "");
  EXPECT_TRUE(Zugang::parts(p).empty());
  EXPECT_FALSE(Zugang::progress(p));
  EXPECT_EQ(Zugang::progress_note(p), "");
  EXPECT_EQ(Zugang::enter_t0(p), 0.0);
  // Idle again: hidden and stopped again, the stamp of the change stays.
  umgebung.zeit->vor(milliseconds(300));
  p.set_state("idle");
  EXPECT_EQ(Zugang::state_t0(p), START + 0.3);
  EXPECT_FALSE(p.isVisible());
}

TEST_F(Zustaende, ThePreviewStaysThroughShownStates) {
  Pill p(umgebung.umgebung());
  p.set_preview("vorher");
  p.set_state("listening");
  p.set_state("done");
  EXPECT_EQ(Zugang::preview(p), "vorher");
}

TEST_F(Zustaende, RecognitionEndingInDoneArmsTheBarsEndingAndClearsTheProgress) {
  Pill p(umgebung.umgebung());
  p.set_state("transcribing");
  p.set_progress(3, 8);
  p.set_progress_note("  fast fertig ");
  umgebung.zeit->vor(milliseconds(125));  // half faded in
  p.set_state("done");
  ASSERT_TRUE(Zugang::ausklang(p));
  EXPECT_EQ(Zugang::ausklang(p)->t0, START + 0.125);
  EXPECT_EQ(Zugang::ausklang(p)->von, 0.375);
  EXPECT_NEAR(Zugang::ausklang(p)->ein0, 0.5, 1e-12);
  EXPECT_FALSE(Zugang::progress(p));
  EXPECT_EQ(Zugang::progress_t0(p), 0.0);
  EXPECT_EQ(Zugang::progress_note(p), "");

  p.set_state("listening");
  EXPECT_FALSE(Zugang::ausklang(p));
  p.set_state("done");
  EXPECT_FALSE(Zugang::ausklang(p)) << "only recognition ends in a sweep";
}

TEST_F(Zustaende, ADoneWithoutProgressArmsNoSweep) {
  Pill p(umgebung.umgebung());
  p.set_state("transcribing");
  p.set_state("done");
  EXPECT_FALSE(Zugang::ausklang(p));
}

TEST_F(Zustaende, TranscribingKeepsItsProgressAndLoadingClearsIt) {
  Pill p(umgebung.umgebung());
  p.set_state("transcribing");
  p.set_progress(2, 5);
  p.set_progress_note("Teil 2");
  p.set_state("transcribing");
  EXPECT_EQ(Zugang::progress(p), (std::pair{2, 5}));
  EXPECT_EQ(Zugang::progress_note(p), "Teil 2");
  p.set_state("loading");
  EXPECT_FALSE(Zugang::progress(p));
  EXPECT_EQ(Zugang::progress_note(p), "");
}

TEST_F(Zustaende, DoneHidesItself850MillisecondsLater) {
  Pill p(umgebung.umgebung());
  p.set_state("done");
  umgebung.zeit->vor(milliseconds(849));
  EXPECT_EQ(Zugang::state(p), "done");
  umgebung.zeit->vor(milliseconds(1));
  EXPECT_EQ(Zugang::state(p), "idle");
  EXPECT_FALSE(p.isVisible());
  EXPECT_FALSE(Zugang::timer(p)->isActive());
}

TEST_F(Zustaende, TheAutoHideLeavesANewDictationAlone) {
  Pill p(umgebung.umgebung());
  p.set_state("done");
  umgebung.zeit->vor(milliseconds(400));
  p.set_state("listening");
  umgebung.zeit->vor(milliseconds(600));
  EXPECT_EQ(Zugang::state(p), "listening");
  EXPECT_TRUE(p.isVisible());
}

// The hide is not tied to the "done" that scheduled it.
TEST_F(Zustaende, AnEarlierDonesTimerHidesALaterDoneEarly) {
  Pill p(umgebung.umgebung());
  p.set_state("done");
  umgebung.zeit->vor(milliseconds(300));
  p.set_state("listening");
  umgebung.zeit->vor(milliseconds(300));
  p.set_state("done");
  EXPECT_EQ(Zugang::done_t0(p), START + 0.6);
  umgebung.zeit->vor(milliseconds(250));
  EXPECT_EQ(Zugang::state(p), "idle");
  EXPECT_EQ(umgebung.zeit->offen(), 1u);
}

TEST_F(Zustaende, ARepeatedDoneStampsAgainAndSchedulesOneMoreHide) {
  Pill p(umgebung.umgebung());
  p.set_state("done");
  umgebung.zeit->vor(milliseconds(200));
  p.set_state("done");
  EXPECT_EQ(Zugang::done_t0(p), START + 0.2);
  EXPECT_EQ(Zugang::state_t0(p), START);
  EXPECT_EQ(umgebung.zeit->offen(), 2u);
  umgebung.zeit->vor(milliseconds(650));
  EXPECT_EQ(Zugang::state(p), "idle");
}

TEST_F(Zustaende, AHideScheduledForAPillThatIsGoneIsDropped) {
  auto p = std::make_unique<Pill>(umgebung.umgebung());
  p->set_state("done");
  p.reset();
  umgebung.zeit->vor(milliseconds(850));
  EXPECT_EQ(umgebung.zeit->offen(), 0u);
}

TEST_F(Zustaende, LeavingTheCardResetsThePointerAndRefitsTheWindow) {
  Pill p(umgebung.umgebung());
  const QRect skin_platz = p.geometry();
  p.set_state("fehler");
  p.setGeometry(100, 100, 400, 70);  // the card's own size and place
  p.setCursor(Qt::PointingHandCursor);
  p.set_state("fehler");
  EXPECT_EQ(p.cursor().shape(), Qt::PointingHandCursor) << "no change, no reset";
  EXPECT_EQ(p.geometry(), QRect(100, 100, 400, 70));
  p.set_state("listening");
  EXPECT_EQ(p.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(p.geometry(), skin_platz);
}

TEST_F(Zustaende, OtherChangesLeaveADraggedWindowWhereItWasDropped) {
  Pill p(umgebung.umgebung());
  p.set_state("listening");
  p.move(10, 20);
  p.set_state("transcribing");
  p.set_state("done");
  EXPECT_EQ(p.pos(), QPoint(10, 20));
}

struct Fortschritt {
  double fertig;
  double gesamt;
  std::optional<std::pair<int, int>> erwartet;
};

class SetProgress : public PillTest, public ::testing::WithParamInterface<Fortschritt> {};

TEST_P(SetProgress, StoresTheClampedShareOrNoBar) {
  Pill p(umgebung.umgebung());
  p.set_progress(GetParam().fertig, GetParam().gesamt);
  EXPECT_EQ(Zugang::progress(p), GetParam().erwartet);
  EXPECT_EQ(Zugang::progress_t0(p), GetParam().erwartet ? START : 0.0);
}

INSTANTIATE_TEST_SUITE_P(Werte, SetProgress,
                         ::testing::Values(Fortschritt{5, 3, std::pair{3, 3}}, Fortschritt{-2, 3, std::pair{0, 3}},
                                           Fortschritt{2.9, 4.0, std::pair{2, 4}},
                                           Fortschritt{-0.9, 4.0, std::pair{0, 4}}, Fortschritt{1, 0, std::nullopt},
                                           Fortschritt{1, -4, std::nullopt}, Fortschritt{1, 0.99, std::nullopt}));

class KeineZahl : public PillTest, public ::testing::WithParamInterface<std::pair<double, double>> {};

TEST_P(KeineZahl, ChangesNothing) {
  Pill p(umgebung.umgebung());
  p.set_progress(1, 4);
  umgebung.zeit->vor(milliseconds(100));
  p.set_progress(GetParam().first, GetParam().second);
  EXPECT_EQ(Zugang::progress(p), (std::pair{1, 4}));
  EXPECT_EQ(Zugang::progress_t0(p), START);
}

constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Werte, KeineZahl,
                         ::testing::Values(std::pair{NAN_, 4.0}, std::pair{1.0, NAN_}, std::pair{INF, 4.0},
                                           std::pair{1.0, -INF}, std::pair{1.0, 1e12}, std::pair{-3e9, 4.0}));

TEST_F(Zustaende, OnlyTheFirstKnownProgressStartsTheFadeIn) {
  Pill p(umgebung.umgebung());
  p.set_progress(1, 4);
  umgebung.zeit->vor(milliseconds(100));
  p.set_progress(2, 5);
  EXPECT_EQ(Zugang::progress(p), (std::pair{2, 5}));
  EXPECT_EQ(Zugang::progress_t0(p), START);
  p.set_progress(2, 0);
  EXPECT_EQ(Zugang::progress_t0(p), 0.0);
  p.set_progress(2, 5);
  EXPECT_EQ(Zugang::progress_t0(p), START + 0.1);
}

TEST_F(Zustaende, ARepeatedProgressNoteRequestsNoRepaint) {
  Pill p(umgebung.umgebung());
  p.set_state("transcribing");
  Malzaehler maler(p);
  EXPECT_GE(maler.bei([&] { p.set_progress_note("  Teil 3 von 8\t"); }), 1);
  EXPECT_EQ(Zugang::progress_note(p), "Teil 3 von 8");
  EXPECT_EQ(maler.bei([&] { p.set_progress_note("Teil 3 von 8"); }), 0);
  EXPECT_GE(maler.bei([&] { p.set_preview("neu"); }), 1);
}

TEST_F(Zustaende, ADemoShowsListeningForFourSeconds) {
  Pill p(umgebung.umgebung());
  p.demo();
  EXPECT_EQ(Zugang::demo_until(p), START + 4.0);
  EXPECT_EQ(Zugang::state(p), "listening");
  EXPECT_TRUE(p.isVisible());
  p.set_state("idle");
  EXPECT_EQ(Zugang::demo_until(p), START + 4.0) << "states never touch the demo";
}

TEST_F(Zustaende, ASkinChangeRecoloursOnlyThePillsCopyAndDropsItsCaches) {
  Pill p(umgebung.umgebung());
  p.set_state("listening");
  p.move(5, 5);
  Zugang::springs(p)[12].resize(12);
  Zugang::sp1(p)["r"] = Spring{};
  Zugang::extra(p)["malskin"] = 1;
  Zugang::partikel(p, 0, 0, 0, 0, 1.0);
  Zugang::impulses(p).push_back(START);
  Zugang::cap_level(p) = 0.4;
  Zugang::env(p) = 0.3;
  Zugang::agc(p) = 0.7;
  Zugang::phase(p) = 2.0;
  p.set_skin("kA", skins::Tripel{"#111111", "#222222", "#333333"});
  const skins::Skin& s = Zugang::skin(p);
  EXPECT_EQ(s.id, "kA");
  EXPECT_EQ(s.c1, "#111111");
  EXPECT_EQ(s.c2, "#222222");
  EXPECT_EQ(s.core, "#333333");
  EXPECT_EQ(skins::get_skin("kA").c1, "#f5f5f7");
  EXPECT_TRUE(Zugang::springs(p).empty());
  EXPECT_TRUE(Zugang::sp1(p).empty());
  EXPECT_TRUE(Zugang::extra(p).empty());
  EXPECT_TRUE(Zugang::parts(p).empty());
  EXPECT_TRUE(Zugang::impulses(p).empty());
  EXPECT_EQ(Zugang::cap_level(p), 0.0);
  EXPECT_EQ(Zugang::env(p), 0.3);
  EXPECT_EQ(Zugang::agc(p), 0.7);
  EXPECT_EQ(Zugang::phase(p), 2.0);
  EXPECT_EQ(p.geometry(), QRect(865, 956, 190, 61)) << "back at the default place of the new size";

  p.set_skin("gibt es nicht");
  EXPECT_EQ(Zugang::skin(p).id, "capsule");
  EXPECT_EQ(Zugang::skin(p).c1, "#5b8cff");
}

std::string lies(const std::filesystem::path& pfad) {
  std::ifstream ein(pfad);
  std::stringstream s;
  s << ein.rdbuf();
  return s.str();
}

// Each guarded operation, called from a worker: logged under its name, not
// run there, run later on the interface thread with the worker's arguments.
TEST_F(Zustaende, GuardedOperationsFromAWorkerAreLoggedAndRunQueued) {
  logdatei::vergessen();
  const auto log = work() / "quorvel.log";
  ::quorvel::testing::FadenNachsicht nachsicht;  // the carrying itself is under test
  ASSERT_TRUE(fadenwache::einrichten(log));
  Pill p(umgebung.umgebung());
  p.set_state("transcribing");
  std::thread([&] {
    pthread_setname_np(pthread_self(), "arbeiter");
    p.set_preview("aus dem Faden");
    p.set_progress(2, 7);
    p.set_progress_note(" Teil 2 ");
    p.set_skin("kB");
    p.begin_correction_wait();
    p.set_state("loading");
    p.end_correction_wait();
    p.demo(2.0);
  }).join();
  EXPECT_EQ(Zugang::state(p), "transcribing");
  EXPECT_EQ(Zugang::preview(p), "");
  EXPECT_EQ(Zugang::skin(p).id, "capsule");
  const std::string text = lies(log);
  for (const char* name : {"Pill.set_preview", "Pill.set_progress", "Pill.set_progress_note", "Pill.set_skin",
                           "Pill.begin_correction_wait", "Pill.set_state", "Pill.end_correction_wait", "Pill.demo"}) {
    EXPECT_NE(text.find(std::string("[W-101] faden: ") + name + " aus arbeiter"), std::string::npos) << name;
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(Zugang::preview(p), "aus dem Faden");
  EXPECT_EQ(Zugang::skin(p).id, "kB");
  EXPECT_EQ(Zugang::demo_until(p), START + 2.0);
  EXPECT_EQ(Zugang::state(p), "listening");
  EXPECT_FALSE(Zugang::correction_waiting(p));
  EXPECT_FALSE(Zugang::progress(p)) << "cleared by the queued state change after it";
}

TEST_F(Zustaende, TheLevelProviderMayBeSetFromAWorker) {
  Pill p(umgebung.umgebung());
  std::thread([&] { p.set_level_provider([] { return 0.5; }); }).join();
  EXPECT_EQ(Zugang::raw_level(p), 0.5);
  p.set_level_provider(nullptr);
  EXPECT_EQ(Zugang::raw_level(p), 0.0);
}

}  // namespace
}  // namespace quorvel::ui::pill
