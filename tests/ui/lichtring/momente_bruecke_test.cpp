#include <gtest/gtest.h>

#include <QJSEngine>
#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "qt_app.h"
#include "ui/lichtring/qt/momente_bruecke.h"

namespace mb = quorvel::ui_qml::momente_bruecke;

namespace {

// The main bridge as the moments read it: two properties, four signals.
class FakeBackend : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariant state READ state NOTIFY stateChanged)
  Q_PROPERTY(QVariant level READ level NOTIFY statsChanged)

 public:
  QVariant state() const { return state_; }
  QVariant level() const { return level_; }
  void setze_zustand(const QString& s) {
    state_ = s;
    Q_EMIT stateChanged();
  }
  void setze_level(const QVariant& l) {
    level_ = l;
    Q_EMIT statsChanged();
  }
  QVariant state_ = QStringLiteral("idle");
  QVariant level_ = 1;

 Q_SIGNALS:
  void stateChanged();
  void statsChanged();
  void loginCompleted();
  void accountTransitionChanged(bool laeuft);
};

class Momente : public ::testing::Test {
 protected:
  void SetUp() override { quorvel::testing::qt_app<QCoreApplication>(); }

  std::unique_ptr<mb::MomenteBruecke> neu(int level) {
    backend.level_ = level;
    return std::make_unique<mb::MomenteBruecke>(&backend, [this] { return jetzt; });
  }
  static void ticken(mb::MomenteBruecke& b) { QMetaObject::invokeMethod(&b, "_ticken", Qt::DirectConnection); }
  // A dictation that ends at the current clock.
  void diktat() {
    backend.setze_zustand("listening");
    backend.setze_zustand("transcribing");
    backend.setze_zustand("idle");
  }

  FakeBackend backend;
  double jetzt = 1000.0;
};

TEST_F(Momente, TheFirstLevelIsTheBaselineAndOwnRisesOpenOneMoment) {
  auto b = neu(14);
  QSignalSpy spy(b.get(), &mb::MomenteBruecke::levelAufstiegChanged);
  EXPECT_FALSE(b->levelAufstiegOffen());
  diktat();
  jetzt += 5;
  backend.setze_level(15);
  EXPECT_TRUE(b->levelAufstiegOffen());
  EXPECT_EQ(b->levelVon(), 14);
  EXPECT_EQ(b->levelNach(), 15);
  backend.setze_level(16);
  EXPECT_EQ(b->levelVon(), 14);
  EXPECT_EQ(b->levelNach(), 16);
  EXPECT_EQ(spy.count(), 2);
  EXPECT_TRUE(b->startOffen());
}

TEST_F(Momente, TheDictationWindow) {
  struct Fall {
    const char* zustand_beim_anstieg;
    double nach_s;
    bool offen;
  };
  for (const Fall& f : {Fall{"transcribing", 100.0, true}, Fall{"idle", 20.0, true}, Fall{"idle", 20.001, false},
                        Fall{"idle", 0.0, true}}) {
    backend.state_ = QStringLiteral("idle");
    auto b = neu(14);
    backend.setze_zustand("listening");
    if (std::string_view(f.zustand_beim_anstieg) == "idle") backend.setze_zustand("idle");
    else backend.setze_zustand(f.zustand_beim_anstieg);
    jetzt += f.nach_s;
    backend.setze_level(15);
    EXPECT_EQ(b->levelAufstiegOffen(), f.offen) << f.zustand_beim_anstieg << " " << f.nach_s;
    // A rise that opens nothing still raises the baseline.
    backend.setze_level(14);
  }
}

