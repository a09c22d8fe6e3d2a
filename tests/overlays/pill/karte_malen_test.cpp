#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <string>
#include <vector>

#include "pill_zugang.h"
#include "recording_device.h"

namespace quorvel::ui::pill {
namespace {

using Zugang = PillTestzugang;
using quorvel::testing::RecordingDevice;
using quorvel::testing::Shape;
using Kind = Shape::Kind;
using std::chrono::milliseconds;

QPainterPath abgerundet(const QRectF& r, double rad) {
  QPainterPath pfad;
  pfad.addRoundedRect(r, rad, rad);
  return pfad;
}

QPainterPath scheibe(QPointF mitte, double radius) {
  QPainterPath pfad;
  pfad.addEllipse(mitte, radius, radius);
  return pfad;
}

QPainterPath linie(QPointF von, QPointF bis) {
  QPainterPath pfad(von);
  pfad.lineTo(bis);
  return pfad;
}

void erwarte_runden_stift(const Shape& s, const QColor& farbe, double breite) {
  EXPECT_EQ(s.pen.color(), farbe);
  EXPECT_EQ(s.pen.widthF(), breite);
  EXPECT_EQ(s.pen.capStyle(), Qt::RoundCap);
}

void erwarte_fuellung(const Shape& s, const QColor& farbe) {
  EXPECT_EQ(s.pen.style(), Qt::NoPen);
  EXPECT_EQ(s.brush.color(), farbe);
}

// The body of a 52 px high window is (6, 6, w - 12, 40), centred on row 26;
// the mark's centre is (27, 26).
class KarteMalen : public PillTest {
 protected:
  // One frame of the card, after its appear curve unless `nach_ms` says
  // otherwise.
  std::vector<Shape> malen(Pill& p, int nach_ms = 220) {
    umgebung.zeit->vor(milliseconds(nach_ms));
    RecordingDevice geraet(p.size());
    QPainter painter(&geraet);
    painter.setRenderHint(QPainter::Antialiasing);
    Zugang::paint_fehler(p, painter);
    EXPECT_EQ(painter.opacity(), 1.0) << "restored";
    EXPECT_TRUE(painter.transform().isIdentity());
    painter.end();
    return geraet.shapes();
  }
  static std::vector<Shape> von_art(const std::vector<Shape>& log, Kind art) {
    std::vector<Shape> auswahl;
    for (const Shape& s : log) {
      if (s.kind == art) auswahl.push_back(s);
    }
    return auswahl;
  }
};

TEST_F(KarteMalen, AnErrorCardHasShadowBodyRedMarkSentenceCodeMarkerAndX) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  const FehlerLayout lay = _fehler_layout("Diktat fehlgeschlagen", "E-123");
  ASSERT_EQ(p.size(), QSize(static_cast<int>(lay.r_breite) + 12, 52));
  const QRectF r(6, 6, lay.r_breite, 40);
  const std::vector<Shape> log = malen(p);
  ASSERT_EQ(log.size(), 11u);

  EXPECT_EQ(log[0].path, abgerundet(r.adjusted(-1, 1, 1, 4), 21)) << "a one-line card is a capsule";
  erwarte_fuellung(log[0], QColor(0, 0, 0, 40));
  EXPECT_EQ(log[1].path, abgerundet(r.adjusted(0, 1, 0, 2), 20));
  erwarte_fuellung(log[1], QColor(0, 0, 0, 55));
  EXPECT_EQ(log[2].path, abgerundet(r.adjusted(0.5, 0.5, -0.5, -0.5), 20));
  EXPECT_EQ(log[2].brush.color(), QColor(22, 24, 30, 246));
  EXPECT_EQ(log[2].pen.color(), QColor(255, 255, 255, 24));
  EXPECT_EQ(log[2].pen.widthF(), 1.0);

