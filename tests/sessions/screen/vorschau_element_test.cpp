#include <gtest/gtest.h>

#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <limits>

#include <thread>

#include "gui_app.h"
#include "sessions/screen/vorschau_qt/vorschau_element.h"

namespace quorvel::bildschirm_vorschau {
namespace {

// One call of setze as the element made it.
struct Aufruf {
  std::optional<bool> aktiv;
  std::optional<SchirmWahl> wahl;
  std::optional<double> rate;
  std::optional<Welt> welt;
  std::optional<std::uint32_t> farbe;
};

struct FakeFaden final : FadenSchnitt {
  std::vector<Aufruf> aufrufe;
  int beendet = 0;
  std::vector<double> kosten;
  void setze(std::optional<bool> aktiv, std::optional<SchirmWahl> wahl, std::optional<double> rate,
             std::optional<Welt> welt, std::optional<std::uint32_t> farbe) override {
    aufrufe.push_back({aktiv, std::move(wahl), rate, std::move(welt), farbe});
  }
  void beenden() override { ++beendet; }
  void gui_kosten(double k) override { kosten.push_back(k); }
};

// Every element made in a test gets a fake thread the test can read, and
// the reports it was handed.
struct ElementTest : ::testing::Test {
  std::shared_ptr<FakeFaden> faden;
  Rueckrufe rueckrufe;
  int fabrik_aufrufe = 0;

