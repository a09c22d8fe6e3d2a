#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sessions/screen/bildschirm_vorschau/groessen.h"
#include "sessions/screen/bildschirm_vorschau/regler.h"

namespace quorvel::bildschirm_vorschau {
namespace {

// Closes one window of `fenster_s` with frames of the same cost.
void fenster(Regler& r, double& t, double kosten) {
  for (int i = 0; i < 3; ++i) {
    r.messe(kosten, t);
    t += 1.5;
  }
  t -= 1.5;
}

TEST(BegrenzeRate, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Zahl {
    double wert;
    int erwartet;
  };
  for (const auto& [wert, erwartet] : {Zahl{12, 12}, Zahl{12.5, 12}, Zahl{13.5, 14}, Zahl{2.5, 2},
                                      Zahl{0, 1}, Zahl{-5, 1}, Zahl{0.4, 1}, Zahl{31, 30}, Zahl{1000, 30},
                                      Zahl{nan, 12}, Zahl{inf, 12}, Zahl{-inf, 12}}) {
    EXPECT_EQ(begrenze_rate(wert), erwartet) << wert;
  }
  struct Text {
    const char* wert;
    int erwartet;
  };
  for (const auto& [wert, erwartet] : {Text{"7", 7}, Text{"  7.6 \t", 8}, Text{"", 12}, Text{"abc", 12},
                                      Text{"7x", 12}, Text{"nan", 12}, Text{"inf", 12}}) {
    EXPECT_EQ(begrenze_rate(std::string_view(wert)), erwartet) << wert;
  }
  EXPECT_EQ(begrenze_rate(std::optional<double>{}), 12);
}

TEST(Regler, StartsFromItsWish) {
  const Regler standard;
  EXPECT_EQ(standard.wunsch(), 12);
  EXPECT_DOUBLE_EQ(standard.rate(), 8.0);
  EXPECT_DOUBLE_EQ(standard.ziel(), 0.1);
  EXPECT_DOUBLE_EQ(standard.fenster_s(), 3.0);
  EXPECT_DOUBLE_EQ(Regler(5).rate(), 5.0);
  EXPECT_EQ(Regler(100).wunsch(), 30);
  EXPECT_DOUBLE_EQ(Regler(100).rate(), 8.0);
}

TEST(Regler, WindowClosesAfterItsTimeAndThreeFrames) {
  Regler r;
  for (const double t : {0.0, 1.0, 2.0}) r.messe(0.026, t);
  EXPECT_EQ(r.messungen(), 0);
  r.messe(0.026, 3.0);
  EXPECT_EQ(r.messungen(), 1);
  EXPECT_NEAR(r.rate(), 3.846, 1e-3);

  Regler wenige;
  wenige.messe(0.0, 0.0);
  wenige.messe(0.0, 5.0);
  EXPECT_EQ(wenige.messungen(), 0);
  wenige.messe(0.0, 5.5);
  EXPECT_EQ(wenige.messungen(), 1);
  EXPECT_DOUBLE_EQ(wenige.rate(), 12.0);
}

TEST(Regler, FallsAtOnceAndClimbsByHalves) {
  Regler r;
  double t = 0;
  fenster(r, t, 0.026);
  EXPECT_NEAR(r.rate(), 3.846, 1e-3);
  fenster(r, t, 0.010);
  EXPECT_NEAR(r.rate(), 6.923, 1e-3);
  fenster(r, t, 0.010);
  EXPECT_NEAR(r.rate(), 8.462, 1e-3);
  fenster(r, t, 0.200);
  EXPECT_DOUBLE_EQ(r.rate(), 1.0);
  // Negative and NaN costs count as nothing: the full wish.
  fenster(r, t, -1.0);
  EXPECT_DOUBLE_EQ(r.rate(), 12.0);
  fenster(r, t, std::nan(""));
  EXPECT_DOUBLE_EQ(r.rate(), 12.0);
}

TEST(Regler, PaintingCountsButClosesNoWindow) {
  Regler r;
  for (int i = 0; i < 50; ++i) r.zusatz(0.01);
  EXPECT_EQ(r.messungen(), 0);
  // 0.5 s of painting over three free frames: 0.1667 s per frame.
  for (const double t : {0.0, 1.5, 3.0}) r.messe(0.0, t);
  EXPECT_NEAR(r.rate(), 1.0, 1e-9);
}

TEST(Regler, WishChanges) {
  Regler vorher;
  vorher.setze_wunsch(30);
  EXPECT_DOUBLE_EQ(vorher.rate(), 8.0);
  vorher.setze_wunsch(3);
  EXPECT_DOUBLE_EQ(vorher.rate(), 3.0);

  Regler r;
  double t = 0;
  fenster(r, t, 0.026);
  fenster(r, t, 0.010);
  const double gelernt = r.rate();
  r.setze_wunsch(12.4);  // the same wish: the learnt rate stays
  EXPECT_DOUBLE_EQ(r.rate(), gelernt);
  r.setze_wunsch(30);
  EXPECT_DOUBLE_EQ(r.rate(), gelernt);
  r.setze_wunsch(4);
  EXPECT_DOUBLE_EQ(r.rate(), 4.0);
}

TEST(Regler, ResetDropsTheOpenWindowOnly) {
  Regler r;
  double t = 0;
  fenster(r, t, 0.026);
  r.messe(0.5, 10.0);
  r.messe(0.5, 11.0);
  r.zuruecksetzen();
  EXPECT_EQ(r.messungen(), 1);
  const double rate = r.rate();
  r.messe(0.0, 20.0);
  r.messe(0.0, 21.0);
  r.messe(0.0, 22.9);
  EXPECT_EQ(r.messungen(), 1);  // the new window began at 20.0
  EXPECT_DOUBLE_EQ(r.rate(), rate);
  r.messe(0.0, 23.0);
  EXPECT_EQ(r.messungen(), 2);
}

TEST(FrameSizes, Table) {
  struct Fall {
    double b, h;
    std::pair<int, int> vorschau, hol;
  };
  const Fall faelle[] = {
      {1920, 1080, {640, 360}, {1280, 720}}, {2560, 1440, {640, 360}, {1280, 720}},
      {1366, 768, {640, 360}, {1280, 720}},  {3440, 1440, {640, 268}, {1280, 536}},
      {1680, 1050, {640, 400}, {1280, 800}}, {1280, 720, {640, 360}, {1280, 720}},
      {800, 600, {640, 480}, {800, 600}},    {600, 400, {600, 400}, {600, 400}},
      {1080, 1920, {640, 1138}, {1080, 1920}}, {1280, 5, {640, 2}, {1280, 5}},
      {0, 0, {1, 1}, {1, 1}},                {-5, 7.9, {1, 7}, {1, 7}},
      {100000, 1, {640, 1}, {1280, 1}},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(vorschau_groesse(f.b, f.h), f.vorschau) << f.b << "x" << f.h;
    EXPECT_EQ(hol_groesse(f.b, f.h), f.hol) << f.b << "x" << f.h;
  }
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
