#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>

#include "overlays/pill/geometrie.h"
#include "pill_zugang.h"

namespace quorvel::ui::pill {
namespace {

using Zugang = PillTestzugang;

class Korrektur : public PillTest {
 protected:
  QPoint erwarteter_platz(const Pill& p) {
    return geometrie::aktion_platz(p.geometry(), Zugang::knopf(p)->size(), umgebung.flaeche);
  }
};

TEST_F(Korrektur, TheOfferOpensDuringRecognitionAboveThePill) {
  Pill p(umgebung.umgebung());
  p.set_state("transcribing");
  p.begin_correction_wait();
  QPushButton* knopf = Zugang::knopf(p);
  EXPECT_TRUE(Zugang::correction_waiting(p));
  EXPECT_TRUE(knopf->isVisible());
  EXPECT_EQ(knopf->text(), QString::fromUtf8("Original jetzt einfügen"));
  EXPECT_EQ(knopf->accessibleName(), knopf->text());
  EXPECT_EQ(knopf->font().family(), "Segoe UI");
  EXPECT_EQ(knopf->font().pointSize(), 9);
  EXPECT_TRUE(knopf->font().bold());
  const int vorschub = QFontMetrics(knopf->font()).horizontalAdvance(knopf->text());
  EXPECT_EQ(knopf->size(), QSize(std::clamp(vorschub + 44, 210, 440), 44));
  EXPECT_EQ(knopf->pos(), QPoint(848 + geometrie::floor_div(224 - knopf->width(), 2), 944 - 44 - 6));
}

struct Sprache {
  std::optional<std::string> text;  // none: the catalogue lacks the key
  const char* erwartet;  // null: the catalogue's text
  int breite;  // 0: the text's advance decides
};

class KnopfText : public Korrektur, public ::testing::WithParamInterface<Sprache> {};

TEST_P(KnopfText, ComesFromTheCatalogueWithTheGermanFallback) {
  if (GetParam().text) umgebung.katalog["main.ki_diktat.original_jetzt"] = *GetParam().text;
  Pill p(umgebung.umgebung());
  p.set_state("loading");
  p.begin_correction_wait();
  QPushButton* knopf = Zugang::knopf(p);
  const std::string erwartet = GetParam().erwartet ? GetParam().erwartet : *GetParam().text;
  EXPECT_EQ(knopf->text(), QString::fromStdString(erwartet));
  if (GetParam().breite) {
    EXPECT_EQ(knopf->width(), GetParam().breite);
  }
  EXPECT_EQ(knopf->height(), 44);
}

INSTANTIATE_TEST_SUITE_P(Kataloge, KnopfText,
                         ::testing::Values(Sprache{std::nullopt, "Original jetzt einfügen", 0},
                                           Sprache{"", "Original jetzt einfügen", 0}, Sprache{"Los", "Los", 210},
                                           Sprache{std::string(120, 'W'), nullptr, 440}));

TEST_F(Korrektur, OutsideRecognitionTheOfferStaysClosed) {
  Pill p(umgebung.umgebung());
  p.set_state("listening");
  p.begin_correction_wait();
  EXPECT_FALSE(Zugang::correction_waiting(p));
  EXPECT_TRUE(Zugang::knopf(p)->isHidden());
  EXPECT_EQ(Zugang::knopf(p)->text(), "") << "the button keeps its last text";
}

TEST_F(Korrektur, LoadingKeepsTheOfferAndEveryOtherStateClosesItForGood) {
  Pill p(umgebung.umgebung());
  p.set_state("transcribing");
  p.begin_correction_wait();
  p.set_state("loading");
  EXPECT_TRUE(Zugang::correction_waiting(p));
  EXPECT_TRUE(Zugang::knopf(p)->isVisible());
  p.set_state("inserting");
  EXPECT_FALSE(Zugang::correction_waiting(p));
  EXPECT_TRUE(Zugang::knopf(p)->isHidden());
  p.set_state("transcribing");
  EXPECT_TRUE(Zugang::knopf(p)->isHidden());
}

TEST_F(Korrektur, EndingTheWaitHidesTheButton) {
  Pill p(umgebung.umgebung());
  p.set_state("transcribing");
  p.begin_correction_wait();
  p.end_correction_wait();
  EXPECT_FALSE(Zugang::correction_waiting(p));
  EXPECT_TRUE(Zugang::knopf(p)->isHidden());
}

TEST_F(Korrektur, TwoQuickClicksAskForTheOriginalOnce) {
  Pill p(umgebung.umgebung());
  int gefragt = 0;
  QObject::connect(&p, &Pill::originalRequested, [&] { ++gefragt; });
  p.set_state("transcribing");
  p.begin_correction_wait();
  Zugang::knopf(p)->click();
  Zugang::knopf(p)->click();
  EXPECT_EQ(gefragt, 1);
  EXPECT_TRUE(Zugang::knopf(p)->isHidden());
}

TEST_F(Korrektur, TheButtonFollowsThePillAlsoWhileHidden) {
  Pill p(umgebung.umgebung());
  p.set_state("transcribing");
  p.begin_correction_wait();
  for (QPoint ziel : {QPoint(600, 5), QPoint(-40, 500), QPoint(300, 400)}) {
    p.move(ziel);
    QCoreApplication::processEvents();
    EXPECT_EQ(Zugang::knopf(p)->pos(), erwarteter_platz(p)) << ziel.x() << "," << ziel.y();
  }
  p.end_correction_wait();
  p.move(700, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(Zugang::knopf(p)->pos(), erwarteter_platz(p));
}

TEST_F(Korrektur, WithoutAScreenTheButtonIsPlacedUnclamped) {
  umgebung.flaeche = std::nullopt;
  Pill p(umgebung.umgebung());
  p.move(-50, 2);
  p.set_state("transcribing");
  p.begin_correction_wait();
  const int w = Zugang::knopf(p)->width();
  EXPECT_EQ(Zugang::knopf(p)->pos(), QPoint(-50 + geometrie::floor_div(224 - w, 2), 2 - 50));
}

}  // namespace
}  // namespace quorvel::ui::pill
