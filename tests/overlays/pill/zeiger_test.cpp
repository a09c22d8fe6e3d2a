#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>

#include "pill_zugang.h"

namespace quorvel::ui::pill {
namespace {

using Zugang = PillTestzugang;
using std::chrono::milliseconds;

class Zeiger : public PillTest {
 protected:
  // A mouse event at the screen point `global`, in the window's coordinates
  // as they are at that moment.
  static void maus(Pill& p, QEvent::Type typ, QPoint global, Qt::MouseButton knopf = Qt::LeftButton) {
    const QPointF lokal = global - p.pos();
    const Qt::MouseButtons gehalten = typ == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(knopf);
    QMouseEvent e(typ, lokal, lokal, global, typ == QEvent::MouseMove ? Qt::NoButton : knopf, gehalten,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&p, &e);
  }
  static QPoint mitte(const Pill& p) { return p.pos() + QPoint(60, 40); }
  static QPoint auf_x(const Pill& p) { return p.pos() + Zugang::x_rect(p).center().toPoint(); }

  // Press in the middle of the card, move and release `weg` further.
  static void klick(Pill& p, QPoint weg) {
    const QPoint start = mitte(p);
    maus(p, QEvent::MouseButtonPress, start);
    if (!weg.isNull()) maus(p, QEvent::MouseMove, start + weg);
    maus(p, QEvent::MouseButtonRelease, start + weg);
  }
};

TEST_F(Zeiger, TheXSitsAtTheRightEndOfTheCardBody) {
  Pill p(umgebung.umgebung());
  p.resize(300, 64);
  EXPECT_EQ(Zugang::x_rect(p), QRectF(294 - 10 - 16, 32 - 8, 16, 16));
  p.resize(4, 4);
  EXPECT_EQ(Zugang::x_rect(p), QRectF(16 - 10 - 16, 11 - 8, 16, 16)) << "the body is at least 10 px";
}

struct Weg {
  QPoint weg;
  bool wiederholt;
};

class KlickWeg : public Zeiger, public ::testing::WithParamInterface<Weg> {};

// A release at most 6 px (Manhattan) from the press is a click.
TEST_P(KlickWeg, ARetryableCardRepeatsOnAClickButNotOnADrag) {
  Pill p(umgebung.umgebung());
  int wiederholt = 0;
  QObject::connect(&p, &Pill::wiederholen, [&] { ++wiederholt; });
  Zugang::karte(p, true);
  const QPoint vorher = p.pos();
  klick(p, GetParam().weg);
  EXPECT_EQ(wiederholt, GetParam().wiederholt ? 1 : 0);
  EXPECT_EQ(Zugang::state(p), GetParam().wiederholt ? "idle" : "fehler");
  if (!GetParam().wiederholt) {
    EXPECT_EQ(p.pos(), vorher + GetParam().weg) << "the card was dragged";
  }
  EXPECT_FALSE(Zugang::zieht(p));
  EXPECT_FALSE(Zugang::druck(p));
}

INSTANTIATE_TEST_SUITE_P(Wege, KlickWeg,
                         ::testing::Values(Weg{QPoint(0, 0), true}, Weg{QPoint(4, 2), true},
                                           Weg{QPoint(-3, -3), true}, Weg{QPoint(5, 2), false},
                                           Weg{QPoint(0, -7), false}));

TEST_F(Zeiger, ACardThatIsNotRetryableOrAHintStaysOnAClick) {
  Pill p(umgebung.umgebung());
  int wiederholt = 0;
  QObject::connect(&p, &Pill::wiederholen, [&] { ++wiederholt; });
  Zugang::karte(p, false);
  klick(p, {});
  EXPECT_EQ(Zugang::state(p), "fehler");
  EXPECT_EQ(wiederholt, 0);
}

TEST_F(Zeiger, APressOutsideTheCardNeverRepeats) {
  Pill p(umgebung.umgebung());
  int wiederholt = 0;
  QObject::connect(&p, &Pill::wiederholen, [&] { ++wiederholt; });
  p.set_state("listening");
  maus(p, QEvent::MouseButtonPress, mitte(p));
  Zugang::karte(p, true);
  maus(p, QEvent::MouseButtonRelease, mitte(p));
  EXPECT_EQ(Zugang::state(p), "fehler");

  maus(p, QEvent::MouseButtonPress, mitte(p));
  p.set_state("idle");  // the card ended before the release
  maus(p, QEvent::MouseButtonRelease, mitte(p));
  EXPECT_EQ(wiederholt, 0);
}

TEST_F(Zeiger, APressOnTheXFadesTheCardOutOnceAndTheReleaseDoesNothing) {
  Pill p(umgebung.umgebung());
  int wiederholt = 0;
  QObject::connect(&p, &Pill::wiederholen, [&] { ++wiederholt; });
  Zugang::karte(p, true);
  // 5 px right of the drawn X, still in its hit area.
  const QPoint daneben = p.pos() + QPointF(Zugang::x_rect(p).right() + 5, Zugang::x_rect(p).center().y()).toPoint();
  maus(p, QEvent::MouseButtonPress, daneben);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), testing::VirtuelleZeit::START);
  EXPECT_FALSE(Zugang::zieht(p));
  maus(p, QEvent::MouseButtonRelease, daneben);
  maus(p, QEvent::MouseButtonPress, auf_x(p));
  maus(p, QEvent::MouseButtonRelease, auf_x(p));
  EXPECT_EQ(wiederholt, 0);
  EXPECT_EQ(umgebung.zeit->offen(), 1u) << "one removal";
  umgebung.zeit->vor(milliseconds(179));
  EXPECT_EQ(Zugang::state(p), "fehler");
  umgebung.zeit->vor(milliseconds(1));
  EXPECT_EQ(Zugang::state(p), "idle");
}

