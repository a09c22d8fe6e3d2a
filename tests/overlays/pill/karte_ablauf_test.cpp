#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include <pthread.h>

#include "core/logdatei.h"
#include "pill_zugang.h"
#include "test_files.h"
#include "watch/qt/fadenwache.h"
#include "faden_nachsicht.h"

namespace quorvel::ui::pill {
namespace {

using Zugang = PillTestzugang;
using std::chrono::milliseconds;
constexpr double START = testing::VirtuelleZeit::START;
constexpr double NAN_S = std::numeric_limits<double>::quiet_NaN();
constexpr double UNENDLICH = std::numeric_limits<double>::infinity();

// The default capsule pill rests at (848, 944), 224 x 85: its centre column
// is 959, its last row 1028.
const QRect PILL_PLATZ(848, 944, 224, 85);

// The window size at the moment the pill is shown.
class Zeigegroesse : public QObject {
 public:
  explicit Zeigegroesse(Pill& p) { p.installEventFilter(this); }
  std::optional<QSize> groesse;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show) groesse = static_cast<QWidget*>(o)->size();
    return false;
  }
};

class KarteAblauf : public PillTest {
 protected:
  void vor(int ms) { umgebung.zeit->vor(milliseconds(ms)); }
  double jetzt() { return umgebung.zeit->jetzt(); }
};

TEST_F(KarteAblauf, ACardIsStoredTrimmedAndTheWindowGrowsUpwardFromThePillBeforeItShows) {
  Pill p(umgebung.umgebung());
  ASSERT_EQ(p.geometry(), PILL_PLATZ);
  Zeigegroesse gezeigt(p);
  Zugang::x_hover(p) = true;
  vor(500);
  p.zeige_fehler("  Diktat fehlgeschlagen\n", " E-123 ", true);

  ASSERT_TRUE(Zugang::fehler(p));
  EXPECT_EQ(Zugang::fehler(p)->text, "Diktat fehlgeschlagen");
  EXPECT_EQ(Zugang::fehler(p)->code, "E-123");
  EXPECT_TRUE(Zugang::fehler(p)->wiederholbar);
  EXPECT_FALSE(Zugang::hinweis(p));
  EXPECT_EQ(Zugang::state(p), "fehler");
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(Zugang::fehler_gen(p), 1);
  EXPECT_EQ(Zugang::fehler_t0(p), START + 0.5);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), 0.0);
  EXPECT_EQ(Zugang::fehler_bis(p), START + 0.5 + 12.0);
  EXPECT_FALSE(Zugang::x_hover(p));

  const auto [w, h] = _fehler_inhalt_masse("Diktat fehlgeschlagen", "E-123");
  const QSize karte(static_cast<int>(w), static_cast<int>(h));
  EXPECT_EQ(gezeigt.groesse, karte) << "never shown at the skin's size";
  EXPECT_EQ(p.size(), karte);
  EXPECT_EQ(p.geometry().bottom(), 1028);
  EXPECT_EQ(p.x(), 959 - karte.width() / 2);
}

TEST_F(KarteAblauf, AtTheRightEdgeOfTheScreenTheCardStaysFourPixelsInside) {
  Pill p(umgebung.umgebung());
  p.move(1920 - 224, 944);
  p.zeige_fehler("Kein Mikrofon", "E-201");
  EXPECT_EQ(p.x(), 1919 - p.width() - 4);
  EXPECT_EQ(p.geometry().bottom(), 1028);
}

TEST_F(KarteAblauf, WithoutAScreenTheCardIsNotHeldInside) {
  umgebung.flaeche = std::nullopt;
  Pill p(umgebung.umgebung());
  p.move(-300, -40);
  p.zeige_fehler("", "");
  EXPECT_EQ(p.geometry(), QRect(-300 + 112 - 110, -40 + 85 - 52, 220, 52));
}

TEST_F(KarteAblauf, TheDefaultCardFadesAfter12030MsAndIsGone180MsLater) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  vor(12029);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), 0.0);
  vor(1);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), jetzt());
  EXPECT_EQ(Zugang::auftritt(p, jetzt() + 0.16).op, 0.0);
  vor(179);
  EXPECT_EQ(Zugang::state(p), "fehler");
  vor(1);
  EXPECT_EQ(Zugang::state(p), "idle");
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(p.geometry(), PILL_PLATZ) << "back at the skin's size and place";
  EXPECT_EQ(umgebung.zeit->offen(), 0u);
}

TEST_F(KarteAblauf, WithReducedMotionTheCardVanishesAtItsExpiry) {
  Pill p(umgebung.umgebung());
  p.set_reduced_motion(true);
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  vor(12030);
  EXPECT_EQ(Zugang::state(p), "idle");
  EXPECT_EQ(umgebung.zeit->offen(), 0u) << "no removal after it";
}

struct Dauer {
  bool hinweis;
  std::optional<double> sekunden;
  double d;  // seconds on screen
  int ablauf_ms;
};

