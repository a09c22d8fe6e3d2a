#include "overlays/pill/kapsel.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>

#include "malstand.h"
#include "overlays/pill/fortschritt.h"
#include "overlays/pill/kapsel_haken_text.h"
#include "overlays/pill/kapsel_warten.h"
#include "overlays/pill/kapsel_welle.h"
#include "overlays/pill/schriften.h"
#include "overlays/pill/zustandsfarben.h"
#include "recording_device.h"
#include "widgets_app.h"

namespace quorvel::ui::pill {
namespace {

using namespace std::chrono_literals;
using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;
using testing::Malstand;

const QRectF KAPSEL(14, 16, 196, 48);
const QRectF INNEN(35.12, 22, 153.76, 36);
const QColor TINT("#5b8cff");  // the capsule skin while listening

QPainterPath rund(const QRectF& r, double rad) {
  QPainterPath pfad;
  pfad.addRoundedRect(r, rad, rad);
  return pfad;
}

void gleiche_formen(const std::vector<Shape>& ist, const std::vector<Shape>& soll) {
  ASSERT_EQ(ist.size(), soll.size());
  for (std::size_t i = 0; i < ist.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ist[i].kind, soll[i].kind);
    EXPECT_EQ(ist[i].bounds, soll[i].bounds);
    EXPECT_EQ(ist[i].pen, soll[i].pen);
    EXPECT_EQ(ist[i].brush, soll[i].brush);
    EXPECT_EQ(ist[i].text, soll[i].text);
  }
}

class PillKapsel : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::widgets_app();
    schriften_einrichten();
  }

  std::vector<Shape> aufnahme(const std::function<void(QPainter&)>& malen) {
    geraet.clear();
    QPainter p(&geraet);
    malen(p);
    p.end();
    return geraet.shapes();
  }
  std::vector<Shape> bild(int w = 224) {
    return aufnahme([&](QPainter& p) { _paint_capsule(p, m.sicht(), w); });
  }
  std::vector<Shape> inhalt() {
    return aufnahme([&](QPainter& p) { _capsule_content(p, m.sicht(), KAPSEL, _capsule_tint(m.sicht()), m.jetzt()); });
  }
  KapselAuftritt auftritt() { return _capsule_anim(m.sicht(), m.jetzt()); }
  // Moves the virtual clock on to the next moment at which `faktor` x now
  // is `ziel` modulo a full turn (to the millisecond).
  void bis_phase(double faktor, double ziel) {
    const double rest = std::fmod(ziel - std::fmod(faktor * m.jetzt(), TAU) + 2 * TAU, TAU);
    m.zeit.vor(std::chrono::milliseconds(std::llround(1000 * rest / faktor)));
  }

  Malstand m;
  RecordingDevice geraet{QSize(320, 85)};
};

TEST_F(PillKapsel, ListeningFrameWithTheWorkedNumbersAtLevelZeroAndOne) {
  struct Fall {
    double lvl;
    int ringe[3];
    int rand;
  };
  for (Fall f : {Fall{0.0, {7, 12, 17}, 60}, Fall{1.0, {30, 47, 68}, 130}, Fall{0.9, {30, 47, 68}, 123}}) {
    SCOPED_TRACE(f.lvl);
    m.cap_level = f.lvl;
    m.env = f.lvl;
    const auto log = bild();
    ASSERT_EQ(log.size(), 7u + 25u);
    const double grow[] = {13, 8, 4};
    for (int k = 0; k < 3; ++k) {
      const Shape& ring = log[k];
      EXPECT_EQ(ring.path, rund(KAPSEL.adjusted(-grow[k], -grow[k], grow[k], grow[k]), 24 + grow[k]));
      EXPECT_EQ(ring.pen.style(), Qt::NoPen);
      EXPECT_EQ(ring.brush.color(), QColor(0x5b, 0x8c, 0xff, f.ringe[k]));
    }
    const Shape& koerper = log[3];
    EXPECT_EQ(koerper.path, rund(KAPSEL, 24));
    EXPECT_EQ(koerper.brush.color(), QColor(18, 18, 22, 230));
    EXPECT_EQ(koerper.pen.style(), Qt::NoPen);

    const Shape& glanz = log[4];
    EXPECT_EQ(glanz.path, rund(KAPSEL, 24));
    ASSERT_EQ(glanz.brush.style(), Qt::LinearGradientPattern);
    const auto* verlauf = static_cast<const QLinearGradient*>(glanz.brush.gradient());
    EXPECT_EQ(verlauf->start(), QPointF(14, 16));
    EXPECT_EQ(verlauf->finalStop(), QPointF(14, 64));
    ASSERT_EQ(verlauf->stops().size(), 2);
    EXPECT_EQ(verlauf->stops()[0], QGradientStop(0.0, QColor(255, 255, 255, 22)));
    EXPECT_EQ(verlauf->stops()[1], QGradientStop(0.5, QColor(255, 255, 255, 0)));

    for (int k : {5, 6}) {
      EXPECT_EQ(log[k].path, rund(QRectF(14.5, 16.5, 195, 47), 23.5));
      EXPECT_EQ(log[k].brush.style(), Qt::NoBrush);
      EXPECT_EQ(log[k].pen.widthF(), 1.0);
    }
    EXPECT_EQ(log[5].pen.color(), QColor(255, 255, 255, 20));
    EXPECT_EQ(log[6].pen.color(), QColor(0x5b, 0x8c, 0xff, f.rand));
    for (const Shape& form : log) {
      EXPECT_EQ(form.opacity, 1.0);
      EXPECT_TRUE(form.transform.isIdentity());
    }
  }
}

