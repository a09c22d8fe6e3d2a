#include "overlays/untertitel/untertitel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "watch/qt/fadenwache.h"
#include "faden_nachsicht.h"
#include "widgets_app.h"

namespace quorvel::ui::untertitel {

struct UntertitelTestzugang {
  static const std::string& phase(const Untertitel& u) { return u._phase; }
  static const std::string& fest(const Untertitel& u) { return u._fest; }
  static const std::string& rest(const Untertitel& u) { return u._rest; }
  static const std::string& original(const Untertitel& u) { return u._original; }
  static double sichtbar(const Untertitel& u) { return u._sichtbar; }
  static bool uhr_laeuft(const Untertitel& u) { return u._uhr->isActive(); }
  static std::string titel(const Untertitel& u) { return u._titel(); }
  static void takt(Untertitel& u) { u._takt(); }
  static QString text(const Untertitel& u) { return u._doc.toPlainText(); }
  static double doc_hoehe(const Untertitel& u) { return u._doc.size().height(); }
  // The lines of text the box lays out now.
  static int zeilen(const Untertitel& u) {
    int n = 0;
    for (QTextBlock b = u._doc.begin(); b.isValid(); b = b.next()) n += b.layout()->lineCount();
    return n;
  }
  // The lines the box's own layout gives `woerter`, behind the ellipsis.
  static int zeilen_fuer(Untertitel& u, const std::vector<FarbWort>& woerter) {
    u._setze_doc(woerter, true);
    return zeilen(u);
  }
  static const QFont& schrift(const Untertitel& u) { return u._schrift; }
  static QColor punkt(const Untertitel& u, double jetzt) { return u._punkt_farbe(jetzt); }
  static QGradientStops streif(const Untertitel& u, double jetzt) { return u._streif(jetzt).stops(); }
};

namespace {

using Zugang = UntertitelTestzugang;

// Screens as (whole, work area); the first one is the primary.
struct Schirm {
  QRect ganz;
  QRect arbeit;
};

class UntertitelTest : public ::testing::Test {
 protected:
  UntertitelTest() {
    pille.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    pille.setGeometry(860, 900, 200, 60);
    pille.show();
  }

  Umgebung umgebung() {
    return {
        .uhr = [this] { return jetzt; },
        .arbeitsflaeche = [this](QPoint p) -> std::optional<QRect> {
          for (const Schirm& s : schirme)
            if (s.ganz.contains(p)) return s.arbeit;
          if (schirme.empty()) return std::nullopt;
          return schirme.front().arbeit;
        },
        .uebersetzung = [this](const std::string& k) -> std::optional<std::string> {
          const auto it = katalog.find(k);
          if (it == katalog.end()) return std::nullopt;
          return it->second;
        },
    };
  }

  // Ticks until the box stands still (at most `n`), counting them.
  int ticken(Untertitel& u, int n = 20) {
    int zahl = 0;
    while (Zugang::uhr_laeuft(u) && zahl < n) {
      Zugang::takt(u);
      ++zahl;
      if (Zugang::sichtbar(u) == 1.0 && u.isVisible()) break;
    }
    return zahl;
  }