class Anzeigedauer : public KarteAblauf, public ::testing::WithParamInterface<Dauer> {};

// None and NaN give the default, everything is held to 0 s .. 24 h.
TEST_P(Anzeigedauer, TheExpiryComes30MsAfterTheDisplayTime) {
  const Dauer& f = GetParam();
  Pill p(umgebung.umgebung());
  if (f.hinweis) {
    p.zeige_hinweis("Zuhören an", f.sekunden);
  } else {
    p.zeige_fehler("Diktat fehlgeschlagen", "E-123", true, f.sekunden);
  }
  EXPECT_EQ(Zugang::fehler_bis(p), START + f.d);
  vor(f.ablauf_ms - 1);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), 0.0);
  vor(1);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), jetzt()) << "the fade-out began";
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Anzeigedauer,
    ::testing::Values(Dauer{false, std::nullopt, 12.0, 12030}, Dauer{false, NAN_S, 12.0, 12030},
                      Dauer{false, 0.0, 0.0, 30}, Dauer{false, -5.0, 0.0, 30}, Dauer{false, 1.2345, 1.2345, 1264},
                      Dauer{false, UNENDLICH, 86400.0, 86400030}, Dauer{false, 1e12, 86400.0, 86400030},
                      Dauer{true, std::nullopt, 2.5, 2530}, Dauer{true, NAN_S, 2.5, 2530},
                      Dauer{true, 4.0, 4.0, 4030}, Dauer{true, -UNENDLICH, 0.0, 30}));

TEST_F(KarteAblauf, AHintIsANeutralCardWithoutCode) {
  Pill p(umgebung.umgebung());
  Malzaehler maler(p);
  p.set_state("listening");
  EXPECT_GE(maler.bei([&] { p.zeige_hinweis("  Zuhören an  "); }), 1);
  EXPECT_TRUE(Zugang::hinweis(p));
  EXPECT_EQ(Zugang::fehler(p)->text, "Zuhören an");
  EXPECT_EQ(Zugang::fehler(p)->code, "");
  EXPECT_FALSE(Zugang::fehler(p)->wiederholbar);
  EXPECT_EQ(p.fehler_text(), "Zuhören an");
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  EXPECT_FALSE(Zugang::hinweis(p)) << "the next error card is no hint";
}

struct Text {
  const char* satz;
  const char* code;
  const char* erwartet;
};

class FehlerText : public KarteAblauf, public ::testing::WithParamInterface<Text> {};

TEST_P(FehlerText, PutsTheCodeFirst) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler(GetParam().satz, GetParam().code);
  EXPECT_EQ(p.fehler_text(), GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, FehlerText,
                         ::testing::Values(Text{"Kein Mikrofon", "E-201", "E-201  Kein Mikrofon"},
                                           Text{" Kein Mikrofon ", " E-201 ", "E-201  Kein Mikrofon"},
                                           Text{"Kein Mikrofon", "", "Kein Mikrofon"},
                                           Text{"", "E-201", "E-201"}, Text{"", "", ""},
                                           // Nothing is parsed out of the sentence.
                                           Text{"E-999: kaputt", "", "E-999: kaputt"}));

TEST_F(KarteAblauf, FehlerTextIsEmptyWhileNoCardIsShown) {
  Pill p(umgebung.umgebung());
  EXPECT_EQ(p.fehler_text(), "");
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  p.set_state("idle");
  EXPECT_TRUE(Zugang::fehler(p)) << "the content stays";
  EXPECT_EQ(p.fehler_text(), "");
}

TEST_F(KarteAblauf, ASecondCardDuringTheFadeOutComesInAfreshAndOutlivesTheFirstRemoval) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Erste", "E-1");
  Zugang::ausblenden(p);
  vor(100);
  const std::string zweite = "Zweite, deutlich längere Meldung";
  p.zeige_fehler(zweite, "E-2", false, 1.0);
  EXPECT_EQ(Zugang::fehler_gen(p), 2);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), 0.0);
  const Auftritt a = Zugang::auftritt(p, jetzt());
  EXPECT_EQ(a.op, 0.0);
  EXPECT_EQ(a.dy, 6.0);
  EXPECT_EQ(a.sc, 0.97);
  const auto [w, h] = _fehler_inhalt_masse(zweite, "E-2");
  EXPECT_EQ(p.size(), QSize(static_cast<int>(w), static_cast<int>(h)));
  vor(80);  // the first card's removal is due
  EXPECT_EQ(Zugang::state(p), "fehler");
  EXPECT_EQ(p.fehler_text(), "E-2  " + zweite);
  vor(950);  // the second card's expiry
  EXPECT_NE(Zugang::fehler_aus_t0(p), 0.0);
  vor(180);
  EXPECT_EQ(Zugang::state(p), "idle");
}

