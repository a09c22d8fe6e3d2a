#include "watch/qt/sichtbarkeit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace quorvel::sichtbarkeit {
namespace {

TEST(SichtbarkeitRaster, ThirtySixPointsTruncatedTowardZero) {
  auto p = raster_punkte({0, 0, 100, 50});
  ASSERT_EQ(p.size(), 36u);
  EXPECT_EQ(p[0], Punkt(2, 1));
  EXPECT_EQ(p[6], Punkt(2, 10));
  EXPECT_EQ(p[35], Punkt(98, 49));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i].first, (std::array{2, 20, 40, 60, 80, 98})[i]);
  auto n = raster_punkte({-200, -8, -1, 92});
  EXPECT_EQ(std::vector<Punkt>(n.begin(), n.begin() + 6),
            (std::vector<Punkt>{{-196, -6}, {-160, -6}, {-120, -6}, {-80, -6}, {-40, -6}, {-4, -6}}));
  EXPECT_EQ(n.back(), Punkt(-4, 90));
  EXPECT_EQ(raster_punkte({10, 20, 11, 21}), std::vector<Punkt>(36, Punkt(10, 20)));
  for (Rechteck leer : {Rechteck{5, 0, 5, 10}, Rechteck{0, 7, 10, 7}, Rechteck{10, 10, 0, 0}})
    EXPECT_TRUE(raster_punkte(leer).empty());
}

TEST(SichtbarkeitEntscheidung, CheapFactsFirstThenTheFirstPointThatIsOurs) {
  struct Fall {
    Lage lage;
    std::optional<Punkt> unser;  // the one point that shows our window
    bool sichtbar;
    int fragen;
  };
  Rechteck r{0, 0, 100, 50};
  const Fall faelle[] = {
      {{.gesperrt = true, .rect = r, .gehoert_uns = {}}, Punkt(2, 1), false, 0},
      {{.sichtbar = false, .rect = r, .gehoert_uns = {}}, Punkt(2, 1), false, 0},
      {{.minimiert = true, .rect = r, .gehoert_uns = {}}, Punkt(2, 1), false, 0},
      {{.verborgen = true, .rect = r, .gehoert_uns = {}}, Punkt(2, 1), false, 0},
      {{.rect = std::nullopt, .gehoert_uns = {}}, std::nullopt, true, 0},
      {{.rect = r, .gehoert_uns = {}}, Punkt(2, 1), true, 1},
      {{.rect = r, .gehoert_uns = {}}, Punkt(98, 49), true, 36},
      {{.rect = r, .gehoert_uns = {}}, Punkt(50, 25), false, 36},  // seen only between the points
      {{.rect = Rechteck{5, 5, 5, 9}, .gehoert_uns = {}}, Punkt(5, 5), false, 0},
  };
  for (Fall fall : faelle) {
    int fragen = 0;
    fall.lage.gehoert_uns = [&](Punkt p) {
      ++fragen;
      return fall.unser == p;
    };
    EXPECT_EQ(entscheiden(fall.lage), fall.sichtbar) << fragen;
    EXPECT_EQ(fragen, fall.fragen);
  }
}

// A desktop of a few windows, topmost first, with owners and one window
// whose thread can be made to hang.
class Schreibtisch {
 public:
  struct Fenster {
    std::uintptr_t hwnd;
    Rechteck rect;
    std::uintptr_t besitzer = 0;
    bool sichtbar = true;
  };
  std::vector<Fenster> z;
  std::atomic<int> sichtbar_fragen{0};
  std::uintptr_t haengt = 0;
  bool haengt_antwort = true;
  std::mutex m;
  std::condition_variable cv;
  bool los = false;

