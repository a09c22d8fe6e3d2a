#include "overlays/zielrahmen/dauer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "overlays/zielrahmen/konstanten.h"
#include "overlays/zielrahmen/zustand.h"
#include "rahmen_umgebung.h"

namespace quorvel::zielrahmen {
namespace {

using namespace testumgebung;
using platform::sim::DeferStep;

constexpr RECT ZIEL{200, 150, 1000, 750};  // overlay (164, 114) 872 x 672: eight pieces
const std::string KEIN_ZIEL = "zielrahmen: Dauerrahmen: kein brauchbares Zielrechteck";

class ZielrahmenDauer : public RahmenTest {
 protected:
  RECT fenster_rect(Hwnd h) const { return desk->gui()->get_window_rect(h).value; }
  // Whole-picture opacities handed to one window, in order.
  std::vector<std::pair<double, int>> deckkraefte(Hwnd h) const {
    std::vector<std::pair<double, int>> werte;
    for (const auto& e : desk->trace().of_kind("layered"))
      if (e.hwnd == h && e.detail.starts_with("updated at "))
        werte.emplace_back(e.at.count() / 1000.0, std::atoi(e.detail.c_str() + 11));
    return werte;
  }
  bool laeuft_zu_ende() { return bis([] { return !dauer_laeuft(); }); }
};

TEST_F(ZielrahmenDauer, FollowsMovesResizesAndUnsuitableTargetsWithoutTakingFocusOrClicks) {
  einstellungen(R"({"reduced_motion": true})");
  const Hwnd top = ziel(ZIEL);
  const Hwnd eigenes = desk->add_own_window({.class_name = "Qt662QWindowIcon"});
  desk->gui()->place(eigenes, {1200, 100, 1800, 700});
  auto& gui = *desk->gui();
  std::atomic<int> runden{0};
  std::vector<Hwnd> rf;
  int batches = 0, updates = 0;
  RECT erstes{};
  platform::sim::Picture bild_vorher;
  const auto updates_gesamt = [&] {
    int n = 0;
    for (const Hwnd h : rf) n += gui.layered_updates(h);
    return n;
  };
  const auto fokus_unberuehrt = [&] {
    EXPECT_EQ(desk->foreground(), top);
    std::lock_guard guard(desk->state()->mutex);
    EXPECT_EQ(desk->state()->window(top)->focus_child, feld);
  };

  um(100, [&] {
    rf = rahmenfenster();
    ASSERT_EQ(rf.size(), 8u);
    for (const Hwnd h : rf) {
      EXPECT_EQ(gui.get_ex_style(h).value, EX_STIL);
      EXPECT_TRUE(sichtbar(h));
      EXPECT_TRUE(gui.is_topmost(h));
      // Without a fade-in the set still stands at full opacity.
      const auto werte = deckkraefte(h);
      EXPECT_TRUE(!werte.empty() && werte.back().second == 255);
    }
    fokus_unberuehrt();
    EXPECT_EQ(gui.window_at({600, 450}), top);  // in the glow's hole
    EXPECT_EQ(gui.window_at({190, 450}), 0u);   // on the glow itself
    erstes = fenster_rect(rf[0]);
    EXPECT_EQ(erstes.left, 164);
    batches = gui.batches_applied();
    updates = updates_gesamt();
    ++runden;
  });
  um(150, [&] { gui.place(top, {250, 180, 1050, 780}); });
  um(250, [&] {
    // One batch, at once through the notification, and no picture written.
    EXPECT_EQ(gui.batches_applied(), batches + 1);
    EXPECT_EQ(updates_gesamt(), updates);
    const auto b = desk->trace().of_kind("window");
    const auto batch = std::find_if(b.begin(), b.end(), [](const auto& e) { return e.detail == "batch applied"; });
    ASSERT_NE(batch, b.end());
    EXPECT_LE(batch->at, Micros{150'000 + 40'000});
    EXPECT_EQ(fenster_rect(rf[0]).left, erstes.left + 50);
    EXPECT_EQ(fenster_rect(rf[0]).top, erstes.top + 30);
    ++runden;
  });
  um(300, [&] { gui.place(top, {250, 180, 1250, 880}); });
  um(450, [&] {
    EXPECT_EQ(sichtbare_rahmenfenster(), 8);
    EXPECT_EQ(fenster_rect(rf[7]).right - fenster_rect(rf[7]).left, gui.picture_of(rf[7]).width);
    EXPECT_EQ(gui.window_at({750, 530}), top);
    for (const Hwnd h : rf) EXPECT_TRUE(gui.is_topmost(h));
    bild_vorher = gui.picture_of(rf[0]);
    ++runden;
  });
  um(500, [&] {
    desk->set_iconic(top, true);
    gui.raise_win_event(platform::EVENT_SYSTEM_MINIMIZESTART, top);
  });
  um(541, [&] {
    EXPECT_EQ(sichtbare_rahmenfenster(), 0);
    ++runden;
  });
  um(600, [&] {
    desk->set_iconic(top, false);
    gui.raise_win_event(platform::EVENT_SYSTEM_MINIMIZEEND, top);
  });
  um(641, [&] {
    // Back at full opacity with a fresh picture, without a fade.
    EXPECT_EQ(sichtbare_rahmenfenster(), 8);
    EXPECT_EQ(gui.picture_of(rf[0]).pixels, bild_vorher.pixels);
    ++runden;
  });
  // Our own window without a focused text field gets no text, so no frame.
  um(700, [&] { dauer_ziel(eigenes); });
  um(741, [&] {
    EXPECT_EQ(sichtbare_rahmenfenster(), 0);
    ++runden;
  });
  um(800, [&] { dauer_ziel(top); });
  um(841, [&] {
    EXPECT_EQ(sichtbare_rahmenfenster(), 8);
    fokus_unberuehrt();
    ++runden;
  });
  um(900, [] { dauer_stop(); });

  ASSERT_TRUE(dauer_start(top));
  ASSERT_TRUE(laeuft_zu_ende());
  EXPECT_EQ(runden, 7);
  EXPECT_EQ(bestand(), leer);
  fokus_unberuehrt();
  EXPECT_EQ(erzeugte_fenster(), 8u);
  EXPECT_TRUE(zeilen().empty());
}

struct Blende {
  const char* name;
  double stop_ms;
  enum { nie, teils, voll } gipfel;  // how far the fade-in came before the stop
};

class ZielrahmenDauerBlende : public ZielrahmenDauer, public ::testing::WithParamInterface<Blende> {};

TEST_P(ZielrahmenDauerBlende, FadesInToTheHoldAndOutFromTheOpacityReached) {
  const Blende& fall = GetParam();
  const Hwnd top = ziel(ZIEL);
  std::vector<Hwnd> rf;
  platform::sim::Picture ruhig, atem;
  um(1, [&] { rf = rahmenfenster(); });
  if (fall.gipfel == Blende::voll) {
    um(230, [&] { ruhig = desk->gui()->picture_of(rf[0]); });
    um(220 + ATEM_MS / 2, [&] { atem = desk->gui()->picture_of(rf[0]); });
  }
  um(fall.stop_ms, [] { dauer_stop(); });
  ASSERT_TRUE(dauer_start(top));
  ASSERT_TRUE(laeuft_zu_ende());
  ASSERT_EQ(rf.size(), 8u);

  const auto werte = deckkraefte(rf[0]);
  ASSERT_GE(werte.size(), 10u);
  EXPECT_EQ(werte.front().second, 0);  // shown invisible first
  const auto gipfel = std::max_element(werte.begin(), werte.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_TRUE(std::is_sorted(werte.begin(), gipfel + 1, [](const auto& a, const auto& b) { return a.second < b.second; }));
  EXPECT_TRUE(std::is_sorted(gipfel, werte.end(), [](const auto& a, const auto& b) { return a.second > b.second; }));
  if (fall.gipfel == Blende::voll) {
    EXPECT_EQ(gipfel->second, 255);
    // The eased curve rounds to full a little before its end.
    EXPECT_GE(gipfel->first, 0.8 * EIN_MS);
    EXPECT_LE(gipfel->first, EIN_MS + 16);
    EXPECT_NE(ruhig.pixels, atem.pixels);  // the glow breathes
  } else if (fall.gipfel == Blende::teils) {
    EXPECT_LT(gipfel->second, 255);
    EXPECT_GT(gipfel->second, 0);
  } else {
    EXPECT_EQ(gipfel->second, 0);  // never visible
  }
  // The fade-out starts at the stop and is over one step after AUS_MS.
  const auto abblende = std::find_if(werte.begin(), werte.end(), [&](const auto& w) { return w.first >= fall.stop_ms; });
  ASSERT_NE(abblende, werte.end());
  EXPECT_LE(abblende->second, gipfel->second);
  EXPECT_LE(werte.back().first, fall.stop_ms + AUS_MS + 16);
  EXPECT_LT(werte.back().second, 8);
  EXPECT_EQ(bestand(), leer);
}

INSTANTIATE_TEST_SUITE_P(Faelle, ZielrahmenDauerBlende,
                         ::testing::Values(Blende{"AfterTheFadeIn", 3000, Blende::voll},
                                           Blende{"DuringTheFadeIn", 100, Blende::teils},
                                           Blende{"BeforeTheFadeIn", 0, Blende::nie}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZielrahmenDauer, ADraggedTargetIsFollowedAtSixtyChecksASecond) {
  einstellungen(R"({"reduced_motion": true})");
  const Hwnd top = ziel(ZIEL);
  // Dragged by one pixel every 4 ms for 100 ms: 25 notifications.
  for (int i = 1; i <= 25; ++i)
    um(100 + 4 * i, [this, top, i] { desk->gui()->place(top, {200 + i, 150, 1000 + i, 750}); });
  um(400, [] { dauer_stop(); });
  ASSERT_TRUE(dauer_start(top));
  ASSERT_TRUE(laeuft_zu_ende());
  std::vector<double> batches;
  for (const auto& e : desk->trace().of_kind("window"))
    if (e.detail == "batch applied") batches.push_back(e.at.count() / 1000.0);
  // The first notification is followed at once, the rest on the 1/60 s
  // grid, and the last position once the dragging is over.
  ASSERT_GE(batches.size(), 5u);
  EXPECT_LE(batches.size(), 9u);
  EXPECT_DOUBLE_EQ(batches.front(), 104);
  for (std::size_t i = 1; i < batches.size(); ++i) EXPECT_GE(batches[i] - batches[i - 1], 16) << i;
  EXPECT_LE(batches.back(), 200 + 17);
}

TEST_F(ZielrahmenDauer, StartDuringTheFadeOutGetsItsFrameUnlessStoppedAgain) {
  struct Fall {
    bool zweiter_stop;
    std::size_t fenster;
  };
  for (const Fall fall : {Fall{false, 16}, Fall{true, 8}}) {
    const Hwnd top = ziel(ZIEL);
    const std::size_t vorher = erzeugte_fenster();
    const double t0 = jetzt_ms();
    std::atomic<bool> neu_gestartet{false};
    std::atomic<int> sichtbar_danach{-1};
    um(400, [] { dauer_stop(); });
    um(450, [&] { neu_gestartet = dauer_start(top); });
    if (fall.zweiter_stop) um(460, [] { dauer_stop(); });
    um(1500, [&] {
      sichtbar_danach = sichtbare_rahmenfenster();
      dauer_stop();
    });
    ASSERT_TRUE(dauer_start(top));
    ASSERT_TRUE(laeuft_zu_ende());
    EXPECT_TRUE(neu_gestartet);
    EXPECT_EQ(erzeugte_fenster() - vorher, fall.fenster) << fall.zweiter_stop;
    if (!fall.zweiter_stop) {
      EXPECT_EQ(sichtbar_danach, 8);
    }
    EXPECT_EQ(bestand(), leer);
    // The virtual clock runs on; the next case starts from here.
    EXPECT_GE(jetzt_ms(), t0);
    desk->close_window(top);
  }
}

TEST_F(ZielrahmenDauer, OnlyATargetTooSmallAtTheStartGoesWithoutAFrame) {
  struct Fall {
    RECT r;
    bool rahmen;
  };
  for (const Fall fall : {Fall{{100, 100, 116, 400}, false}, Fall{{100, 100, 400, 116}, false},
                          Fall{{100, 100, 117, 117}, true}}) {
    const Hwnd top = ziel(fall.r);
    std::atomic<int> sichtbar_dabei{0};
    if (fall.rahmen) {
      um(100, [&] {
        sichtbar_dabei = sichtbare_rahmenfenster();
        dauer_stop();
      });
    }
    ASSERT_TRUE(dauer_start(top));
    ASSERT_TRUE(laeuft_zu_ende());
    EXPECT_EQ(sichtbar_dabei, fall.rahmen ? 1 : 0);  // a small target has one piece
    EXPECT_EQ(bestand(), leer);
    desk->close_window(top);
  }
  EXPECT_EQ(zeilen(), (std::vector<std::string>{KEIN_ZIEL, KEIN_ZIEL}));

  // Shrinking later, or a new tiny target, keeps the frame.
  const Hwnd top = ziel(ZIEL);
  const Hwnd klein = ziel({1500, 900, 1510, 910});
  std::atomic<int> geschrumpft{0}, neues{0};
  um(300, [&] { desk->gui()->place(top, {200, 150, 210, 160}); });
  um(400, [&] {
    geschrumpft = sichtbare_rahmenfenster();
    dauer_ziel(klein);
  });
  um(500, [&] {
    neues = sichtbare_rahmenfenster();
    dauer_stop();
  });
  ASSERT_TRUE(dauer_start(top));
  ASSERT_TRUE(laeuft_zu_ende());
  EXPECT_EQ(geschrumpft, 1);
  EXPECT_EQ(neues, 1);
}

TEST_F(ZielrahmenDauer, FailuresEndTheFrameAndLeaveNothingBehind) {
  einstellungen(R"({"reduced_motion": true})");
  auto& gui = *desk->gui();
  struct Fall {
    const char* name;
    std::function<void(Hwnd)> vorher;  // before the start
    std::function<void(Hwnd)> spaeter;  // while it stands
    std::string zeile;
  };
  const Fall faelle[] = {
      {"third window", [&](Hwnd) { gui.fail_create_window_at(3); }, {},
       "zielrahmen: Dauerrahmen: CreateWindowExW fehlgeschlagen"},
      {"first picture", [&](Hwnd) { gui.fail_dib_at(1); }, {},
       "zielrahmen: Dauerrahmen: Ausfall (CreateDIBSection fehlgeschlagen)"},
      {"picture for a new size", {},
       [&](Hwnd top) {
         gui.fail_dib_at(1);
         gui.place(top, {200, 150, 1300, 900});
       },
       "zielrahmen: Dauerrahmen: Ausfall (CreateDIBSection fehlgeschlagen)"},
      {"move", {},
       [&](Hwnd top) {
         gui.fail_defer(DeferStep::end);
         gui.place(top, {260, 150, 1060, 750});
       },
       "zielrahmen: Dauerrahmen: Ausfall (Randbewegung wurde nicht übernommen)"},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const Hwnd top = ziel(ZIEL);
    const auto zeilen_vorher = zeilen().size();
    if (fall.vorher) fall.vorher(top);
    if (fall.spaeter) um(100, [&] { fall.spaeter(top); });
    ASSERT_TRUE(dauer_start(top));
    ASSERT_TRUE(laeuft_zu_ende());
    ASSERT_EQ(zeilen().size(), zeilen_vorher + 1);
    EXPECT_EQ(zeilen().back(), fall.zeile);
    EXPECT_EQ(bestand(), leer);
    gui.fail_defer(std::nullopt);
    desk->close_window(top);
  }
  // The next dictation gets its frame again.
  const Hwnd top = ziel(ZIEL);
  std::atomic<int> sichtbar_dabei{0};
  um(100, [&] {
    sichtbar_dabei = sichtbare_rahmenfenster();
    dauer_stop();
  });
  ASSERT_TRUE(dauer_start(top));
  ASSERT_TRUE(laeuft_zu_ende());
  EXPECT_EQ(sichtbar_dabei, 8);
}

TEST_F(ZielrahmenDauer, ControlCallsRefuseRetargetAndNeverStartASecondFrame) {
  const Hwnd top = ziel(ZIEL);
  EXPECT_FALSE(dauer_start(0));
  EXPECT_FALSE(dauer_start(std::nullopt));
  intern::setze_wunsch_test(false);
  EXPECT_FALSE(dauer_start(top));
  intern::setze_wunsch_test(std::nullopt);
  einstellungen(R"({"zielrahmen_leuchten": false})");
  EXPECT_FALSE(dauer_start(top));
  einstellungen("{}");
  intern::setze_anzeige_tor(std::nullopt);  // the armed write lock answers
  EXPECT_FALSE(dauer_start(top));
  intern::setze_anzeige_tor(true);
  {
    platform::SimulatedDesktopScope ohne(nullptr);
    EXPECT_FALSE(dauer_start(top));
  }
  EXPECT_EQ(zeilen(), std::vector<std::string>{"zielrahmen: Dauerrahmen: kein Fenstersystem, kein Rahmen"});
  // Without a frame these do nothing; a stop left set does not hold up the
  // next start.
  dauer_ziel(top);
  dauer_stop();
  dauer_stop();
  EXPECT_FALSE(dauer_laeuft());
  EXPECT_EQ(erzeugte_fenster(), 0u);

  const Hwnd anderes = ziel({1100, 300, 1700, 800});
  std::atomic<bool> zweiter{false};
  std::atomic<int> links{0};
  // Between two position rounds: only the wake makes the frame follow now.
  um(420.5, [&] { zweiter = dauer_start(anderes); });
  um(421.5, [&] {
    links = fenster_rect(rahmenfenster()[0]).left;
    dauer_stop();
  });
  ASSERT_TRUE(dauer_start(top));
  EXPECT_TRUE(dauer_laeuft());
  ASSERT_TRUE(laeuft_zu_ende());
  EXPECT_TRUE(zweiter);
  EXPECT_EQ(links, 1100 - GLOW_AUSSEN);
  EXPECT_EQ(erzeugte_fenster(), 8u);
}

TEST(ZielrahmenFolgetermin, SkipsMissedPointsOfTheGrid) {
  struct Fall {
    double termin, intervall, jetzt, erwartet;
  };
  for (const Fall f : {Fall{10.0, 0.04, 10.05, 10.08}, Fall{10.0, 0.04, 10.01, 10.04}, Fall{10.0, 0.04, 9.5, 10.04},
                       Fall{0.0, 0.5, 1.0, 1.5}, Fall{0.0, 0.5, 0.0, 0.5}})
    EXPECT_NEAR(intern::folgetermin(f.termin, f.intervall, f.jetzt), f.erwartet, 1e-12) << f.jetzt;
}

class ZielrahmenRegion : public RahmenTest {};

TEST_F(ZielrahmenRegion, PieceRegionIsTheWholeRectangleOrOneWithTheHoleCut) {
  auto& gui = *desk->gui();
  ASSERT_TRUE(gui.register_class(u"Stueck", 1, 0).ok());
  struct Fall {
    Loch loch;
    platform::POINT innen;  // a point of the hole
    bool ausgeschnitten;
  };
  for (const Fall f : {Fall{{0, 0, 1, 1, 1}, {0, 0}, false}, Fall{{10, 10, 12, 60, 1}, {10, 30}, true},
                       Fall{{10, 10, 11, 60, 0}, {10, 30}, false}}) {
    // Opaque and larger than the region, so the click test sees the region alone.
    const Hwnd h = gui.create_window_ex(0, u"Stueck", u"", 0, 0, 0, 100, 100, 0, 1).value;
    gui.show_window(h, platform::SW_SHOWNOACTIVATE);
    intern::dauer_region_setzen(intern::gdi32(), intern::user32(), h, 80, 80, f.loch);
    EXPECT_EQ(gui.window_at(f.innen), f.ausgeschnitten ? 0u : h);
    EXPECT_EQ(gui.window_at({80, 80}), h);  // w + 1 by h + 1
    EXPECT_EQ(gui.window_at({81, 40}), 0u);
    gui.destroy_window(h);
  }
  EXPECT_EQ(gui.gdi_objects(), leer.gdi);
}

}  // namespace
}  // namespace quorvel::zielrahmen
