#include "overlays/zielrahmen/blitz.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <latch>

#include "overlays/zielrahmen/blende.h"
#include "overlays/zielrahmen/farbe.h"
#include "overlays/zielrahmen/zustand.h"
#include "rahmen_umgebung.h"

namespace quorvel::zielrahmen {
namespace {

using namespace testumgebung;

constexpr RECT ZIEL{200, 150, 1000, 750};  // the band's overlay: (192, 142) 816 x 616

class ZielrahmenBlitz : public RahmenTest {
 protected:
  bool fertig() { return bis([] { return !intern::modul().laeuft; }); }
  // (ms since the window was shown invisible, alpha) of every alpha set.
  std::vector<std::pair<double, int>> alphas(Hwnd h) const {
    std::vector<std::pair<double, int>> werte;
    for (const auto& e : desk->trace().of_kind("layered"))
      if (e.hwnd == h && e.detail.starts_with("alpha ")) werte.emplace_back(e.at.count() / 1000.0, std::atoi(e.detail.c_str() + 6));
    for (auto& w : werte) w.first -= werte.front().first;
    return werte;
  }
  // ms from the invisible start until the window was gone.
  double zerstoert_nach(Hwnd h) const {
    const double start = [&] {
      for (const auto& e : desk->trace().of_kind("layered"))
        if (e.hwnd == h) return e.at.count() / 1000.0;
      return 0.0;
    }();
    for (const auto& e : desk->trace().of_kind("window"))
      if (e.hwnd == h && e.detail == "destroyed") return e.at.count() / 1000.0 - start;
    return -1;
  }
  // The section word GDI leaves for a colour text: 0x00RRGGBB.
  static std::uint32_t wort(std::string_view farbe) {
    const std::uint32_t c = intern::bgr(farbe);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  }
};

TEST_F(ZielrahmenBlitz, FlashesAlongItsCurveAroundTheTargetAndLeavesNothing) {
  const Hwnd top = ziel(ZIEL);
  auto& gui = *desk->gui();
  Hwnd fenster = 0;
  std::vector<std::uint32_t> spalte;
  std::atomic<bool> zweiter{true};
  um(100, [&] { zweiter = blitz(top); });
  um(300, [&] {
    const auto rf = rahmenfenster();
    ASSERT_EQ(rf.size(), 1u);
    fenster = rf[0];
    EXPECT_EQ(gui.get_ex_style(fenster).value, EX_STIL);
    EXPECT_TRUE(gui.is_topmost(fenster));
    const RECT r = gui.get_window_rect(fenster).value;
    EXPECT_EQ(r.left, 192);
    EXPECT_EQ(r.right, 1008);
    EXPECT_EQ(desk->foreground(), top);
    EXPECT_EQ(gui.window_at({600, 450}), top);    // in the hole
    EXPECT_EQ(gui.window_at({600, 144}), 0u);     // on the band
    const auto bild = gui.picture_of(fenster);
    ASSERT_EQ(bild.width, 816);
    for (int y = 0; y < 7; ++y) spalte.push_back(bild.pixels[y * bild.width + 408]);
  });
  ASSERT_TRUE(blitz(top));
  ASSERT_TRUE(fertig());
  EXPECT_FALSE(zweiter);  // a running flash is left alone
  ASSERT_NE(fenster, 0u);

  // From the outer edge in: light seam, dark seam, two accent pixels, dark
  // seam, then nothing painted.
  const std::uint32_t akzent = wort(safe_accent(std::string(STANDARD_AKZENT)));
  EXPECT_EQ(spalte, (std::vector<std::uint32_t>{wort(SAUM_HELL), wort(SAUM_DUNKEL), akzent, akzent,
                                                wort(SAUM_DUNKEL), 0, 0}));
  const auto a = alphas(fenster);
  ASSERT_GE(a.size(), 40u);
  EXPECT_EQ(a.front().second, 0);  // shown invisible first
  const Flanken f = flanken();
  for (std::size_t i = 1; i < a.size(); ++i)
    EXPECT_EQ(a[i].second, std::nearbyint(deckkraft(a[i].first, f) * 255)) << a[i].first;
  EXPECT_LT(a.back().first, f.gesamt);
  const double weg = zerstoert_nach(fenster);
  EXPECT_GE(weg, f.gesamt);
  EXPECT_LE(weg, f.gesamt + 16);
  EXPECT_EQ(bestand(), leer);
  EXPECT_EQ(desk->foreground(), top);
  EXPECT_TRUE(zeilen().empty());
  EXPECT_TRUE(blitz(top));  // the next one may start
  EXPECT_TRUE(fertig());
}

TEST_F(ZielrahmenBlitz, ReducedMotionStandsAtFullAtOnceForTheWantedLength) {
  einstellungen(R"({"reduced_motion": true})");
  const Hwnd top = ziel(ZIEL);
  ASSERT_TRUE(blitz(top, 300));
  ASSERT_TRUE(fertig());
  ASSERT_EQ(erzeugte_fenster(), 1u);
  Hwnd fenster = 0;
  for (const auto& e : desk->trace().of_kind("window"))
    if (e.detail == "created") fenster = e.hwnd;
  const auto a = alphas(fenster);
  ASSERT_GE(a.size(), 2u);
  for (std::size_t i = 1; i < a.size(); ++i) EXPECT_EQ(a[i].second, 255) << a[i].first;
  const double weg = zerstoert_nach(fenster);
  EXPECT_GE(weg, 300);
  EXPECT_LE(weg, 316);
}

TEST_F(ZielrahmenBlitz, RefusesWithoutStartingAnything) {
  const Hwnd top = ziel(ZIEL);
  struct Fall {
    const char* name;
    std::function<void()> lage;
    Hwnd hwnd;
    bool startet;
  };
  const Fall faelle[] = {
      {"no window", [] {}, 0, false},
      {"switched off", [&] { einstellungen(R"({"zielrahmen_leuchten": false})"); }, top, false},
      {"probe says off", [&] { intern::setze_wunsch_test(false); }, top, false},
      {"probe says on",
       [&] {
         einstellungen(R"({"zielrahmen_leuchten": false})");
         intern::setze_wunsch_test(true);
       },
       top, true},
      {"not the real application", [] { intern::setze_anzeige_tor(std::nullopt); }, top, false},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    einstellungen("{}");
    intern::setze_wunsch_test(std::nullopt);
    intern::setze_anzeige_tor(true);
    fall.lage();
    const std::size_t vorher = erzeugte_fenster();
    EXPECT_EQ(blitz(fall.hwnd), fall.startet);
    ASSERT_TRUE(fertig());
    EXPECT_EQ(erzeugte_fenster() - vorher, fall.startet ? 1u : 0u);
  }
  intern::setze_anzeige_tor(true);
  {
    platform::SimulatedDesktopScope ohne(nullptr);
    EXPECT_FALSE(blitz(top));
  }
  EXPECT_FALSE(intern::modul().laeuft);
  EXPECT_EQ(zeilen(), std::vector<std::string>{"zielrahmen: Blitz: kein Fenstersystem, kein Rahmen"});
}

TEST_F(ZielrahmenBlitz, TwoCallsAtOnceStartOneFlash) {
  const Hwnd top = ziel(ZIEL);
  std::latch los(2);
  std::atomic<int> gestartet{0};
  const auto rufen = [&] {
    los.arrive_and_wait();
    gestartet += blitz(top);
  };
  std::thread a(rufen), b(rufen);
  a.join();
  b.join();
  EXPECT_EQ(gestartet, 1);
  ASSERT_TRUE(fertig());
  EXPECT_EQ(erzeugte_fenster(), 1u);
}

TEST_F(ZielrahmenBlitz, FailuresOnTheFlashThreadAreLoggedAndCleanedUp) {
  struct Fall {
    RECT r;
    bool fenster_fehlt;
    std::string zeile;
  };
  for (const Fall& fall : {Fall{{100, 100, 116, 400}, false, "zielrahmen: kein brauchbares Zielrechteck"},
                           Fall{{100, 100, 117, 117}, true, "zielrahmen: CreateWindowExW fehlgeschlagen"}}) {
    const Hwnd top = ziel(fall.r);
    if (fall.fenster_fehlt) desk->gui()->fail_create_window_at(1);
    EXPECT_TRUE(blitz(top));  // found out only on the flash's thread
    ASSERT_TRUE(fertig());
    ASSERT_FALSE(zeilen().empty());
    EXPECT_EQ(zeilen().back(), fall.zeile);
    EXPECT_EQ(bestand(), leer);
    EXPECT_EQ(erzeugte_fenster(), 0u);
  }
}

}  // namespace
}  // namespace quorvel::zielrahmen