  void SetUp() override {
    testing::gui_app();
    faden_fabrik_setzen([this](Rueckrufe r) {
      ++fabrik_aufrufe;
      rueckrufe = std::move(r);
      faden = std::make_shared<FakeFaden>();
      return faden;
    });
    fenster_quelle_setzen([] { return std::vector<Rechteck>{{10, 20, 110, 220}}; });
  }
  void TearDown() override {
    faden_fabrik_setzen(std::nullopt);
    fenster_quelle_setzen(std::nullopt);
  }
};

TEST_F(ElementTest, FactoryGetsTheThreeReportsAndOneFirstWish) {
  BildschirmVorschauDaza e;
  EXPECT_EQ(fabrik_aufrufe, 1);
  EXPECT_TRUE(rueckrufe.auf_bild && rueckrufe.auf_status && rueckrufe.auf_weg);
  ASSERT_EQ(faden->aufrufe.size(), 1u);
  const Aufruf& a = faden->aufrufe[0];
  EXPECT_FALSE(a.aktiv);
  EXPECT_FALSE(a.welt);
  EXPECT_EQ(a.farbe, 0x0D0807u);
  EXPECT_EQ(a.rate, 12.0);
  EXPECT_EQ(a.wahl, SchirmWahl(std::string()));
  EXPECT_EQ(e._get_status().toStdString(), "kein_bild");
  EXPECT_EQ(e._get_grund().toStdString(), "pausiert");
  EXPECT_FALSE(e._get_hat_bild());
}

struct SetzerFall {
  const char* eigenschaft;
  QVariant vorher;  // set first, invalid: nothing
  QVariant wert;
  QVariant gelesen;
  int signale;
  int setze;  // calls of setze caused by the last step
};

TEST_F(ElementTest, SettersNormaliseAndActOnlyOnChange) {
  const SetzerFall faelle[] = {
      {"bilderProSekunde", {}, 0, 1, 1, 1},
      {"bilderProSekunde", {}, 100, 30, 1, 1},
      {"bilderProSekunde", 100, 50, 30, 0, 0},
      {"bilderProSekunde", {}, 12, 12, 0, 0},
      {"radius", {}, -5.0, 0.0, 1, 0},
      {"radius", {}, 8.0, 8.0, 0, 0},
      {"fuellmodus", {}, 7, 7, 1, 0},
      {"fuellmodus", {}, 1, 1, 0, 0},
      {"abdeckFarbe", {}, QColor(), QColor("#07080D"), 0, 0},
      {"abdeckFarbe", {}, QColor("#07080D"), QColor("#07080D"), 0, 0},
      {"abdeckFarbe", {}, QColor("#102030"), QColor("#102030"), 1, 1},
      {"bildschirm", {}, QVariant::fromValue(nullptr), QString(), 0, 0},
      {"bildschirm", {}, QString(), QString(), 0, 0},
      {"bildschirm", 1, QString("1"), QString("1"), 1, 1},
      {"bildschirm", QString("1"), 1, 1, 1, 1},
      {"bildschirm", 2, 2, 2, 0, 0},
  };
  for (const SetzerFall& f : faelle) {
    SCOPED_TRACE(std::string(f.eigenschaft) + " = " + f.wert.toString().toStdString());
    BildschirmVorschauDaza e;
    if (f.vorher.isValid()) e.setProperty(f.eigenschaft, f.vorher);
    const int notify = e.metaObject()->property(e.metaObject()->indexOfProperty(f.eigenschaft)).notifySignalIndex();
    QSignalSpy spy(&e, e.metaObject()->method(notify));
    const std::size_t vorher = faden->aufrufe.size();
    e.setProperty(f.eigenschaft, f.wert);
    EXPECT_EQ(e.property(f.eigenschaft), f.gelesen);
    EXPECT_EQ(spy.count(), f.signale);
    EXPECT_EQ(faden->aufrufe.size() - vorher, static_cast<std::size_t>(f.setze));
  }
}

TEST_F(ElementTest, SetterCallsCarryOnlyTheirKeyword) {
  BildschirmVorschauDaza e;
  e.setProperty("bilderProSekunde", 0);
  e.setProperty("abdeckFarbe", QColor("#102030"));
  e.setProperty("bildschirm", 1);
  e.setProperty("bildschirm", QString("1"));
  e._set_rate(std::numeric_limits<double>::quiet_NaN());  // no number: the standard rate
  ASSERT_EQ(faden->aufrufe.size(), 6u);
  EXPECT_EQ(faden->aufrufe[1].rate, 1.0);
  EXPECT_FALSE(faden->aufrufe[1].farbe || faden->aufrufe[1].wahl || faden->aufrufe[1].aktiv);
  EXPECT_EQ(faden->aufrufe[2].farbe, 0x302010u);
  EXPECT_EQ(faden->aufrufe[3].wahl, SchirmWahl(1LL));
  EXPECT_EQ(faden->aufrufe[4].wahl, SchirmWahl(std::string("1")));
  EXPECT_EQ(faden->aufrufe[5].rate, 12.0);
  EXPECT_EQ(e._get_rate(), 12);
}

TEST_F(ElementTest, SwitchingOffGoesThroughTheCheckOnce) {
  BildschirmVorschauDaza e;
  QSignalSpy spy(&e, &BildschirmVorschauDaza::aktivChanged);
  e.setProperty("aktiv", false);
  EXPECT_EQ(spy.count(), 1);
  ASSERT_EQ(faden->aufrufe.size(), 2u);
  const Aufruf& a = faden->aufrufe[1];
  EXPECT_EQ(a.aktiv, false);
  ASSERT_TRUE(a.welt);
  EXPECT_EQ(*a.welt, Welt{});
  EXPECT_FALSE(a.rate || a.farbe || a.wahl);
}

// The reports come from the thread; Qt queues them onto the element's.
TEST_F(ElementTest, ReportsFromTheThreadArriveQueuedAndOnlyOnChange) {
  BildschirmVorschauDaza e;
  QSignalSpy bild(&e, &BildschirmVorschauDaza::hatBildChanged);
  QSignalSpy status(&e, &BildschirmVorschauDaza::statusChanged);
  QSignalSpy weg(&e, &BildschirmVorschauDaza::bildschirmWeg);
  QImage rot(64, 36, QImage::Format_RGB32);
  rot.fill(Qt::red);
  std::thread t([&] {
    rueckrufe.auf_bild(QImage());                    // none before: no signal
    rueckrufe.auf_status("kein_bild", "pausiert");   // the stored pair
    rueckrufe.auf_bild(rot);
    rueckrufe.auf_status("kein_bild", "weg");        // the reason alone differs
    rueckrufe.auf_weg();
  });
  t.join();
  EXPECT_EQ(bild.count(), 0);  // nothing delivered before the event loop runs
  QCoreApplication::processEvents();
  EXPECT_EQ(bild.count(), 1);
  EXPECT_TRUE(e._get_hat_bild());
  EXPECT_EQ(status.count(), 1);
  EXPECT_EQ(e._get_grund().toStdString(), "weg");
  EXPECT_EQ(weg.count(), 1);
  rueckrufe.auf_bild(QImage());
  QCoreApplication::processEvents();
  EXPECT_EQ(bild.count(), 2);
  EXPECT_FALSE(e._get_hat_bild());
}

TEST_F(ElementTest, AReportAfterTheElementIsGoneRaisesElementWeg) {
  auto* e = new BildschirmVorschauDaza;
  delete e;
  EXPECT_EQ(faden->beendet, 1);
  EXPECT_THROW(rueckrufe.auf_bild(QImage()), ElementWeg);
  EXPECT_THROW(rueckrufe.auf_status("laeuft", ""), ElementWeg);
  EXPECT_THROW(rueckrufe.auf_weg(), ElementWeg);
}

// Quitting ends the thread even while the element lives; its end later
// ends it again, which is harmless.
TEST_F(ElementTest, QuittingEndsTheThreadWithoutTheElement) {
  BildschirmVorschauDaza e;
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  EXPECT_EQ(faden->beendet, 1);
}

struct RechteckFall {
  int modus;
  QSizeF element;
  QSize bild;
  QRectF erwartet;
};

TEST_F(ElementTest, PictureRectangleFollowsTheFillMode) {
  const RechteckFall faelle[] = {
      {FUELL_STRECKEN, {400, 300}, {640, 360}, {0, 0, 400, 300}},
      {FUELL_EINPASSEN, {400, 300}, {640, 360}, {0, 37.5, 400, 225}},
      {FUELL_FUELLEN, {400, 300}, {640, 360}, {-200.0 / 3, 0, 1600.0 / 3, 300}},
      {5, {400, 300}, {640, 360}, {-200.0 / 3, 0, 1600.0 / 3, 300}},
      {-1, {400, 300}, {640, 360}, {-200.0 / 3, 0, 1600.0 / 3, 300}},
      {FUELL_EINPASSEN, {400, 300}, {640, 480}, {0, 0, 400, 300}},
      {FUELL_FUELLEN, {400, 300}, {640, 480}, {0, 0, 400, 300}},
      {FUELL_EINPASSEN, {0, 300}, {640, 360}, {}},
      {FUELL_STRECKEN, {400, 0}, {640, 360}, {}},
  };
  for (const RechteckFall& f : faelle) {
    SCOPED_TRACE(f.modus);
    BildschirmVorschauDaza e;
    e.setSize(f.element);
    e._set_fuell(f.modus);
    EXPECT_EQ(e.bild_rechteck(), QRectF());  // no frame yet
    QImage b(f.bild, QImage::Format_RGB32);
    b.fill(Qt::red);
    e._bild_da(b);
    const QRectF r = e.bild_rechteck();
    EXPECT_NEAR(r.x(), f.erwartet.x(), 1e-9);
    EXPECT_NEAR(r.y(), f.erwartet.y(), 1e-9);
    EXPECT_NEAR(r.width(), f.erwartet.width(), 1e-9);
    EXPECT_NEAR(r.height(), f.erwartet.height(), 1e-9);
  }
}

// Paints the element (400 × 300, a red 640 × 360 frame fitted) onto a
// transparent image.
QImage gemalt(BildschirmVorschauDaza& e, double radius) {
  e.setSize({400, 300});
  e._set_radius(radius);
  QImage rot(640, 360, QImage::Format_RGB32);
  rot.fill(Qt::red);
  e._bild_da(rot);
  QImage ziel(400, 300, QImage::Format_ARGB32_Premultiplied);
  ziel.fill(Qt::transparent);
  QPainter p(&ziel);
  e.paint(&p);
  return ziel;
}

TEST_F(ElementTest, PaintingRoundsTheVisiblePictureAndReportsItsCost) {
  struct Fall {
    double radius;
    QPoint punkt;
    bool rot;
  };
  const Fall faelle[] = {
      {0, {1, 38}, true},     // square corner
      {8, {1, 38}, false},    // cut by the corner of the picture, not of the element
      {8, {1, 50}, true},
      {8, {200, 20}, false},  // the bar above the fitted picture stays empty
      {500, {40, 60}, false}, // capped at half of 225, still a deep curve
      {500, {200, 39}, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.radius);
    BildschirmVorschauDaza e;
    const QImage bild = gemalt(e, f.radius);
    EXPECT_EQ(bild.pixelColor(f.punkt) == QColor(Qt::red), f.rot) << f.punkt.x() << "," << f.punkt.y();
    EXPECT_EQ(faden->kosten.size(), 1u);
  }
}

TEST_F(ElementTest, PaintingWithoutAFrameDrawsNothingButCounts) {
  BildschirmVorschauDaza e;
  e.setSize({400, 300});
  QImage ziel(400, 300, QImage::Format_ARGB32_Premultiplied);
  ziel.fill(Qt::transparent);
  QPainter p(&ziel);
  e.paint(&p);
  p.end();
  EXPECT_EQ(ziel.pixelColor(200, 150).alpha(), 0);
  ASSERT_EQ(faden->kosten.size(), 1u);
  EXPECT_GE(faden->kosten[0], 0.0);
}

// The check's answer for each state of the item and its window.
TEST_F(ElementTest, HiddenOrMinimisedStopsTheTimerAndTheGrab) {
  QQuickWindow fenster;
  fenster.resize(400, 300);
  auto* e = new BildschirmVorschauDaza(fenster.contentItem());
  e->setSize({400, 300});
  fenster.show();
  const auto letzte_welt = [&] {
    for (auto it = faden->aufrufe.rbegin(); it != faden->aufrufe.rend(); ++it)
      if (it->welt) return *it->welt;
    return Welt{};
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->takt_laeuft(); }, 5000));
  EXPECT_EQ(letzte_welt(), (Welt{true, {{10, 20, 110, 220}}}));

