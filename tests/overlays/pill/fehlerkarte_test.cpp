#include "overlays/pill/fehlerkarte.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include <cmath>
#include <string>

#include "widgets_app.h"

// The card's numbers hold for the DejaVu Sans that stands in for the Windows
// family: a 13 px sentence font 15 px high, a code font 13 px high.
namespace quorvel::ui::pill {
namespace {

class Fehlerkarte : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testing::widgets_app(); }

  static int breite(const std::string& text) {
    return QFontMetrics(_fehler_schriften().first).horizontalAdvance(QString::fromStdString(text));
  }
  // Qt's own height of the sentence wrapped at `breite`.
  static int umbruch_hoehe(const std::string& text, int breite) {
    return QFontMetrics(_fehler_schriften().first)
        .boundingRect(QRect(0, 0, breite, 100000), Qt::TextWordWrap, QString::fromStdString(text))
        .height();
  }
  // The first run of words wider than `grenze` px, and the run before it.
  static std::pair<std::string, std::string> um_die_grenze(int grenze) {
    std::string kurz;
    std::string lang = "Wort";
    while (breite(lang) <= grenze) {
      kurz = lang;
      lang += " Wort";
    }
    return {kurz, lang};
  }
};

TEST_F(Fehlerkarte, FontsAreTheWindowsFamilyInMediumAndDemiBold) {
  const auto [text, code] = _fehler_schriften();
  EXPECT_EQ(text.family(), "Segoe UI Variable");
  EXPECT_EQ(text.pointSizeF(), 9.5);
  EXPECT_EQ(text.weight(), QFont::Medium);
  EXPECT_EQ(code.family(), "Segoe UI Variable");
  EXPECT_EQ(code.pointSizeF(), 8.0);
  EXPECT_EQ(code.weight(), QFont::DemiBold);
  EXPECT_EQ(QFontInfo(text).family(), "DejaVu Sans");
  EXPECT_EQ(QFontMetrics(text).height(), 15);
}

TEST_F(Fehlerkarte, AnEmptyCardTakesTheMinimumWidthForItsTextBox) {
  const FehlerLayout lay = _fehler_layout("", "");
  EXPECT_EQ(lay.links, 42.0);
  EXPECT_EQ(lay.frei, 208.0 - 42 - 34);
  EXPECT_EQ(lay.r_breite, 208.0);
  EXPECT_EQ(lay.r_hoehe, 40.0);
  EXPECT_EQ(lay.marke_b, 0.0);
  EXPECT_EQ(lay.marke_h, 0.0);
  EXPECT_EQ(lay.zeilen, 1);
  EXPECT_EQ(_fehler_inhalt_masse("", ""), std::pair(220.0, 52.0));
}

TEST_F(Fehlerkarte, ACodeGetsAMarkerBetweenTextAndX) {
  const int code_b = QFontMetrics(_fehler_schriften().second).horizontalAdvance("E-123");
  const FehlerLayout leer = _fehler_layout("", "E-123");
  EXPECT_EQ(leer.marke_b, code_b + 14.0);
  EXPECT_EQ(leer.marke_h, 13.0 + 4);
  EXPECT_EQ(leer.r_breite, 208.0);
  EXPECT_EQ(leer.frei, 208.0 - 42 - 44 - leer.marke_b) << "the marker moves right, next to the X";

  const std::string satz = "Diktat fehlgeschlagen";
  const FehlerLayout lay = _fehler_layout(satz, "E-123");
  EXPECT_EQ(lay.frei, breite(satz) + 2.0);
  EXPECT_EQ(lay.r_breite, 42 + lay.frei + 44 + lay.marke_b);
  EXPECT_EQ(lay.r_hoehe, 40.0);
  EXPECT_EQ(lay.zeilen, 1);
}

// The widest text box is 432 px without a code; one pixel more wraps.
TEST_F(Fehlerkarte, ASentenceWiderThanTheWidestTextBoxWraps) {
  const auto [kurz, lang] = um_die_grenze(432);
  const FehlerLayout eine = _fehler_layout(kurz, "");
  EXPECT_EQ(eine.zeilen, 1);
  EXPECT_EQ(eine.frei, std::min(432.0, breite(kurz) + 2.0));
  EXPECT_EQ(eine.r_hoehe, 40.0);

  const FehlerLayout zwei = _fehler_layout(lang, "");
  EXPECT_EQ(zwei.zeilen, 2);
  EXPECT_EQ(zwei.frei, 432.0);
  EXPECT_EQ(zwei.r_breite, 508.0);
  EXPECT_EQ(zwei.r_hoehe, 18.0 + umbruch_hoehe(lang, 432));
  EXPECT_EQ(_fehler_inhalt_masse(lang, ""), std::pair(520.0, zwei.r_hoehe + 12));
}

TEST_F(Fehlerkarte, TheBodyGrowsWithTheLinesAndTheCodeNarrowsTheTextBox) {
  std::string satz = "Das Diktat konnte nicht erkannt werden";
  for (int i = 0; i < 3; ++i) satz += " " + satz;  // five lines or more
  const FehlerLayout lay = _fehler_layout(satz, "E-123");
  const double frei_max = 508 - 42 - 44 - lay.marke_b;
  EXPECT_EQ(lay.frei, frei_max);
  EXPECT_EQ(lay.r_breite, 508.0);
  const int hoehe = umbruch_hoehe(satz, static_cast<int>(frei_max));
  EXPECT_EQ(lay.zeilen, static_cast<int>(std::nearbyint(hoehe / 15.0)));
  EXPECT_GE(lay.zeilen, 5);
  EXPECT_EQ(lay.r_hoehe, 18.0 + hoehe);
}

// A word that cannot wrap keeps the card one line high at the full width;
// the painting clips it at the text box.
TEST_F(Fehlerkarte, OneVeryLongWordKeepsTheWindowWithinItsLimits) {
  const std::string wort(300, 'W');
  ASSERT_GT(breite(wort), 520);
  const FehlerLayout lay = _fehler_layout(wort, "E-9");
  EXPECT_EQ(lay.zeilen, 2) << "counts as wrapped although one line high";
  EXPECT_EQ(lay.r_breite, 508.0);
  EXPECT_EQ(lay.r_hoehe, 40.0);
  EXPECT_EQ(_fehler_inhalt_masse(wort, "E-9"), std::pair(520.0, 52.0));
}

TEST_F(Fehlerkarte, TheBodySitsSixPixelsInsideAndIsAtLeastTenPixels) {
  EXPECT_EQ(_fehler_koerper(QSize(220, 52)), QRectF(6, 6, 208, 40));
  EXPECT_EQ(_fehler_koerper(QSize(4, 20)), QRectF(6, 6, 10, 10));
}

}  // namespace
}  // namespace quorvel::ui::pill