  Api api() {
    Api a;
    a.is_window_visible = [this](std::uintptr_t h) {
      ++sichtbar_fragen;
      if (h == haengt) {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return los; });
        return haengt_antwort;
      }
      return finde(h) && finde(h)->sichtbar;
    };
    a.get_window_rect = [this](std::uintptr_t h) -> std::optional<Rechteck> {
      auto* f = finde(h);
      return f ? std::optional(f->rect) : std::nullopt;
    };
    a.is_iconic = [](std::uintptr_t) { return false; };
    a.dwm_cloaked = [](std::uintptr_t) { return std::pair<std::int32_t, std::uint32_t>{0, 0}; };
    a.open_input_desktop = [](std::uint32_t) -> std::uintptr_t { return 77; };
    a.close_desktop = [](std::uintptr_t) {};
    a.window_from_point = [this](Punkt p) -> std::uintptr_t {
      for (const auto& f : z)
        if (f.sichtbar && p.first >= f.rect.left && p.first < f.rect.right && p.second >= f.rect.top &&
            p.second < f.rect.bottom)
          return f.hwnd;
      return 0;
    };
    a.get_ancestor = [this](std::uintptr_t h, std::uint32_t) -> std::uintptr_t {
      auto* f = finde(h);
      return f ? f->besitzer : 0;
    };
    return a;
  }
  void freigeben(bool antwort) {
    std::lock_guard lock(m);
    haengt_antwort = antwort;
    los = true;
    cv.notify_all();
  }

 private:
  Fenster* finde(std::uintptr_t h) {
    for (auto& f : z)
      if (f.hwnd == h) return &f;
    return nullptr;
  }
};

class Sichtbarkeit : public ::testing::Test {
 protected:
  void TearDown() override { api_setzen(std::nullopt); }
  // Outlives the test: a worker may still finish a query on it afterwards.
  Schreibtisch& tisch = *new Schreibtisch;
};

TEST_F(Sichtbarkeit, AnOwnedDialogOnTopKeepsTheWindowSeenAForeignOneCoversIt) {
  const Rechteck voll{0, 0, 800, 600};
  struct Fall {
    std::vector<Schreibtisch::Fenster> darueber;
    bool sichtbar;
  };
  const Fall faelle[] = {
      {{}, true},
      {{{0x200, voll, 0x100}}, true},
      {{{0x300, voll, 0}}, false},
      {{{0x300, {0, 0, 700, 600}, 0}}, true},  // the right column is free
  };
  for (const Fall& fall : faelle) {
    tisch.z = fall.darueber;
    tisch.z.push_back({0x100, voll});
    api_setzen(tisch.api());
    EXPECT_EQ(im_bild_roh(0x100), fall.sichtbar) << fall.darueber.size();
  }
  tisch.z = {{0x100, voll, 0, false}};
  api_setzen(tisch.api());
  tisch.sichtbar_fragen = 0;
  EXPECT_FALSE(im_bild(0x100, 10.0)) << "hidden to the notification area";
  EXPECT_EQ(tisch.sichtbar_fragen, 1);
  EXPECT_TRUE(im_bild(0, 10.0));
}

TEST_F(Sichtbarkeit, AHungWindowNeverHoldsTheCallerAndItsLateAnswerServesTheNextCall) {
  tisch.z = {{0x400, {0, 0, 100, 100}}, {0x500, {200, 0, 300, 100}}};
  tisch.haengt = 0x400;
  api_setzen(tisch.api());
  EXPECT_TRUE(im_bild(0x400, 0.0)) << "no answer yet: seen";
  EXPECT_TRUE(im_bild(0x400, -1.0)) << "in flight: the stored answer, nothing queued";
  // The query runs on a worker, which may begin it only after both calls
  // have returned.
  while (tisch.sichtbar_fragen == 0) std::this_thread::yield();
  EXPECT_EQ(tisch.sichtbar_fragen, 1);
  EXPECT_TRUE(im_bild(0x500, 60.0)) << "another window is answered while one hangs";
  tisch.freigeben(false);
  while (im_bild(0x400, -1.0)) std::this_thread::yield();
  {
    std::lock_guard lock(tisch.m);
    tisch.los = false;
  }
  EXPECT_FALSE(im_bild(0x400, -1.0)) << "the late answer stands while the new query hangs";
  tisch.freigeben(true);
}

}  // namespace
}  // namespace quorvel::sichtbarkeit