  QApplication& app = testing::widgets_app();
  double jetzt = 5000.0;
  std::vector<Schirm> schirme{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
  std::map<std::string, std::string> katalog;
  QWidget pille;
};

// How a box is brought into each phase.
void in_phase(Untertitel& u, const std::string& phase) {
  if (phase.empty()) return;
  u.start();
  if (phase == "erkennt") u.erkennen();
  if (phase == "verbessert") u.verbessern("roh");
  if (phase == "fertig") u.fertig("eingefügt");
}

TEST_F(UntertitelTest, PhaseTable) {
  struct Fall {
    const char* von;
    const char* aufruf;
    const char* nach;
  };
  const std::map<std::string, std::function<void(Untertitel&)>> aufrufe = {
      {"start", [](Untertitel& u) { u.start(); }},
      {"erkennen", [](Untertitel& u) { u.erkennen(); }},
      {"verbessern", [](Untertitel& u) { u.verbessern("x"); }},
      {"fertig", [](Untertitel& u) { u.fertig("text"); }},
      {"fertig leer", [](Untertitel& u) { u.fertig(" \n "); }},
      {"abbrechen", [](Untertitel& u) { u.abbrechen(); }},
      {"leerlauf", [](Untertitel& u) { u.leerlauf(); }},
  };
  const Fall faelle[] = {
      {"", "start", "hoert"},           {"fertig", "start", "hoert"},
      {"hoert", "erkennen", "erkennt"}, {"", "erkennen", ""},
      {"verbessert", "erkennen", "verbessert"},
      {"", "verbessern", "verbessert"}, {"fertig", "verbessern", "verbessert"},
      {"hoert", "fertig", "fertig"},    {"erkennt", "fertig", "fertig"},
      {"verbessert", "fertig", "fertig"}, {"", "fertig", ""},
      {"fertig", "fertig", "fertig"},   {"erkennt", "fertig leer", ""},
      {"verbessert", "fertig leer", ""}, {"fertig", "fertig leer", "fertig"},
      {"hoert", "abbrechen", ""},       {"verbessert", "abbrechen", ""},
      {"fertig", "abbrechen", "fertig"}, {"hoert", "leerlauf", ""},
      {"erkennt", "leerlauf", ""},      {"verbessert", "leerlauf", "verbessert"},
      {"fertig", "leerlauf", "fertig"},
  };
  for (const Fall& f : faelle) {
    Untertitel u(&pille, umgebung());
    in_phase(u, f.von);
    aufrufe.at(f.aufruf)(u);
    EXPECT_EQ(Zugang::phase(u), f.nach) << "from '" << f.von << "' by " << f.aufruf;
  }
}

TEST_F(UntertitelTest, SectionsJoinAndThePreviewAddsOnlyWhatIsNew) {
  Untertitel u(&pille, umgebung());
  u.teil("vorher");
  EXPECT_EQ(Zugang::fest(u), "");
  u.start();
  u.teil("  eins ");
  u.vorschau("eins zwei");
  EXPECT_EQ(Zugang::rest(u), "zwei");
  u.teil("zwei");
  EXPECT_EQ(Zugang::fest(u), "eins zwei");
  EXPECT_EQ(Zugang::rest(u), "");
  u.teil(" \t ");
  u.vorschau("zwei drei");
  EXPECT_EQ(Zugang::text(u), "eins zwei drei");
  u.erkennen();
  u.teil("vier");
  u.vorschau("vier fünf");
  u.erkennen();
  EXPECT_EQ(Zugang::fest(u), "eins zwei");
  EXPECT_EQ(Zugang::rest(u), "drei");
  EXPECT_EQ(Zugang::phase(u), "erkennt");
}

TEST_F(UntertitelTest, AnInactiveBoxClearsItsTextsButEntersNoPhase) {
  Untertitel u(&pille, umgebung());
  in_phase(u, "fertig");
  u.aktiv = false;
  jetzt += 10;
  ticken(u);
  u.start();
  EXPECT_EQ(Zugang::fest(u), "");
  EXPECT_EQ(Zugang::phase(u), "");
  u.teil("a");
  u.erkennen();
  u.verbessern("b");
  EXPECT_EQ(Zugang::original(u), "b");
  u.fertig("c");
  EXPECT_EQ(Zugang::phase(u), "");
  EXPECT_FALSE(Zugang::uhr_laeuft(u));
  EXPECT_FALSE(u.isVisible());
}

TEST_F(UntertitelTest, TitlesComeFromTheCatalogueOrTheGermanFallback) {
  Untertitel u(&pille, umgebung());
  EXPECT_EQ(Zugang::titel(u), "");
  katalog["untertitel.hoert"] = "You are speaking";
  u.start();
  EXPECT_EQ(Zugang::titel(u), "You are speaking");
  u.erkennen();
  EXPECT_EQ(Zugang::titel(u), "Wird erkannt");
  u.verbessern("");
  EXPECT_EQ(Zugang::titel(u), "Wird verbessert");
  u.fertig("gut");
  EXPECT_EQ(Zugang::titel(u), "Eingefügt");
  EXPECT_EQ(Zugang::text(u), "gut");
  u.start();
  u.verbessern("hallo welt");
  EXPECT_EQ(Zugang::text(u), "hallo welt");
  u.fertig("Hallo Welt!");
  EXPECT_EQ(Zugang::titel(u), "Verbessert");
  u.start();
  EXPECT_EQ(Zugang::original(u), "");
}

TEST_F(UntertitelTest, FadesInOverSevenTicksHoldsTheDoneTextThenFadesOutAndStops) {
  Untertitel u(&pille, umgebung());
  u.start();
  EXPECT_FALSE(u.isVisible());
  EXPECT_EQ(ticken(u), 7);
  EXPECT_TRUE(u.isVisible());
  EXPECT_DOUBLE_EQ(u.windowOpacity(), 1.0);
  u.fertig("fertig");
  jetzt += Untertitel::HALTEN_S - 0.01;
  u.abbrechen();
  Zugang::takt(u);
  EXPECT_EQ(Zugang::phase(u), "fertig");
  jetzt += 0.01;
  int aus = 0;
  while (Zugang::uhr_laeuft(u)) {
    Zugang::takt(u);
    ++aus;
  }
  EXPECT_EQ(aus, 7);
  EXPECT_EQ(Zugang::phase(u), "");
  EXPECT_FALSE(u.isVisible());
  EXPECT_EQ(Zugang::text(u), "fertig");
}

TEST_F(UntertitelTest, AStartDuringTheHoldTakesTheBoxOverWithoutHidingIt) {
  Untertitel u(&pille, umgebung());
  in_phase(u, "fertig");
  ticken(u);
  u.start();
  Zugang::takt(u);
  EXPECT_TRUE(u.isVisible());
  EXPECT_EQ(Zugang::phase(u), "hoert");
  EXPECT_EQ(Zugang::fest(u), "");
}

TEST_F(UntertitelTest, ReducedMotionShowsAndHidesInOneTick) {
  Untertitel u(&pille, umgebung());
  u.reduced_motion = true;
  u.start();
  EXPECT_EQ(ticken(u), 1);
  u.leerlauf();
  Zugang::takt(u);
  EXPECT_FALSE(u.isVisible());
  EXPECT_FALSE(Zugang::uhr_laeuft(u));
}

TEST_F(UntertitelTest, AHiddenPillFadesTheListeningBoxOutUntilTheNextPhase) {
  Untertitel u(&pille, umgebung());
  u.reduced_motion = true;
  u.start();
  ticken(u);
  pille.hide();
  Zugang::takt(u);
  EXPECT_FALSE(u.isVisible());
  EXPECT_EQ(Zugang::phase(u), "hoert");
  pille.show();
  EXPECT_FALSE(Zugang::uhr_laeuft(u));
  u.erkennen();
  Zugang::takt(u);
  EXPECT_TRUE(u.isVisible());
}

TEST_F(UntertitelTest, RecognitionAndCorrectionEndAfterOneHundredFiftySeconds) {
  for (const char* phase : {"erkennt", "verbessert"}) {
    Untertitel u(&pille, umgebung());
    in_phase(u, phase);
    jetzt += 150.0;
    Zugang::takt(u);
    EXPECT_EQ(Zugang::phase(u), phase);
    jetzt += 0.1;
    Zugang::takt(u);
    EXPECT_EQ(Zugang::phase(u), "");
  }
}

TEST_F(UntertitelTest, TheFrontIsCutToTheLongestTailThatFitsThreeLines) {
  Untertitel u(&pille, umgebung());
  std::string text;
  for (int i = 0; i < 300; ++i) text += "wort" + std::to_string(i) + " ";
  u.start();
  u.teil(text);
  const QString gezeigt = Zugang::text(u);
  ASSERT_TRUE(gezeigt.startsWith(QStringLiteral("… wort")));
  EXPECT_TRUE(gezeigt.endsWith(QStringLiteral("wort299")));
  // Three lines as the box itself lays them out, not two.
  EXPECT_EQ(Zugang::zeilen(u), Untertitel::ZEILEN);
  const int hoehe = static_cast<int>(2 * Untertitel::RAND + Untertitel::TITEL_BAND + Zugang::doc_hoehe(u));
  // One more word in front no longer fits, in the same layout.
  const int erstes = gezeigt.mid(6).section(' ', 0, 0).toInt();
  std::vector<FarbWort> laenger;
  for (int i = erstes - 1; i < 300; ++i) laenger.push_back({"wort" + std::to_string(i), std::nullopt});
  EXPECT_GT(Zugang::zeilen_fuer(u, laenger), Untertitel::ZEILEN);
  EXPECT_EQ(u.width(), Untertitel::BREITE);
  EXPECT_EQ(u.height(), hoehe);
}

TEST_F(UntertitelTest, TallWordsLeaveTheLastWordOrOnlyTheEllipses) {
  Untertitel u(&pille, umgebung());
  const std::string lang(120, 'm');
  u.start();
  u.teil(lang + "a " + lang + "b");
  EXPECT_EQ(Zugang::text(u), QString::fromStdString("… " + lang + "b"));
  u.start();
  u.teil(std::string(600, 'm'));
  EXPECT_EQ(Zugang::text(u), QStringLiteral("… …"));
}

TEST_F(UntertitelTest, AnEmptyTextShowsOneMutedEllipsisOneLineHigh) {
  Untertitel u(&pille, umgebung());
  u.start();
  EXPECT_EQ(Zugang::text(u), QStringLiteral("…"));
  QTextDocument eine_zeile;
  eine_zeile.setDefaultFont(Zugang::schrift(u));
  eine_zeile.setDocumentMargin(0);
  eine_zeile.setPlainText(QStringLiteral("…"));
  EXPECT_EQ(u.height(), static_cast<int>(eine_zeile.size().height() + 44));
}

TEST_F(UntertitelTest, PlacementOnInjectedScreens) {
  struct Fall {
    const char* was;
    QRect pille;
    QPoint box;
  };
  schirme = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
             {QRect(1920, 0, 1280, 1024), QRect(1980, 0, 1220, 1024)}};
  Untertitel u(&pille, umgebung());
  u.start();
  const int h = u.height();
  const Fall faelle[] = {
      {"below, offset rounded down", QRect(860, 500, 201, 60), QPoint(680, 567)},
      {"above near the bottom", QRect(860, 1000, 200, 30), QPoint(680, 1000 - h - 8)},
      {"left edge", QRect(0, 500, 200, 60), QPoint(4, 567)},
      {"second monitor's work area", QRect(1930, 500, 100, 60), QPoint(1984, 567)},
      {"right edge of the second monitor", QRect(3150, 100, 100, 60), QPoint(3199 - 560 - 4, 167)},
  };
  for (const Fall& f : faelle) {
    pille.setGeometry(f.pille);
    u.teil("x");
    EXPECT_EQ(u.pos(), f.box) << f.was;
  }
  pille.setGeometry(QRect(860, 1000, 200, 30));
  schirme.clear();
  u.teil("x");
  EXPECT_EQ(u.pos(), QPoint(680, 1037)) << "no screen: below, unclamped";
}

// The offscreen platform activates every window it shows, whatever the
// window asks; so this holds the box to what it hands the window system: a
// tool window that takes no focus and no clicks, shown without activation.
TEST_F(UntertitelTest, ShowsAsAToolWindowThatTakesNeitherFocusNorClicks) {
  Untertitel u(&pille, umgebung());
  u.start();
  ticken(u);
  ASSERT_TRUE(u.isVisible());
  ASSERT_NE(u.windowHandle(), nullptr);
  EXPECT_EQ(u.windowHandle()->flags(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
  EXPECT_TRUE(u.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(u.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(u.focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(u.parentWidget(), nullptr);
  EXPECT_EQ(u.accessibleName(), QStringLiteral("Quorvel Untertitel"));
}

TEST_F(UntertitelTest, TopEdgeOnlyWhileVisibleAboveThePill) {
  Untertitel u(&pille, umgebung());
  u.reduced_motion = true;
  pille.setGeometry(860, 1000, 200, 30);
  u.start();
  EXPECT_EQ(u.oben_kante(), std::nullopt);
  Zugang::takt(u);
  EXPECT_EQ(u.oben_kante(), u.y());
  pille.setGeometry(860, 300, 200, 30);
  u.teil("unten");
  EXPECT_EQ(u.oben_kante(), std::nullopt);
}

TEST_F(UntertitelTest, ACallFromAWorkerRunsOnTheInterfaceThreadAndIsDroppedOnceTheBoxIsGone) {
  ::quorvel::testing::FadenNachsicht nachsicht;  // the carrying itself is under test
  ASSERT_TRUE(fadenwache::einrichten());
  auto u = std::make_unique<Untertitel>(&pille, umgebung());
  u->start();
  std::thread([&] { u->teil("vom Arbeiter"); }).join();
  EXPECT_EQ(Zugang::fest(*u), "");
  QCoreApplication::processEvents();
  EXPECT_EQ(Zugang::fest(*u), "vom Arbeiter");
  std::thread([&] { u->verbessern("spät"); }).join();
  u.reset();
  QCoreApplication::processEvents();
}

TEST_F(UntertitelTest, DotPulsesOnlyWhileListeningAndTheSweepClampsAtTheEdges) {
  Untertitel u(&pille, umgebung());
  u.start();
  EXPECT_DOUBLE_EQ(Zugang::punkt(u, 0.0).alphaF(), 1.0);
  EXPECT_NEAR(Zugang::punkt(u, 0.625).alphaF(), 0.55, 0.005);
  EXPECT_NEAR(Zugang::punkt(u, 0.3125).alphaF(), 0.775, 0.005);
  u.reduced_motion = true;
  EXPECT_DOUBLE_EQ(Zugang::punkt(u, 0.625).alphaF(), 1.0);
  u.fertig("x");
  EXPECT_EQ(Zugang::punkt(u, 0.625), QColor(QStringLiteral("#4ade80")));

  u.verbessern("x");
  const QGradientStops anfang = Zugang::streif(u, jetzt);
  ASSERT_EQ(anfang.size(), 1);
  EXPECT_EQ(anfang[0].first, 0.0);
  EXPECT_EQ(anfang[0].second.alpha(), 0);
  const QGradientStops mitte = Zugang::streif(u, jetzt + 0.7);
  ASSERT_EQ(mitte.size(), 3);
  EXPECT_NEAR(mitte[0].first, 0.35, 1e-9);
  EXPECT_EQ(mitte[0].second.alpha(), 0);
  EXPECT_NEAR(mitte[1].first, 0.5, 1e-9);
  EXPECT_EQ(mitte[1].second, QColor(122, 162, 255, 46));
  EXPECT_NEAR(mitte[2].first, 0.65, 1e-9);
  EXPECT_EQ(Zugang::streif(u, jetzt + 1.4 + 0.7).size(), 3);
}

TEST_F(UntertitelTest, TheDoneCardHasItsGreenDotAndAnEmptyBoxPaintsNothing) {
  Untertitel u(&pille, umgebung());
  in_phase(u, "fertig");
  QImage bild(u.size(), QImage::Format_ARGB32_Premultiplied);
  bild.fill(Qt::transparent);
  u.render(&bild, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(bild.pixelColor(17, 19).rgb(), QColor(QStringLiteral("#4ade80")).rgb());
  EXPECT_EQ(bild.pixelColor(u.width() / 2, u.height() - 4).rgb(), QColor(13, 17, 26).rgb());
  u.resize(0, 60);
  QImage leer(10, 10, QImage::Format_ARGB32_Premultiplied);
  leer.fill(Qt::transparent);
  u.render(&leer, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(leer.pixel(5, 5), 0u);
}

}  // namespace
}  // namespace quorvel::ui::untertitel