  fenster.showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !e->takt_laeuft(); }, 5000));
  EXPECT_EQ(letzte_welt(), Welt{});

  fenster.showNormal();
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->takt_laeuft(); }, 5000));
  e->setVisible(false);
  EXPECT_FALSE(e->takt_laeuft());
  EXPECT_EQ(letzte_welt(), Welt{});

  e->setVisible(true);
  EXPECT_TRUE(e->takt_laeuft());
  fenster.hide();
  EXPECT_FALSE(e->takt_laeuft());
  EXPECT_EQ(letzte_welt(), Welt{});
  EXPECT_EQ(faden->beendet, 0);  // none of this ends the thread
  delete e;
  EXPECT_EQ(faden->beendet, 1);
}

TEST_F(ElementTest, UnreadableOwnWindowsMeanNoCoverNoError) {
  fenster_quelle_setzen([]() -> std::vector<Rechteck> { throw std::runtime_error("weg"); });
  QQuickWindow fenster;
  auto* e = new BildschirmVorschauDaza(fenster.contentItem());
  e->setSize({100, 100});
  fenster.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->takt_laeuft(); }, 5000));
  ASSERT_TRUE(faden->aufrufe.back().welt);
  EXPECT_EQ(*faden->aufrufe.back().welt, (Welt{true, {}}));
}