TEST_F(Momente, RisesWithoutADictationAndFallsOpenNothing) {
  // A bridge made at the creation level: the first refresh's jump opens
  // nothing when no dictation was seen.
  auto b = neu(1);
  backend.setze_level(14);
  EXPECT_FALSE(b->levelAufstiegOffen());
  diktat();
  backend.setze_level(12);
  backend.setze_level(14);
  EXPECT_FALSE(b->levelAufstiegOffen());
  backend.setze_level(15);
  EXPECT_TRUE(b->levelAufstiegOffen());
  EXPECT_EQ(b->levelVon(), 14);
  // Unreadable levels change nothing.
  QSignalSpy spy(b.get(), &mb::MomenteBruecke::levelAufstiegChanged);
  for (const QVariant& v : {QVariant(), QVariant(QStringLiteral("viel")), QVariant(0), QVariant(-3),
                            QVariant(false), QVariant(std::numeric_limits<double>::quiet_NaN())}) {
    backend.setze_level(v);
  }
  backend.setze_level(16.9);
  EXPECT_EQ(b->levelNach(), 16);
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(Momente, ShownUpToAndSeen) {
  struct Fall {
    int bis;
    bool offen;
    int von;
  };
  for (const Fall& f : {Fall{15, true, 15}, Fall{14, true, 14}, Fall{16, false, 14}, Fall{13, false, 14}}) {
    auto b = neu(14);
    diktat();
    backend.setze_level(15);
    backend.setze_level(16);
    QSignalSpy spy(b.get(), &mb::MomenteBruecke::levelAufstiegChanged);
    b->levelAufstiegGezeigt(f.bis);
    EXPECT_EQ(b->levelAufstiegOffen(), f.offen) << f.bis;
    EXPECT_EQ(b->levelVon(), f.von) << f.bis;
    EXPECT_EQ(spy.count(), 1);
    backend.level_ = 14;
  }
  auto b = neu(3);
  QSignalSpy spy(b.get(), &mb::MomenteBruecke::levelAufstiegChanged);
  b->levelAufstiegGezeigt(5);
  b->levelAufstiegGesehen();
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(Momente, PreviewLeavesTheBaseline) {
  auto b = neu(14);
  QSignalSpy spy(b.get(), &mb::MomenteBruecke::levelAufstiegChanged);
  b->vorschauAufstieg(0, 5);
  b->vorschauAufstieg(5, 5);
  EXPECT_EQ(spy.count(), 0);
  b->vorschauAufstieg(3, 5);
  EXPECT_TRUE(b->levelAufstiegOffen());
  EXPECT_EQ(b->levelVon(), 3);
  EXPECT_EQ(b->levelNach(), 5);
  b->levelAufstiegGesehen();
  diktat();
  backend.setze_level(14);
  EXPECT_FALSE(b->levelAufstiegOffen());
  backend.setze_level(15);
  EXPECT_EQ(b->levelVon(), 14);
}

TEST_F(Momente, AnAccountChangeClosesAndRebases) {
  auto b = neu(14);
  diktat();
  backend.setze_level(15);
  QSignalSpy spy(b.get(), &mb::MomenteBruecke::levelAufstiegChanged);
  backend.level_ = 3;
  Q_EMIT backend.accountTransitionChanged(true);
  EXPECT_FALSE(b->levelAufstiegOffen());
  EXPECT_EQ(spy.count(), 1);
  backend.level_ = 22;
  Q_EMIT backend.accountTransitionChanged(false);
  EXPECT_FALSE(b->levelAufstiegOffen());
  EXPECT_EQ(spy.count(), 1);
  backend.setze_level(23);
  EXPECT_TRUE(b->levelAufstiegOffen());
  EXPECT_EQ(b->levelVon(), 22);
}

TEST_F(Momente, SignInAndStartMomentsAndTheRelay) {
  auto b = neu(1);
  QSignalSpy anmeldung(b.get(), &mb::MomenteBruecke::anmeldungChanged);
  QSignalSpy start(b.get(), &mb::MomenteBruecke::startChanged);
  QSignalSpy erfolg(b.get(), &mb::MomenteBruecke::erfolg);
  Q_EMIT backend.loginCompleted();
  Q_EMIT backend.loginCompleted();
  EXPECT_TRUE(b->anmeldungOffen());
  EXPECT_EQ(anmeldung.count(), 1);
  b->anmeldungGesehen();
  b->anmeldungGesehen();
  EXPECT_FALSE(b->anmeldungOffen());
  EXPECT_EQ(anmeldung.count(), 2);
  b->startGesehen();
  b->startGesehen();
  EXPECT_FALSE(b->startOffen());
  EXPECT_EQ(start.count(), 1);
  b->zeigeErfolg(QString());
  b->zeigeErfolg(QStringLiteral("Gespeichert"));
  ASSERT_EQ(erfolg.count(), 2);
  EXPECT_EQ(erfolg[0][0].toString(), QString());
  EXPECT_EQ(erfolg[1][0].toString(), QStringLiteral("Gespeichert"));
}

TEST_F(Momente, CleaningLevelValues) {
  struct Fall {
    QVariant wert;
    double erwartet;
  };
  const Fall faelle[] = {{QStringLiteral("0.5"), 0.5},
                         {QVariant(), 0.0},
                         {QStringLiteral("laut"), 0.0},
                         {std::numeric_limits<double>::quiet_NaN(), 0.0},
                         {std::numeric_limits<double>::infinity(), 0.0},
                         {-std::numeric_limits<double>::infinity(), 0.0},
                         {-1.0, 0.0},
                         {2, 1.0},
                         {0.25f, 0.25},
                         {QVariant::fromValue(QStringList{"0.5"}), 0.0}};
  for (const Fall& f : faelle) EXPECT_DOUBLE_EQ(mb::_sauber(f.wert), f.erwartet) << f.wert.toString().toStdString();
}

TEST_F(Momente, TheLevelTick) {
  auto b = neu(1);
  EXPECT_FALSE(b->pegel_takt_laeuft());
  QVariant roh = 1.0;
  b->pegel_quelle_setzen([&] { return roh; });
  QSignalSpy spy(b.get(), &mb::MomenteBruecke::stimmPegelChanged);
  backend.setze_zustand("listening");
  EXPECT_TRUE(b->pegel_takt_laeuft());
  const double steigend[] = {0.55, 0.7975, 0.908875};
  for (double s : steigend) {
    ticken(*b);
    EXPECT_NEAR(b->stimmPegel(), s, 1e-12);
  }
  roh = 0.0;
  ticken(*b);
  EXPECT_NEAR(b->stimmPegel(), 0.908875 * 0.82, 1e-12);
  EXPECT_EQ(spy.count(), 4);
  // Another state change while listening does not restart anything; leaving
  // listening zeroes the level once and stops the tick.
  backend.setze_zustand("transcribing");
  EXPECT_FALSE(b->pegel_takt_laeuft());
  EXPECT_EQ(b->stimmPegel(), 0.0);
  EXPECT_EQ(spy.count(), 5);
  backend.setze_zustand("idle");
  EXPECT_EQ(spy.count(), 5);

  // Sources that raise or give nonsense read 0; a tiny level stays 0.
  backend.setze_zustand("listening");
  const int vorher = spy.count();
  roh = 0.003;
  ticken(*b);
  EXPECT_EQ(b->stimmPegel(), 0.0);
  for (const QVariant& v : {QVariant(), QVariant(QStringLiteral("laut")),
                            QVariant(std::numeric_limits<double>::quiet_NaN()),
                            QVariant(std::numeric_limits<double>::infinity())}) {
    roh = v;
    ticken(*b);
  }
  b->pegel_quelle_setzen([]() -> QVariant { throw std::runtime_error("kein Geraet"); });
  ticken(*b);
  EXPECT_EQ(b->stimmPegel(), 0.0);
  EXPECT_EQ(spy.count(), vorher);
  // Changes below the noise step are not published.
  b->pegel_quelle_setzen([&] { return roh; });
  roh = 0.5;
  ticken(*b);
  const double p = b->stimmPegel();
  roh = p + 0.006;
  ticken(*b);
  EXPECT_EQ(b->stimmPegel(), p);
  EXPECT_EQ(spy.count(), vorher + 1);
}

TEST_F(Momente, OneBridgePerBackendAndNoneWithoutOne) {
  QObject haupt;
  haupt.setProperty("level", 14);
  mb::MomenteBruecke* eins = mb::bruecke_fuer(haupt);
  EXPECT_EQ(mb::bruecke_fuer(haupt), eins);
  EXPECT_EQ(haupt.property("momente_bruecke").value<QObject*>(), eins);
  int gerufen = 0;
  mb::pegel_quelle_setzen(haupt, [&] {
    ++gerufen;
    return QVariant(0.5);
  });
  EXPECT_EQ(mb::bruecke_fuer(haupt), eins);

  mb::MomenteBruecke ohne(nullptr);
  EXPECT_EQ(ohne.stimmPegel(), 0.0);
  EXPECT_TRUE(ohne.startOffen());
  EXPECT_FALSE(ohne.pegel_takt_laeuft());

  // QML calls the slots with JS values.
  QJSEngine js;
  js.globalObject().setProperty("m", js.newQObject(eins));
  js.evaluate("m.vorschauAufstieg(2, 4); m.levelAufstiegGezeigt(3)");
  EXPECT_TRUE(eins->levelAufstiegOffen());
  EXPECT_EQ(eins->levelVon(), 3);
  EXPECT_EQ(js.evaluate("m.levelNach").toInt(), 4);
}

}  // namespace

#include "momente_bruecke_test.moc"
