#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "core/config_appdata.h"
#include "data_folders.h"
#include "overlays/pill/effekte.h"
#include "overlays/pill/fehlerkarte.h"
#include "overlays/pill/malsicht.h"
#include "overlays/pill/pill.h"
#include "pill_umgebung.h"
#include "widgets_app.h"

// The pill's tests reach its members through this one friend.
namespace quorvel::ui::pill {

struct PillTestzugang {
  static const skins::Skin& skin(const Pill& p) { return p._skin; }
  static const std::string& bg_mode(const Pill& p) { return p._bg_mode; }
  static const std::string& state(const Pill& p) { return p._state; }
  static bool reduced_motion(const Pill& p) { return p._reduced_motion; }
  static bool hinweis(const Pill& p) { return p._hinweis; }
  static double dt(const Pill& p) { return p._dt; }
  static double state_t0(const Pill& p) { return p._state_t0; }
  static int bottom_gap(const Pill& p) { return p._bottom_gap; }
  static QTimer* timer(const Pill& p) { return p._timer; }
  static QPushButton* knopf(const Pill& p) { return p._original_action; }
  static void warte_auf_korrektur(Pill& p, const std::string& state) {
    p._state = state;
    p._correction_waiting = true;
  }
  static bool correction_waiting(const Pill& p) { return p._correction_waiting; }
  static void karte(Pill& p, bool wiederholbar) {
    p._fehler = Pill::FehlerInhalt{"Diktat fehlgeschlagen", "E-123", wiederholbar};
    p.set_state("fehler");
  }
  static QRectF x_rect(const Pill& p) { return p._fehler_x_rect(); }
  static bool& x_hover(Pill& p) { return p._x_hover; }
  static bool x_hover(const Pill& p) { return p._x_hover; }
  static double fehler_aus_t0(const Pill& p) { return p._fehler_aus_t0; }
  static int& fehler_gen(Pill& p) { return p._fehler_gen; }
  static auto& fehler(Pill& p) { return p._fehler; }
  static double fehler_bis(const Pill& p) { return p._fehler_bis; }
  static double fehler_t0(const Pill& p) { return p._fehler_t0; }
  static void abgelaufen(Pill& p, std::optional<int> gen = std::nullopt) { p._fehler_abgelaufen(gen); }
  static void ausblenden(Pill& p) { p._fehler_ausblenden(); }
  static Auftritt auftritt(const Pill& p, double jetzt) { return p._fehler_auftritt(jetzt); }
  static void paint_fehler(Pill& p, QPainter& painter) { p._paint_fehler(painter); }
  static bool zieht(const Pill& p) { return p._drag.has_value(); }
  static bool druck(const Pill& p) { return p._fehler_druck.has_value(); }
  static void einpassen(Pill& p, const std::string& skin_id) {
    p._skin = skins::get_skin(skin_id);
    p._nach_skin_einpassen();
  }

  // A skin the catalogue does not have, fitted like a chosen one.
  static void eigene_skin(Pill& p, skins::Skin sk) {
    p._skin = std::move(sk);
    p._nach_skin_einpassen();
  }
  static void male(Pill& p, QPaintDevice* geraet) { p._male(geraet); }
  static Malsicht sicht(Pill& p) { return p._malsicht(); }