TEST_F(Zeiger, AClickDuringTheFadeOutStillCounts) {
  Pill p(umgebung.umgebung());
  int wiederholt = 0;
  QObject::connect(&p, &Pill::wiederholen, [&] { ++wiederholt; });
  Zugang::karte(p, true);
  maus(p, QEvent::MouseButtonPress, auf_x(p));
  maus(p, QEvent::MouseButtonRelease, auf_x(p));
  klick(p, {});
  EXPECT_EQ(wiederholt, 1);
  umgebung.zeit->vor(milliseconds(180));
  EXPECT_EQ(Zugang::state(p), "idle");
}

TEST_F(Zeiger, ALateRemovalLeavesANewerCardAlone) {
  Pill p(umgebung.umgebung());
  Zugang::karte(p, true);
  maus(p, QEvent::MouseButtonPress, auf_x(p));
  ++Zugang::fehler_gen(p);  // a new card came meanwhile
  umgebung.zeit->vor(milliseconds(180));
  EXPECT_EQ(Zugang::state(p), "fehler");
}

TEST_F(Zeiger, WithReducedMotionThePressOnTheXEndsTheCardAtOnce) {
  Pill p(umgebung.umgebung());
  p.set_reduced_motion(true);
  Zugang::karte(p, true);
  maus(p, QEvent::MouseButtonPress, auf_x(p));
  EXPECT_EQ(Zugang::state(p), "idle");
  EXPECT_EQ(umgebung.zeit->offen(), 0u);
}

TEST_F(Zeiger, TheLeftButtonDragsAndAnyReleaseEndsIt) {
  Pill p(umgebung.umgebung());
  p.set_state("listening");
  const QPoint vorher = p.pos();
  maus(p, QEvent::MouseButtonPress, mitte(p), Qt::RightButton);
  maus(p, QEvent::MouseMove, mitte(p) + QPoint(30, 30));
  EXPECT_EQ(p.pos(), vorher) << "no drag with the right button";
  const QPoint start = mitte(p);
  maus(p, QEvent::MouseButtonPress, start);
  maus(p, QEvent::MouseMove, start + QPoint(-100, -300));
  maus(p, QEvent::MouseMove, start + QPoint(-120, -310));
  EXPECT_EQ(p.pos(), vorher + QPoint(-120, -310));
  maus(p, QEvent::MouseButtonRelease, start + QPoint(-120, -310), Qt::RightButton);
  maus(p, QEvent::MouseMove, start);
  EXPECT_EQ(p.pos(), vorher + QPoint(-120, -310));
}

TEST_F(Zeiger, TheXHighlightsUnderThePointerAndLosesItOnLeaving) {
  Pill p(umgebung.umgebung());
  Zugang::karte(p, true);
  Malzaehler maler(p);
  EXPECT_GE(maler.bei([&] { maus(p, QEvent::MouseMove, auf_x(p)); }), 1);
  EXPECT_TRUE(Zugang::x_hover(p));
  EXPECT_EQ(p.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(maler.bei([&] { maus(p, QEvent::MouseMove, auf_x(p) + QPoint(1, 1)); }), 0) << "nothing changed";
  EXPECT_GE(maler.bei([&] { maus(p, QEvent::MouseMove, mitte(p)); }), 1);
  EXPECT_FALSE(Zugang::x_hover(p));
  EXPECT_EQ(p.cursor().shape(), Qt::ArrowCursor);
  maus(p, QEvent::MouseMove, auf_x(p));
  QEvent weg(QEvent::Leave);
  QCoreApplication::sendEvent(&p, &weg);
  EXPECT_FALSE(Zugang::x_hover(p));
  EXPECT_EQ(p.cursor().shape(), Qt::PointingHandCursor) << "leaving keeps the pointer shape";
}

TEST_F(Zeiger, WithoutACardTheXsPlaceIsNothingSpecial) {
  Pill p(umgebung.umgebung());
  p.set_state("listening");
  maus(p, QEvent::MouseMove, auf_x(p));
  EXPECT_FALSE(Zugang::x_hover(p));
  EXPECT_EQ(p.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace quorvel::ui::pill