TEST_F(KarteAblauf, TheExpiryToleratesFiftyMillisecondsAndIgnoresStaleGenerations) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123", true, 1.0);
  vor(940);
  Zugang::abgelaufen(p);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), 0.0) << "60 ms early";
  EXPECT_EQ(umgebung.zeit->offen(), 1u) << "no new timer";
  vor(20);
  Zugang::abgelaufen(p, 0);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), 0.0) << "an earlier card's timer";
  Zugang::abgelaufen(p, 1);
  EXPECT_EQ(Zugang::fehler_aus_t0(p), jetzt()) << "40 ms early";
}

TEST_F(KarteAblauf, AnotherStateEndsTheCardAtOnceAndItsTimersFindNothingToDo) {
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  p.set_state("listening");
  EXPECT_EQ(p.size(), PILL_PLATZ.size());
  EXPECT_EQ(p.fehler_text(), "");
  vor(12030);
  Zugang::ausblenden(p);
  vor(180);
  EXPECT_EQ(Zugang::state(p), "listening");
  EXPECT_EQ(Zugang::fehler_aus_t0(p), 0.0);
}

struct Kurve {
  double seit_t0;
  double seit_aus;  // < 0: no fade-out
  double op, dy, sc;
};

class Auftrittskurve : public KarteAblauf, public ::testing::WithParamInterface<Kurve> {};

TEST_P(Auftrittskurve, RisesIntoPlaceAndSinksAway) {
  const Kurve& k = GetParam();
  Pill p(umgebung.umgebung());
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  const double t = START;
  if (k.seit_aus >= 0) {
    vor(static_cast<int>(std::lround((k.seit_t0 - k.seit_aus) * 1000)));
    Zugang::ausblenden(p);
  }
  const Auftritt a = Zugang::auftritt(p, t + k.seit_t0);
  EXPECT_NEAR(a.op, k.op, 1e-5);
  EXPECT_NEAR(a.dy, k.dy, 1e-5);
  EXPECT_NEAR(a.sc, k.sc, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Faelle, Auftrittskurve,
                         ::testing::Values(Kurve{0.0, -1, 0.0, 6.0, 0.97}, Kurve{0.11, -1, 0.875, 0.75, 0.99625},
                                           Kurve{0.22, -1, 1.0, 0.0, 1.0}, Kurve{5.0, -1, 1.0, 0.0, 1.0},
                                           Kurve{5.08, 0.08, 0.75, 1.0, 1.0}, Kurve{5.16, 0.16, 0.0, 4.0, 1.0},
                                           Kurve{9.0, 3.0, 0.0, 4.0, 1.0},
                                           // A fade-out during the appearing multiplies both.
                                           Kurve{0.11, 0.08, 0.875 * 0.75, 0.75 + 1.0, 0.99625}));

TEST_F(KarteAblauf, WithReducedMotionTheCardStandsStill) {
  Pill p(umgebung.umgebung());
  p.set_reduced_motion(true);
  p.zeige_fehler("Diktat fehlgeschlagen", "E-123");
  const Auftritt a = Zugang::auftritt(p, jetzt());
  EXPECT_EQ(a.op, 1.0);
  EXPECT_EQ(a.dy, 0.0);
  EXPECT_EQ(a.sc, 1.0);
}

TEST_F(KarteAblauf, CardsAskedForFromAWorkerAreLoggedAndShownQueued) {
  logdatei::vergessen();
  const auto log = work() / "quorvel.log";
  ::quorvel::testing::FadenNachsicht nachsicht;  // the carrying itself is under test
  ASSERT_TRUE(fadenwache::einrichten(log));
  Pill p(umgebung.umgebung());
  std::thread([&] {
    pthread_setname_np(pthread_self(), "arbeiter");
    p.zeige_fehler("Aus dem Faden", "E-7", false, 3.0);
  }).join();
  EXPECT_EQ(Zugang::state(p), "idle");
  QCoreApplication::processEvents();
  EXPECT_EQ(p.fehler_text(), "E-7  Aus dem Faden");
  EXPECT_FALSE(Zugang::fehler(p)->wiederholbar);
  EXPECT_EQ(Zugang::fehler_bis(p), START + 3.0);

  std::thread([&] {
    pthread_setname_np(pthread_self(), "arbeiter");
    p.zeige_hinweis("Hinweis aus dem Faden", 1.0);
  }).join();
  EXPECT_FALSE(Zugang::hinweis(p));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Zugang::hinweis(p));
  EXPECT_EQ(p.fehler_text(), "Hinweis aus dem Faden");

  const std::string text = quorvel::testing::read_file(log);
  EXPECT_NE(text.find("[W-101] faden: Pill.zeige_fehler aus arbeiter"), std::string::npos);
  EXPECT_NE(text.find("[W-101] faden: Pill.zeige_hinweis aus arbeiter"), std::string::npos);
  EXPECT_EQ(text.find("Aus dem Faden"), std::string::npos) << "no shown text in the log";
}

}  // namespace
}  // namespace quorvel::ui::pill