TEST_F(ElementTest, MovingToAnotherWindowRewiresItsSignals) {
  QQuickWindow eins, zwei;
  auto* e = new BildschirmVorschauDaza(eins.contentItem());
  e->setSize({100, 100});
  eins.show();
  zwei.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return e->takt_laeuft(); }, 5000));
  e->setParentItem(zwei.contentItem());
  EXPECT_TRUE(e->takt_laeuft());
  eins.hide();  // the old window no longer counts
  EXPECT_TRUE(e->takt_laeuft());
  zwei.hide();
  EXPECT_FALSE(e->takt_laeuft());
  delete e;
}

// The real thread, with a grabber the test scripts: the element's end ends
// it, and reports on their way afterwards go nowhere.
TEST(VorschauElementFaden, DestroyingTheElementEndsItsThread) {
  testing::gui_app();
  std::weak_ptr<VorschauFaden> echt;
  struct Stets final : Abgriff {
    Roh hole(const Schirm&, const Ziel& z, const std::vector<Rechteck>&, std::uint32_t) override {
      return std::make_shared<const std::vector<std::uint8_t>>(static_cast<std::size_t>(z.breite * z.hoehe * 4), 9);
    }
    void schliesse() override {}
  };
  struct Huelle final : FadenSchnitt {
    std::shared_ptr<VorschauFaden> f;
    void setze(std::optional<bool> a, std::optional<SchirmWahl> w, std::optional<double> r, std::optional<Welt> welt,
               std::optional<std::uint32_t> farbe) override {
      f->setze(a, std::move(w), r, std::move(welt), farbe);
    }
    void beenden() override { f->beenden(); }
    void gui_kosten(double k) override { f->gui_kosten(k); }
  };
  faden_fabrik_setzen([&](Rueckrufe r) {
    Umgebung u;
    u.auf_bild = r.auf_bild;
    u.auf_status = r.auf_status;
    u.auf_weg = r.auf_weg;
    u.fabrik = [] { return std::make_unique<Stets>(); };
    u.bildschirme = [] { return std::vector<Bildschirm>{{1, "A", 0, 0, 320, 200, true}}; };
    u.gesperrt = [] { return false; };
    auto h = std::make_shared<Huelle>();
    h->f = VorschauFaden::erzeuge(u);
    echt = h->f;
    return h;
  });
  fenster_quelle_setzen([] { return std::vector<Rechteck>{}; });
  {
    QQuickWindow fenster;
    auto* e = new BildschirmVorschauDaza(fenster.contentItem());
    e->setSize({320, 200});
    fenster.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return e->_get_hat_bild() && e->_get_status() == "laeuft"; }, 20000));
    ASSERT_TRUE(echt.lock()->laeuft_faden());
    delete e;
    const auto f = echt.lock();
    // Either the thread ended within beenden's bound, or it is on its way
    // and keeps only itself alive.
    EXPECT_TRUE(!f || QTest::qWaitFor([&] { return !f->laeuft_faden(); }, 20000));
  }
  faden_fabrik_setzen(std::nullopt);
  fenster_quelle_setzen(std::nullopt);
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
