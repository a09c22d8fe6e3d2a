#include "overlays/pill/fortschritt.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <chrono>
#include <cmath>

#include "formen.h"
#include "malstand.h"
#include "recording_device.h"
#include "widgets_app.h"

namespace quorvel::ui::pill {
namespace {

using namespace std::chrono_literals;
using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;
using testing::erwarte_rechteck;
using testing::Malstand;

const QRectF KAPSEL_KOERPER(14, 16, 196, 48);
const QColor BLAU("#38bdf8");  // "transcribing"
const QColor BLAU_LICHT(125, 212, 250);

TEST(PillFortschritt, FadeInTimeIsHeldToItsLimits) {
  EXPECT_EQ(einblende_dauer_s(), 0.25);
  EXPECT_EQ(einblende_dauer_s(std::nan("")), 0.5);
  EXPECT_EQ(einblende_dauer_s(-1.0), 0.0);
  EXPECT_EQ(einblende_dauer_s(2.0), 0.5);
}

TEST(PillFortschritt, GeometryUnderTheBody) {
  struct Fall {
    QRectF koerper;
    QRectF spur;
  };
  for (const Fall& f : {Fall{KAPSEL_KOERPER, QRectF(21.68, 69, 180.64, 3)}, Fall{QRectF(4, 4, 54, 54), QRectF(9, 63, 44, 3)},
                        Fall{QRectF(0, 0, 24, 16), QRectF(5, 21, 14, 3)}}) {
    SCOPED_TRACE(f.koerper.width());
    const auto geo = fortschritt_geometrie(f.koerper);
    ASSERT_TRUE(geo);
    erwarte_rechteck(geo->spur, f.spur);
    erwarte_rechteck(geo->traeger, f.spur.adjusted(-2, -2, 2, 2));
    // The carrier starts 3 px under the body; its note line ends 21 px under it.
    EXPECT_NEAR(geo->traeger.top() - f.koerper.bottom(), 3, 1e-9);
    EXPECT_NEAR(geo->traeger.bottom() + FORTSCHRITT_HINWEIS_H - f.koerper.bottom(), fortschritt_platz(), 1e-9);
  }
  EXPECT_FALSE(fortschritt_geometrie(QRectF(0, 0, 23.9, 16)));
  EXPECT_FALSE(fortschritt_geometrie(QRectF(0, 0, 24, 15.9)));
}

class PillFortschrittMalen : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::widgets_app();
    m.state = "transcribing";
  }

  bool malen(const QRectF& koerper = KAPSEL_KOERPER) {
    geraet.clear();
    QPainter p(&geraet);
    const bool gemalt = _fortschritt(p, m.sicht(), koerper, BLAU);
    p.end();
    return gemalt;
  }
  const std::vector<Shape>& log() const { return geraet.shapes(); }
  QGradientStops stops(std::size_t i) const { return log().at(i).brush.gradient()->stops(); }

  Malstand m;
  RecordingDevice geraet{QSize(224, 85)};
};

TEST_F(PillFortschrittMalen, FadesInFromTheFirstProgress) {
  m.progress = std::pair(2, 5);
  m.progress_t0 = m.jetzt();
  m.zeit.vor(50ms);
  ASSERT_TRUE(malen());
  ASSERT_GE(log().size(), 3u);

  const Shape& traeger = log()[0];
  erwarte_rechteck(traeger.bounds, QRectF(19.68, 67, 184.64, 7));
  EXPECT_EQ(traeger.brush.color(), QColor(0, 0, 0, 14));
  EXPECT_EQ(traeger.pen.style(), Qt::NoPen);
  EXPECT_FALSE(traeger.clipped);
  const Shape& spur = log()[1];
  erwarte_rechteck(spur.bounds, QRectF(21.68, 69, 180.64, 3));
  EXPECT_EQ(spur.brush.color(), QColor(0x38, 0xbd, 0xf8, 8));

  const Shape& fuellung = log()[2];
  erwarte_rechteck(fuellung.bounds, QRectF(21.68, 69, 180.64 * 0.4, 3));
  EXPECT_EQ(stops(2).front().second, QColor(0x38, 0xbd, 0xf8, 13));
  EXPECT_EQ(stops(2).back().second, QColor(125, 212, 250, 14));

  // Fully in after the fade-in time, and later updates never restart it.
  m.zeit.vor(200ms);
  ASSERT_TRUE(malen());
  EXPECT_EQ(log()[0].brush.color().alpha(), 255);
  EXPECT_EQ(log()[1].brush.color().alpha(), 140);
}