TEST_F(PillKapsel, BodyAlphaFollowsTheBackgroundModeAndTheSkinsHeight) {
  struct Fall {
    const char* modus;
    int alpha;
  };
  for (Fall f : {Fall{"glass", 150}, Fall{"solid", 230}, Fall{"frosted", 230}, Fall{"", 230}}) {
    SCOPED_TRACE(f.modus);
    m.bg_mode = f.modus;
    EXPECT_EQ(bild()[3].brush.color(), QColor(18, 18, 22, f.alpha));
  }
  // A wider widget widens the capsule; its height stays the skin's.
  EXPECT_EQ(bild(300)[3].bounds, QRectF(14, 16, 272, 48));
}

TEST_F(PillKapsel, WaitingStatesPulseTheGlowOrHoldItWithReducedMotion) {
  m.state = "transcribing";
  const QColor blau_tint = _capsule_tint(m.sicht());
  auto ringe = [&] {
    const auto log = bild();
    return std::vector<int>{log[0].brush.color().alpha(), log[1].brush.color().alpha(), log[2].brush.color().alpha()};
  };
  bis_phase(3.0, std::numbers::pi / 2);
  EXPECT_EQ(ringe(), (std::vector<int>{17, 26, 38}));
  bis_phase(3.0, 3 * std::numbers::pi / 2);
  EXPECT_EQ(ringe(), (std::vector<int>{12, 19, 27}));
  m.reduced_motion = true;
  for (std::string st : {"transcribing", "loading", "done"}) {
    SCOPED_TRACE(st);
    m.state = st;
    EXPECT_EQ(ringe(), (std::vector<int>{15, 23, 33}));
  }
  m.state = "listening";  // the level response never stops
  m.cap_level = 1.0;
  EXPECT_EQ(ringe(), (std::vector<int>{30, 47, 68}));
  m.state = "transcribing";
  EXPECT_EQ(bild()[0].brush.color().rgb(), blau_tint.rgb());
  EXPECT_NE(blau_tint.rgb(), TINT.rgb());

  // Without a dictation under way: no glow and no accent border.
  for (std::string st : {"inserting", "idle"}) {
    SCOPED_TRACE(st);
    m.state = st;
    const auto log = bild();
    ASSERT_EQ(log.size(), 3u + 25u);
    EXPECT_EQ(log[0].brush.color(), QColor(18, 18, 22, 230));
    EXPECT_EQ(log[2].pen.color(), QColor(255, 255, 255, 20));
  }
}