  EXPECT_EQ(log[3].path, scheibe({27, 26}, 11));
  erwarte_fuellung(log[3], QColor(239, 68, 68, 46));
  EXPECT_EQ(log[4].path, linie({27, 21}, {27, 27}));
  erwarte_runden_stift(log[4], QColor("#ff8f8f"), 2.0);
  EXPECT_EQ(log[5].path, scheibe({27, 30.6}, 1.25));
  erwarte_fuellung(log[5], QColor("#ff8f8f"));

  EXPECT_EQ(log[6].kind, Kind::Text);
  EXPECT_EQ(log[6].text, "Diktat fehlgeschlagen");
  EXPECT_EQ(log[6].bounds.x(), 48.0) << "42 px into the body";
  EXPECT_EQ(log[6].pen.color(), QColor(255, 255, 255, 240));
  EXPECT_EQ(log[6].font, lay.font_t);

  const QRectF marke(48 + lay.frei + 10, 26 - lay.marke_h / 2, lay.marke_b, lay.marke_h);
  EXPECT_EQ(log[7].path, abgerundet(marke, lay.marke_h / 2));
  erwarte_fuellung(log[7], QColor(255, 255, 255, 16));
  EXPECT_EQ(log[8].text, "E-123");
  EXPECT_EQ(log[8].pen.color(), QColor(255, 255, 255, 140));
  EXPECT_EQ(log[8].font, lay.font_c);
  EXPECT_GT(log[8].bounds.x(), marke.left());

  const double xl = r.right() - 10 - 16 + 4;  // the X's inner 8 x 8 px
  EXPECT_EQ(log[9].path, linie({xl, 22}, {xl + 8, 30}));
  EXPECT_EQ(log[10].path, linie({xl + 8, 22}, {xl, 30}));
  erwarte_runden_stift(log[9], QColor(255, 255, 255, 125), 1.4);
  erwarte_runden_stift(log[10], QColor(255, 255, 255, 125), 1.4);
  for (const Shape& s : log) {
    EXPECT_EQ(s.opacity, 1.0);
    EXPECT_TRUE(s.transform.isIdentity());
  }
}

TEST_F(KarteMalen, AHintHasTheGreyBlueLetterIAndNoMarker) {
  Pill p(umgebung.umgebung());
  p.zeige_hinweis("Zuhören an");
  const std::vector<Shape> log = malen(p);
  ASSERT_EQ(log.size(), 9u);
  erwarte_fuellung(log[3], QColor(148, 163, 184, 46));
  EXPECT_EQ(log[4].path, linie({27, 25.5}, {27, 30.5})) << "the stroke below";
  erwarte_runden_stift(log[4], QColor("#cbd5e1"), 2.0);
  EXPECT_EQ(log[5].path, scheibe({27, 21.4}, 1.25)) << "the dot above";
  erwarte_fuellung(log[5], QColor("#cbd5e1"));
  EXPECT_EQ(log[6].text, "Zuhören an");
  EXPECT_EQ(von_art(log, Kind::Text).size(), 1u);
}

TEST_F(KarteMalen, ACardWithoutContentShowsTheRedMarkAndTheX) {
  Pill p(umgebung.umgebung());
  p.set_state("fehler");
  p.resize(220, 52);
  const std::vector<Shape> log = malen(p);
  EXPECT_TRUE(von_art(log, Kind::Text).empty());
  ASSERT_EQ(log.size(), 8u);
  erwarte_fuellung(log[3], QColor(239, 68, 68, 46));
  EXPECT_EQ(log[6].path, linie({192, 22}, {200, 30}));
}

// The first frame and every frame from the end of the fade-out on.
TEST_F(KarteMalen, AnInvisibleCardDrawsNothingAndLeavesThePainterAlone) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  EXPECT_TRUE(malen(p, 0).empty());
  Zugang::ausblenden(p);
  EXPECT_FALSE(malen(p, 159).empty());
  EXPECT_TRUE(malen(p, 1).empty());

  RecordingDevice geraet(p.size());
  QPainter painter(&geraet);
  painter.translate(3, 4);
  painter.setOpacity(0.5);
  Zugang::paint_fehler(p, painter);
  EXPECT_EQ(painter.opacity(), 0.5);
  EXPECT_EQ(painter.transform(), QTransform::fromTranslate(3, 4));
}