TEST_F(PillFortschrittMalen, FadeInFollowsSmootherstep) {
  m.progress = std::pair(1, 2);
  m.progress_t0 = m.jetzt();
  EXPECT_EQ(_fortschritt_einblende(m.sicht()), 0.0);
  m.zeit.vor(125ms);
  EXPECT_NEAR(_fortschritt_einblende(m.sicht()), 0.5, 1e-5);
  m.zeit.vor(71ms);
  EXPECT_NEAR(_fortschritt_einblende(m.sicht()), 0.93, 0.005);
  m.progress_t0 = 0.0;
  EXPECT_EQ(_fortschritt_einblende(m.sicht()), 1.0);
}

TEST_F(PillFortschrittMalen, FillIsAtLeastADotAndItsHeadIsTheLightColour) {
  m.progress = std::pair(0, 5);
  ASSERT_TRUE(malen());
  erwarte_rechteck(log()[2].bounds, QRectF(21.68, 69, 3, 3));

  m.progress = std::pair(5, 5);
  ASSERT_TRUE(malen());
  erwarte_rechteck(log()[2].bounds, QRectF(21.68, 69, 180.64, 3));
  EXPECT_EQ(stops(2).back().second, QColor(125, 212, 250, 255));
  const auto* verlauf = static_cast<const QLinearGradient*>(log()[2].brush.gradient());
  EXPECT_NEAR(verlauf->finalStop().x(), 21.68 + 180.64, 1e-9);
}

TEST_F(PillFortschrittMalen, DrawsNothingWithoutProgressOrTotalOrRoom) {
  EXPECT_FALSE(malen());
  m.progress = std::pair(3, 0);
  EXPECT_FALSE(malen());
  m.progress = std::pair(3, 6);
  EXPECT_FALSE(malen(QRectF(0, 0, 23.9, 40)));
  EXPECT_TRUE(log().empty());
}

TEST_F(PillFortschrittMalen, ShimmerRunsBackOverTheFillInsideItsShape) {
  const QRectF spur(10, 69, 200, 3);
  m.sweep = 0.25;
  {
    QPainter p(&geraet);
    _fortschritt_malen(p, m.sicht(), spur.adjusted(-2, -2, 2, 2), spur, BLAU, 0.5, 1.0);
  }
  ASSERT_EQ(log().size(), 4u);
  const Shape& band = log()[3];
  erwarte_rechteck(band.bounds, QRectF(10, 69, 100, 3));
  ASSERT_TRUE(band.clipped);
  erwarte_rechteck(band.clip.boundingRect(), QRectF(10, 69, 100, 3));
  EXPECT_EQ(band.pen.style(), Qt::NoPen);
  // Band 30 px wide on a path of 160 px: a quarter of the way its right
  // edge is at 110 + 30 - 40.
  const auto* verlauf = static_cast<const QLinearGradient*>(band.brush.gradient());
  EXPECT_NEAR(verlauf->start().x(), 70, 1e-9);
  EXPECT_NEAR(verlauf->finalStop().x(), 100, 1e-9);
  const QGradientStops s = verlauf->stops();
  EXPECT_EQ(s[0].second, QColor(125, 212, 250, 0));
  EXPECT_EQ(s[1].second, QColor(255, 255, 255, 110));
  EXPECT_EQ(s[2].second, QColor(125, 212, 250, 0));
}

TEST_F(PillFortschrittMalen, NoShimmerOnAShortFillOrWithReducedMotion) {
  const QRectF spur(10, 69, 200, 3);
  struct Fall {
    double anteil;
    bool reduziert;
  };
  for (Fall f : {Fall{23.9 / 200, false}, Fall{0.5, true}}) {
    geraet.clear();
    m.reduced_motion = f.reduziert;
    QPainter p(&geraet);
    _fortschritt_malen(p, m.sicht(), spur.adjusted(-2, -2, 2, 2), spur, BLAU, f.anteil, 1.0);
    p.end();
    EXPECT_EQ(log().size(), 3u);
  }
}