  static auto& progress(Pill& p) { return p._progress; }
  static double& progress_t0(Pill& p) { return p._progress_t0; }
  static std::string& progress_note(Pill& p) { return p._progress_note; }
  static auto& ausklang(Pill& p) { return p._ausklang; }
  static std::string& preview(Pill& p) { return p._preview; }
  static auto& parts(Pill& p) { return p._parts; }
  static auto& springs(Pill& p) { return p._springs; }
  static auto& sp1(Pill& p) { return p._sp1; }
  static auto& extra(Pill& p) { return p._extra; }
  static std::vector<double>& impulses(Pill& p) { return p._impulses; }
  static double& enter_t0(Pill& p) { return p._enter_t0; }
  static double& done_t0(Pill& p) { return p._done_t0; }
  static double& demo_until(Pill& p) { return p._demo_until; }
  static double& agc(Pill& p) { return p._agc; }
  static double& env(Pill& p) { return p._env; }
  static double& penv(Pill& p) { return p._penv; }
  static double& senv(Pill& p) { return p._senv; }
  static double& prev_norm(Pill& p) { return p._prev_norm; }
  static double& last_onset(Pill& p) { return p._last_onset; }
  static double& cap_level(Pill& p) { return p._cap_level; }
  static double& phase(Pill& p) { return p._phase; }
  static double& sweep(Pill& p) { return p._sweep; }
  static void tick(Pill& p) { p._tick(); }
  static void vorschau_moment(Pill& p) { p._vorschau_moment(); }
  static bool vorschau_aufwaermen(Pill& p) { return p._vorschau_aufwaermen(); }
  static double raw_level(Pill& p) { return p._raw_level(); }
  static std::vector<double> bands(Pill& p, int n) { return _bands(p._malsicht(), n); }
  static void partikel(Pill& p, double x, double vx, double vy, double g, double l) {
    p._parts.push_back(Pill::Partikel{x, 0.0, vx, vy, g, l, QColor()});
  }
  static double partikel_x(const Pill& p, std::size_t i) { return p._parts.at(i).x; }
  static double partikel_l(const Pill& p, std::size_t i) { return p._parts.at(i).l; }
  static double partikel_vy(const Pill& p, std::size_t i) { return p._parts.at(i).vy; }
  static double partikel_y(const Pill& p, std::size_t i) { return p._parts.at(i).y; }
  static double partikel_vx(const Pill& p, std::size_t i) { return p._parts.at(i).vx; }

  // The members every other pill part starts from.
  static void erwarte_anfangswerte(const Pill& p) {
    EXPECT_FALSE(p._fehler);
    EXPECT_EQ(p._fehler_bis, 0.0);
    EXPECT_FALSE(p._fehler_druck);
    EXPECT_EQ(p._fehler_t0, 0.0);
    EXPECT_EQ(p._fehler_aus_t0, 0.0);
    EXPECT_EQ(p._fehler_gen, 0);
    EXPECT_FALSE(p._x_hover);
    EXPECT_EQ(p._preview, "");
    EXPECT_FALSE(p._progress);
    EXPECT_FALSE(p._ausklang);
    EXPECT_EQ(p._progress_note, "");
    EXPECT_EQ(p._progress_t0, 0.0);
    EXPECT_FALSE(p._level_provider);
    EXPECT_EQ(p._agc, 0.15);
    for (double v : {p._env, p._penv, p._senv, p._prev_norm, p._last_onset, p._phase, p._sweep, p._demo_until,
                     p._cap_level, p._enter_t0, p._done_t0}) {
      EXPECT_EQ(v, 0.0);
    }
    EXPECT_TRUE(p._impulses.empty());
    EXPECT_TRUE(p._springs.empty());
    EXPECT_TRUE(p._sp1.empty());
    EXPECT_TRUE(p._parts.empty());
    EXPECT_TRUE(p._extra.empty());
    EXPECT_FALSE(p._drag);
    EXPECT_FALSE(p._correction_waiting);
  }
};

// Counts the paint events a step leads to, with the frame clock held still.
class Malzaehler : public QObject {
 public:
  explicit Malzaehler(Pill& p) : p_(p) { p.installEventFilter(this); }
  template <class F>
  int bei(F&& schritt) {
    PillTestzugang::timer(p_)->stop();
    QCoreApplication::processEvents();
    n_ = 0;
    schritt();
    QCoreApplication::processEvents();
    return n_;
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++n_;
    return false;
  }

 private:
  Pill& p_;
  int n_ = 0;
};

// A pill test with its own data folders (the configuration is read at
// construction) and a virtual clock.
class PillTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quorvel::testing::widgets_app();
    config::config_path_neu_bestimmen();
  }
  void TearDown() override {
    config::config_path_neu_bestimmen();
    DataFolderTest::TearDown();
  }

  testing::TestUmgebung umgebung;
};

}  // namespace quorvel::ui::pill
