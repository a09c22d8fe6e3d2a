#include "overlays/pill/pill.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontInfo>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "data_folders.h"
#include "pill_umgebung.h"
#include "pill_zugang.h"
#include "watch/qt/fadenwache.h"
#include "faden_nachsicht.h"
#include "widgets_app.h"

namespace quorvel::ui::pill {

namespace {

using Zugang = PillTestzugang;

TEST_F(PillTest, AFreshPillIsHiddenIdleAndStill) {
  Pill p(umgebung.umgebung());
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(Zugang::state(p), "idle");
  EXPECT_FALSE(Zugang::timer(p)->isActive());
  EXPECT_EQ(Zugang::timer(p)->interval(), 26);
  EXPECT_EQ(Zugang::timer(p)->parent(), &p);
  EXPECT_EQ(Zugang::skin(p).id, "capsule");
  EXPECT_EQ(Zugang::bg_mode(p), "solid");
  EXPECT_FALSE(Zugang::reduced_motion(p));
  EXPECT_FALSE(Zugang::hinweis(p));
  EXPECT_DOUBLE_EQ(Zugang::dt(p), 1.0 / 36.0);
  EXPECT_EQ(Zugang::state_t0(p), testing::VirtuelleZeit::START);
  Zugang::erwarte_anfangswerte(p);
  EXPECT_EQ(p.parentWidget(), nullptr);
  EXPECT_TRUE(p.hasMouseTracking());
  EXPECT_TRUE(p.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(p.testAttribute(Qt::WA_ShowWithoutActivating));
  Qt::WindowFlags flags = p.windowFlags();
  for (Qt::WindowType f : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus}) {
    EXPECT_TRUE(flags.testFlag(f)) << f;
  }
  EXPECT_EQ(p.windowType(), Qt::Tool);
}

// The capsule's window is its size plus 5 px for the progress strip, its
// bottom edge 11 px above the work area's, centred (floor division, also for
// a work area narrower than the window).
struct Platz {
  QRect flaeche;
  QPoint erwartet;
};

class PillPlatz : public PillTest, public ::testing::WithParamInterface<Platz> {};

TEST_P(PillPlatz, SitsCentredAtTheBottomOfTheWorkArea) {
  umgebung.flaeche = GetParam().flaeche;
  Pill p(umgebung.umgebung());
  EXPECT_EQ(p.size(), QSize(224, 85));
  EXPECT_EQ(Zugang::bottom_gap(p), 11);
  EXPECT_EQ(p.pos(), GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(Flaechen, PillPlatz,
                         ::testing::Values(Platz{QRect(0, 0, 1920, 1040), QPoint(848, 944)},
                                           Platz{QRect(100, 50, 800, 600), QPoint(388, 554)},
                                           Platz{QRect(-1280, 0, 1280, 984), QPoint(-752, 888)},
                                           Platz{QRect(0, 0, 1, 400), QPoint(-112, 304)}));

// A card skin leaves 4 px under its body, so its window grows by 17 px and
// its gap shrinks from 40 to 23: the body stays 40 px above the work area's
// bottom edge, as the capsule's stays 16 px above it.
TEST_F(PillTest, FittingToACardSkinKeepsItsBodyInPlace) {
  umgebung.flaeche = QRect(100, 50, 800, 600);
  Pill p(umgebung.umgebung());
  Zugang::einpassen(p, "kA");
  EXPECT_EQ(p.size(), QSize(190, 61));
  EXPECT_EQ(Zugang::bottom_gap(p), 23);
  EXPECT_EQ(p.pos(), QPoint(405, 566));
  EXPECT_EQ(p.y() + Zugang::skin(p).h, 650 - 40);
  Zugang::einpassen(p, "eE");
  EXPECT_EQ(p.size(), QSize(224, 85));
  EXPECT_EQ(Zugang::bottom_gap(p), 11);
  EXPECT_EQ(p.y() + Zugang::skin(p).h, 650 - 16);
}

TEST_F(PillTest, WithoutAScreenTheWindowIsSizedButNotMoved) {
  umgebung.flaeche = std::nullopt;
  Pill p(umgebung.umgebung());
  EXPECT_EQ(p.size(), QSize(224, 85));
  EXPECT_EQ(p.pos(), QPoint(0, 0));
}

TEST_F(PillTest, TheProgramsSurroundingsCanBuildAPill) {
  Pill p;
  EXPECT_EQ(p.size(), QSize(224, 85));
  EXPECT_GT(Zugang::state_t0(p), 1e9);
}

struct Einstellung {
  std::optional<std::string> datei;  // none: no configuration file
  bool reduziert;
};

class PillReduziert : public PillTest, public ::testing::WithParamInterface<Einstellung> {};

TEST_P(PillReduziert, ReadsReducedMotionFromTheConfigurationWithoutWritingIt) {
  const auto pfad = config::CONFIG_PATH();
  std::filesystem::create_directories(pfad.parent_path());
  if (GetParam().datei) std::ofstream(pfad, std::ios::binary) << *GetParam().datei;
  Pill p(umgebung.umgebung());
  EXPECT_EQ(Zugang::reduced_motion(p), GetParam().reduziert);
  EXPECT_EQ(std::filesystem::exists(pfad), GetParam().datei.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Dateien, PillReduziert,
    ::testing::Values(Einstellung{std::nullopt, false}, Einstellung{"", false}, Einstellung{"{kaputt", false},
                      Einstellung{"[true]", false}, Einstellung{"true", false}, Einstellung{"{}", false},
                      Einstellung{R"({"reduced_motion": true})", true},
                      Einstellung{R"({"reduced_motion": false})", false},
                      Einstellung{R"({"reduced_motion": 1})", true}, Einstellung{R"({"reduced_motion": 0.0})", false},
                      Einstellung{R"({"reduced_motion": "ja"})", true}, Einstellung{R"({"reduced_motion": ""})", false},
                      Einstellung{R"({"reduced_motion": [0]})", true}, Einstellung{R"({"reduced_motion": {}})", false},
                      Einstellung{R"({"reduced_motion": null})", false},
                      Einstellung{"\xEF\xBB\xBF{\"reduced_motion\": true}", false},
                      Einstellung{"{\"reduced_motion\": true, \"x\": \"\xFF\"}", false}));

TEST_F(PillTest, AnUnreadableConfigurationMeansNoReducedMotion) {
  const auto pfad = config::CONFIG_PATH();
  std::filesystem::create_directories(pfad.parent_path());
  std::ofstream(pfad, std::ios::binary) << R"({"reduced_motion": true})";
  file_ops::set_fault_injector([](file_ops::Op op, const std::filesystem::path&) {
    return op == file_ops::Op::Read ? std::make_error_code(std::errc::io_error) : std::error_code();
  });
  Pill p(umgebung.umgebung());
  file_ops::set_fault_injector(nullptr);
  EXPECT_FALSE(Zugang::reduced_motion(p));
  EXPECT_TRUE(Zugang::reduced_motion(Pill(umgebung.umgebung())));
}

TEST_F(PillTest, TheFirstTickSetsTheTickLengthFromTheClock) {
  Pill p(umgebung.umgebung());
  EXPECT_DOUBLE_EQ(Zugang::dt(p), 1.0 / 36.0);
  Zugang::timer(p)->start();
  QElapsedTimer sicherung;
  sicherung.start();
  while (Zugang::dt(p) != 0.026 && sicherung.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  EXPECT_EQ(Zugang::dt(p), 0.026);
}

TEST_F(PillTest, TheOriginalTextButtonIsHiddenAndNeverTakesTheFocus) {
  Pill p(umgebung.umgebung());
  QPushButton* knopf = Zugang::knopf(p);
  EXPECT_EQ(knopf->parent(), &p);
  EXPECT_TRUE(knopf->isHidden());
  EXPECT_EQ(knopf->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(knopf->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(knopf->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(knopf->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(knopf->windowType(), Qt::Tool);
  EXPECT_TRUE(knopf->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(knopf->accessibleName(), QString::fromUtf8("Original jetzt einfügen"));
  EXPECT_EQ(knopf->styleSheet(),
            "QPushButton { color: #ffffff; background: #151d2d; border: 1px solid #455a7d; border-radius: 12px; "
            "padding: 8px 16px; }QPushButton:hover { background: #23375c; border-color: #729eff; }"
            "QPushButton:pressed { background: #2d4674; border-color: #95b5ff; }");
}

TEST_F(PillTest, TheButtonAsksForTheOriginalOnlyDuringACorrectionWait) {
  Pill p(umgebung.umgebung());
  int gefragt = 0;
  QObject::connect(&p, &Pill::originalRequested, [&] { ++gefragt; });
  Zugang::knopf(p)->click();
  EXPECT_EQ(gefragt, 0);
  Zugang::warte_auf_korrektur(p, "listening");
  Zugang::knopf(p)->click();
  EXPECT_EQ(gefragt, 0);
  Zugang::warte_auf_korrektur(p, "transcribing");
  Zugang::knopf(p)->click();
  EXPECT_EQ(gefragt, 1);
  EXPECT_FALSE(Zugang::correction_waiting(p));
  EXPECT_TRUE(Zugang::knopf(p)->isHidden());
  Zugang::knopf(p)->click();
  EXPECT_EQ(gefragt, 1);
}

TEST_F(PillTest, AGuardedCallFromAWorkerRunsLaterOnTheInterfaceThread) {
  ::quorvel::testing::FadenNachsicht nachsicht;  // the carrying itself is under test
  ASSERT_TRUE(fadenwache::einrichten());
  Pill p(umgebung.umgebung());
  std::thread([&] {
    p.set_bg_mode("glass");
    p.set_reduced_motion(true);
  }).join();
  EXPECT_EQ(Zugang::bg_mode(p), "solid");
  EXPECT_FALSE(Zugang::reduced_motion(p));
  QCoreApplication::processEvents();
  EXPECT_EQ(Zugang::bg_mode(p), "glass");
  EXPECT_TRUE(Zugang::reduced_motion(p));
  p.set_bg_mode("solid");
  EXPECT_EQ(Zugang::bg_mode(p), "solid");
}

TEST_F(PillTest, AQueuedCallForAPillThatIsGoneIsDropped) {
  ::quorvel::testing::FadenNachsicht nachsicht;  // the carrying itself is under test
  ASSERT_TRUE(fadenwache::einrichten());
  // The gone pill lived in storage of the test's own, filled with a pattern
  // once it is gone: a carried call that still ran on it would change the
  // pattern (or crash) rather than pass unseen.
  alignas(Pill) static unsigned char platz[sizeof(Pill)];
  Pill* geht = new (platz) Pill(umgebung.umgebung());
  Pill bleibt(umgebung.umgebung());
  std::thread([&] {
    geht->set_bg_mode("glass");
    bleibt.set_bg_mode("glass");
  }).join();
  EXPECT_EQ(PillTestzugang::bg_mode(bleibt), "solid") << "carried, not run on the worker";
  geht->~Pill();
  std::memset(platz, 0xA5, sizeof platz);
  QCoreApplication::processEvents();
  EXPECT_EQ(PillTestzugang::bg_mode(bleibt), "glass") << "the carried calls were delivered";
  EXPECT_TRUE(std::all_of(std::begin(platz), std::end(platz), [](unsigned char b) { return b == 0xA5; }));
}

TEST_F(PillTest, WindowsFontsAreSetInDejaVu) {
  Pill p(umgebung.umgebung());
  EXPECT_EQ(QFontInfo(QFont("Segoe UI Variable")).family(), "DejaVu Sans");
  EXPECT_EQ(QFontInfo(QFont("Segoe UI")).family(), "DejaVu Sans");
  EXPECT_EQ(QFontInfo(QFont("Consolas")).family(), "DejaVu Sans Mono");
}

TEST(PillZeit, TheVirtualClockRunsOneShotStepsInTimeOrderAndDropsThoseOfAGoneTarget) {
  testing::VirtuelleZeit zeit;
  EXPECT_EQ(zeit.jetzt(), testing::VirtuelleZeit::START);
  std::vector<int> gelaufen;
  QObject bleibt;
  auto geht = std::make_unique<QObject>();
  zeit.einmal(850, &bleibt, [&] { gelaufen.push_back(850); });
  zeit.einmal(180, &bleibt, [&] { gelaufen.push_back(180); });
  zeit.einmal(100, geht.get(), [&] { gelaufen.push_back(100); });
  geht.reset();
  zeit.vor(std::chrono::milliseconds(849));
  EXPECT_EQ(gelaufen, std::vector<int>{180});
  zeit.vor(std::chrono::milliseconds(1));
  EXPECT_EQ(gelaufen, (std::vector<int>{180, 850}));
  EXPECT_DOUBLE_EQ(zeit.jetzt(), testing::VirtuelleZeit::START + 0.85);
}

TEST(PillZeit, TheProgramClockIsTheWallClockAndItsStepsAreQtTimers) {
  quorvel::testing::widgets_app();
  auto zeit = programm_zeit();
  double wand = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(zeit->jetzt(), wand, 60.0);
  bool gelaufen = false;
  bool weg_gelaufen = false;
  QObject ziel;
  auto weg = std::make_unique<QObject>();
  zeit->einmal(0, &ziel, [&] { gelaufen = true; });
  zeit->einmal(0, weg.get(), [&] { weg_gelaufen = true; });
  weg.reset();
  QElapsedTimer sicherung;
  sicherung.start();
  while (!gelaufen && sicherung.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  QCoreApplication::processEvents();
  EXPECT_TRUE(gelaufen);
  EXPECT_FALSE(weg_gelaufen);
}

TEST(PillZufall, TheSameSeedGivesTheSameUniformSequence) {
  Zufall a(0x1234'5678'9abc'def0ULL);
  Zufall b(0x1234'5678'9abc'def0ULL);
  Zufall c(0x1234'5678'9abc'def1ULL);
  bool verschieden = false;
  for (int i = 0; i < 100; ++i) {
    double x = a.gleich();
    EXPECT_EQ(x, b.gleich());
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
    verschieden |= x != c.gleich();
  }
  EXPECT_TRUE(verschieden);
}

}  // namespace
}  // namespace quorvel::ui::pill