TEST_F(PillKapsel, ContentFollowsTheState) {
  m.cap_level = 0.6;
  m.phase = 1.1;
  using Malen = std::function<void(QPainter&, const Malsicht&, double now)>;
  const QColor t = TINT;
  struct Fall {
    const char* skin;
    const char* state;
    const char* preview;
    Malen soll;
  };
  const Fall faelle[] = {
      {"capsule", "transcribing", "", [](QPainter& p, const Malsicht& s, double now) {
         _cap_dots(p, s, KAPSEL, _capsule_tint(s), now);
       }},
      {"capsule", "loading", "", [](QPainter& p, const Malsicht& s, double now) {
         _cap_loading(p, s, KAPSEL, _capsule_tint(s), now);
       }},
      {"capsule", "done", "", [](QPainter& p, const Malsicht& s, double now) {
         _cap_check(p, s, KAPSEL, _capsule_tint(s), now);
       }},
      {"capsule", "listening", "", [t](QPainter& p, const Malsicht& s, double) {
         _cap_waveform(p, s, INNEN, t, 0.6, true);
       }},
      {"capsule", "listening", " \t ", [t](QPainter& p, const Malsicht& s, double) {
         _cap_waveform(p, s, INNEN, t, 0.6, true);
       }},
      {"capsule", "listening", "  Hallo Welt ", [t](QPainter& p, const Malsicht& s, double) {
         _cap_waveform(p, s, QRectF(35.12, 22, 40, 36), t, 0.6, true);
         _cap_text(p, QRectF(87.12, 16, 101.76, 48), QStringLiteral("Hallo Welt"));
       }},
      {"capsule", "idle", "Hallo", [t](QPainter& p, const Malsicht& s, double) {
         _cap_waveform(p, s, INNEN, t, 0.0, false);
       }},
      {"capsule", "inserting", "", [](QPainter& p, const Malsicht& s, double) {
         _cap_waveform(p, s, INNEN, _capsule_tint(s), 0.0, false);
       }},
      {"eE", "listening", "Hallo", [](QPainter& p, const Malsicht& s, double) {
         _cap_aurora(p, s, KAPSEL, QColor(), 0.6);
       }},
      {"eE", "idle", "", [](QPainter& p, const Malsicht& s, double) { _cap_aurora(p, s, KAPSEL, QColor(), 0.0); }},
      {"eE", "inserting", "", [](QPainter& p, const Malsicht& s, double) {
         _cap_aurora(p, s, KAPSEL, QColor(), 0.0);
       }},
      {"eE", "transcribing", "", [](QPainter& p, const Malsicht& s, double now) {
         _cap_dots(p, s, KAPSEL, _capsule_tint(s), now);
       }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.skin) + " " + f.state + " '" + f.preview + "'");
    m.skin = skins::get_skin(f.skin);
    m.extra.clear();
    m.state = f.state;
    m.preview = f.preview;
    m.done_t0 = m.jetzt() - 0.1;
    const auto soll = aufnahme([&](QPainter& p) { f.soll(p, m.sicht(), m.jetzt()); });
    ASSERT_FALSE(soll.empty());
    gleiche_formen(inhalt(), soll);
  }
}

TEST_F(PillKapsel, NarrowCapsuleShowsNoLiveText) {
  m.state = "listening";
  m.preview = "Hallo";
  const QRectF schmal(14, 16, 132, 48);  // content 89.76 px wide
  const auto log = aufnahme([&](QPainter& p) { _capsule_content(p, m.sicht(), schmal, TINT, m.jetzt()); });
  const auto soll = aufnahme([&](QPainter& p) {
    _cap_waveform(p, m.sicht(), QRectF(35.12, 22, 89.76, 36), TINT, 0.0, true);
  });
  gleiche_formen(log, soll);
}

TEST_F(PillKapsel, EntranceGrowsAndFadesInThenClearsItsStamp) {
  struct Fall {
    double vor;
    double op, sc;
  };
  for (Fall f : {Fall{0.0, 0.0, 0.9}, Fall{0.1, 0.675, 1.00625}, Fall{0.12, 0.81, 1.008}, Fall{0.148, 0.999, 1.005746}}) {
    SCOPED_TRACE(f.vor);
    m.enter_t0 = m.jetzt() - f.vor;
    const KapselAuftritt a = auftritt();
    EXPECT_NEAR(a.op, f.op, 1e-5);
    EXPECT_NEAR(a.sc, f.sc, 0.001);
    EXPECT_NE(m.enter_t0, 0.0);
  }
  for (double vor : {0.2 + 1e-6, 0.25, -30.0}) {  // the last: the clock was set back
    SCOPED_TRACE(vor);
    m.enter_t0 = m.jetzt() - vor;
    const KapselAuftritt a = auftritt();
    EXPECT_EQ(a.op, 1.0);
    EXPECT_EQ(a.sc, 1.0);
    EXPECT_EQ(m.enter_t0, 0.0);
  }
  m.reduced_motion = true;
  m.enter_t0 = m.jetzt() - 0.05;
  EXPECT_EQ(auftritt().op, 1.0);
  EXPECT_EQ(auftritt().sc, 1.0);
}