TEST_F(KarteMalen, WhileAppearingTheCardIsScaledAboutItsCentreAndLower) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  const std::vector<Shape> log = malen(p, 110);
  ASSERT_FALSE(log.empty());
  const QPointF mitte = QRectF(6, 6, p.width() - 12, 40).center();
  for (const Shape& s : log) {
    EXPECT_NEAR(s.opacity, 0.875, 1e-5);
    const QPointF m = s.transform.map(mitte);
    EXPECT_NEAR(m.x(), mitte.x(), 1e-9);
    EXPECT_NEAR(m.y(), mitte.y() + 0.75, 1e-5);
    EXPECT_NEAR(s.transform.m11(), 0.99625, 1e-5);
    EXPECT_NEAR(s.transform.m22(), 0.99625, 1e-5);
  }
}

TEST_F(KarteMalen, ACardOfTwoOrMoreLinesHasCornerRadius18) {
  Pill p(umgebung.umgebung());
  std::string satz = "Die Aufnahme konnte nicht gespeichert werden";
  satz += ", weil der Datenträger voll ist oder gerade nicht erreichbar war.";
  p.zeige_fehler(satz, "E-402");
  ASSERT_GE(_fehler_layout(satz, "E-402").zeilen, 2);
  const std::vector<Shape> log = malen(p);
  const QRectF r(6, 6, 508, p.height() - 12);
  EXPECT_EQ(log[0].path, abgerundet(r.adjusted(-1, 1, 1, 4), 19));
  EXPECT_EQ(log[2].path, abgerundet(r.adjusted(0.5, 0.5, -0.5, -0.5), 18));
  EXPECT_GE(von_art(log, Kind::Text).size(), 3u) << "two sentence lines and the code";
}

TEST_F(KarteMalen, AWiderWindowWidensTheTextBoxAndKeepsMarkMarkerAndXAtTheirEdges) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  const std::vector<Shape> schmal = malen(p, 220);
  p.resize(p.width() + 40, p.height());
  const std::vector<Shape> breit = malen(p, 0);
  ASSERT_EQ(schmal.size(), breit.size());
  EXPECT_EQ(breit[3].path, schmal[3].path) << "the mark stays left";
  EXPECT_EQ(breit[6].bounds.x(), schmal[6].bounds.x());
  EXPECT_EQ(breit[7].path, schmal[7].path.translated(40, 0)) << "the marker keeps its size next to the X";
  EXPECT_EQ(breit[9].path, schmal[9].path.translated(40, 0));
}

TEST_F(KarteMalen, UnderThePointerTheXGetsAFaintDiscAndBrightens) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  Zugang::x_hover(p) = true;
  const std::vector<Shape> log = malen(p);
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(log[9].path, scheibe(Zugang::x_rect(p).center(), 11));
  erwarte_fuellung(log[9], QColor(255, 255, 255, 22));
  erwarte_runden_stift(log[10], QColor(255, 255, 255, 215), 1.4);
  erwarte_runden_stift(log[11], QColor(255, 255, 255, 215), 1.4);
}

// The word cannot wrap: it is cut at the text box, clear of the code
// marker and the X.
TEST_F(KarteMalen, OneVeryLongWordIsClippedAtTheTextBox) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler(std::string(300, 'W'), "E-123");
  ASSERT_EQ(p.size(), QSize(520, 52));
  const FehlerLayout lay = _fehler_layout(std::string(300, 'W'), "E-123");
  const std::vector<Shape> log = malen(p);
  const std::vector<Shape> texte = von_art(log, Kind::Text);
  ASSERT_EQ(texte.size(), 2u);
  ASSERT_TRUE(texte[0].clipped);
  EXPECT_EQ(texte[0].clip.boundingRect(), QRectF(48, 6, lay.frei, 40));
  EXPECT_FALSE(texte[1].clipped) << "the code";
}

}  // namespace
}  // namespace quorvel::ui::pill