TEST_F(PillFortschrittMalen, NoteSitsUnderTheCarrierWholeAndCentred) {
  m.progress = std::pair(1, 3);
  m.progress_note = "Abschnitt 1 von 3, und noch ein sehr langer Nachsatz, der nicht in die Zeile passt";
  ASSERT_TRUE(malen());
  std::vector<const Shape*> texte;
  for (const Shape& s : log())
    if (s.kind == Shape::Kind::Text) texte.push_back(&s);
  ASSERT_EQ(texte.size(), 1u);
  EXPECT_EQ(texte[0]->text.toStdString(), m.progress_note);
  EXPECT_EQ(texte[0]->font.family(), "Segoe UI Variable");
  EXPECT_EQ(texte[0]->font.pointSizeF(), 7);
  EXPECT_EQ(texte[0]->font.weight(), QFont::DemiBold);
  EXPECT_EQ(texte[0]->pen.color(), QColor(255, 255, 255, 200));

  m.progress_note.clear();
  ASSERT_TRUE(malen());
  for (const Shape& s : log()) EXPECT_NE(s.kind, Shape::Kind::Text);
}

TEST_F(PillFortschrittMalen, EndingFillsUpThenFadesOutAndClearsItself) {
  m.progress = std::pair(3, 6);
  _ausklang_merken(m.sicht());
  ASSERT_TRUE(m.ausklang);
  EXPECT_EQ(m.ausklang->von, 0.5);
  EXPECT_EQ(m.ausklang->ein0, 1.0);
  m.progress.reset();
  m.state = "done";

  struct Punkt {
    std::chrono::milliseconds dt;
    double anteil, ein;
  };
  std::chrono::milliseconds bisher{0};
  for (Punkt pt : {Punkt{0ms, 0.5, 1.0}, Punkt{110ms, 0.9375, 1.0}, Punkt{220ms, 1.0, 1.0}, Punkt{370ms, 1.0, 0.5}}) {
    SCOPED_TRACE(pt.dt.count());
    m.zeit.vor(pt.dt - bisher);
    bisher = pt.dt;
    const auto stand = _ausklang_stand(m.sicht());
    ASSERT_TRUE(stand);
    EXPECT_NEAR(stand->anteil, pt.anteil, 1e-5);
    EXPECT_NEAR(stand->ein, pt.ein, 1e-5);
  }
  ASSERT_TRUE(malen());
  EXPECT_EQ(log()[0].brush.color().alpha(), 127);

  m.zeit.vor(151ms);  // past 0.52 s (stamps near 1.75e9 s carry ~1e-7 s)
  EXPECT_FALSE(malen());
  EXPECT_FALSE(m.ausklang);
}

TEST_F(PillFortschrittMalen, EndingCompletesAnUnfinishedFadeInAndFillsAtOnceWithReducedMotion) {
  m.progress = std::pair(1, 4);
  m.progress_t0 = m.jetzt();
  m.zeit.vor(50ms);
  _ausklang_merken(m.sicht());
  ASSERT_TRUE(m.ausklang);
  EXPECT_NEAR(m.ausklang->ein0, 0.05792, 1e-4);
  m.state = "done";
  m.reduced_motion = true;
  auto stand = _ausklang_stand(m.sicht());
  ASSERT_TRUE(stand);
  EXPECT_EQ(stand->anteil, 1.0);
  EXPECT_NEAR(stand->ein, m.ausklang->ein0, 1e-5);
  m.zeit.vor(110ms);
  EXPECT_NEAR(_ausklang_stand(m.sicht())->ein, m.ausklang->ein0 + (1 - m.ausklang->ein0) * 0.5, 1e-4);
}

TEST_F(PillFortschrittMalen, EndingShowsOnlyInDoneAndNeedsAProgress) {
  m.progress = std::pair(3, 6);
  _ausklang_merken(m.sicht());
  m.progress.reset();
  m.state = "transcribing";
  EXPECT_FALSE(_ausklang_stand(m.sicht()));
  EXPECT_TRUE(m.ausklang);  // stays armed

  _ausklang_merken(m.sicht());  // no progress: nothing to end
  EXPECT_FALSE(m.ausklang);
}

TEST_F(PillFortschrittMalen, PremiumPhaseEasesSinceTheStateChange) {
  m.state_t0 = m.jetzt();
  EXPECT_EQ(_premium_fortschritt(m.sicht()), 0.0);
  m.zeit.vor(310ms);
  EXPECT_NEAR(_premium_fortschritt(m.sicht()), 0.5, 1e-5);
  EXPECT_EQ(_premium_fortschritt(m.sicht(), 0.3), 1.0);
  EXPECT_EQ(_premium_fortschritt(m.sicht(), 0.0), 1.0);
  m.reduced_motion = true;
  m.state_t0 = m.jetzt();
  EXPECT_EQ(_premium_fortschritt(m.sicht()), 1.0);
}

}  // namespace
}  // namespace quorvel::ui::pill