TEST_F(PillKapsel, IdleBreathesBetweenSixtyAndHundredPercent) {
  m.state = "idle";
  const double takt = TAU / 2.4;
  bis_phase(takt, 3 * std::numbers::pi / 2);
  EXPECT_NEAR(auftritt().op, 0.6, 1e-5);
  m.enter_t0 = m.jetzt() - 0.1;  // entrance and breathing combine
  EXPECT_NEAR(auftritt().op, 0.675 * 0.6, 1e-5);
  bis_phase(takt, std::numbers::pi / 2);
  EXPECT_NEAR(auftritt().op, 1.0, 1e-5);
  bis_phase(takt, 3 * std::numbers::pi / 2);
  m.reduced_motion = true;
  EXPECT_EQ(auftritt().op, 1.0);
  m.state = "listening";
  m.reduced_motion = false;
  EXPECT_EQ(auftritt().op, 1.0);
}

TEST_F(PillKapsel, DoneFadesOutFromSixTenthsOfASecondAlsoWithReducedMotion) {
  m.state = "done";
  struct Fall {
    double nach, op;
  };
  for (bool ruhig : {false, true}) {
    m.reduced_motion = ruhig;
    for (Fall f : {Fall{0.3, 1.0}, Fall{0.6, 1.0}, Fall{0.7, 0.6}, Fall{0.85, 0.0}, Fall{2.0, 0.0}}) {
      SCOPED_TRACE(f.nach);
      m.done_t0 = m.jetzt() - f.nach;
      EXPECT_NEAR(auftritt().op, f.op, 1e-5);
    }
  }
  m.done_t0 = 0.0;
  EXPECT_EQ(auftritt().op, 1.0);
}

TEST_F(PillKapsel, FrameIsFadedAndScaledAsAWholeWithTheProgressBar) {
  m.state = "transcribing";
  m.progress = std::pair{1, 4};
  m.enter_t0 = m.jetzt() - 0.1;
  const auto log = aufnahme([&](QPainter& p) {
    _paint_capsule(p, m.sicht(), 224);
    // The frame leaves the painter as it found it.
    EXPECT_EQ(p.opacity(), 1.0);
    EXPECT_TRUE(p.transform().isIdentity());
    EXPECT_FALSE(p.hasClipping());
  });
  const auto balken = aufnahme([&](QPainter& p) { _fortschritt(p, m.sicht(), KAPSEL, QColor("#38bdf8")); });
  ASSERT_FALSE(balken.empty());
  ASSERT_EQ(log.size(), 7u + 6u + balken.size());  // body, three dots, the bar

  gleiche_formen(std::vector<Shape>(log.end() - static_cast<long>(balken.size()), log.end()), balken);
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(log[i].opacity, 0.675, 1e-5);
    EXPECT_NEAR(log[i].transform.m11(), 1.00625, 1e-5);
    const QPointF mitte = log[i].transform.map(QPointF(112, 40));
    EXPECT_NEAR(mitte.x(), 112, 1e-9);
    EXPECT_NEAR(mitte.y(), 40, 1e-9);
    // Only the content is clipped to the capsule; the bar lies below it
    // (its shimmer clips itself to the fill).
    const bool inhalt = i >= 7 && i < 13;
    const bool am_kapselrand = log[i].clipped && log[i].clip.boundingRect() == KAPSEL;
    EXPECT_EQ(am_kapselrand, inhalt);
    if (log[i].clipped) {
      EXPECT_EQ(log[i].clip.boundingRect().top() >= KAPSEL.bottom(), !inhalt);
    }
  }
}

TEST_F(PillKapsel, FrameFadedToNothingDrawsNothingNotEvenTheBar) {
  m.state = "done";
  m.done_t0 = m.jetzt() - 0.85;
  m.ausklang = Pill::Ausklang{m.jetzt() - 0.1, 0.5, 1.0};
  EXPECT_TRUE(bild().empty());
}

}  // namespace
}  // namespace quorvel::ui::pill
