#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

#include "gui_app.h"
#include "ui/lichtring/qt/lichtkreis_quelle.h"

namespace lk = quorvel::ui_qml::lichtkreis;

namespace {

// Runs the event loop until the condition holds (false after a minute).
template <class F>
bool warte_bis(F bedingung) {
  for (int i = 0; i < 3000; ++i) {
    if (bedingung()) return true;
    QTest::qWait(20);
  }
  return bedingung();
}

class LichtKreisQuelle : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::testing::gui_app();
    lk::lager_leeren();
    lk::rechner_setzen({});
  }
  void TearDown() override {
    lk::rechner_setzen({});
    lk::lager_leeren();
  }

  // A small stand-in image: edge 2 + radius/8, the colour bytes naming the
  // kind, so cache behaviour shows without the cost of real images.
  static void klein_rechnen(std::atomic<int>* zaehler = nullptr) {
    lk::rechner_setzen([zaehler](std::string_view art, double radius, double, lk::Grund g) {
      if (zaehler) ++*zaehler;
      const int n = 2 + static_cast<int>(radius / 8);
      std::vector<std::uint8_t> p(static_cast<std::size_t>(n) * n * 4);
      for (std::size_t i = 0; i < p.size(); i += 4) {
        p[i] = static_cast<std::uint8_t>(g.b);
        p[i + 1] = static_cast<std::uint8_t>(g.g);
        p[i + 2] = static_cast<std::uint8_t>(art.size());
        p[i + 3] = 255;
      }
      return p;
    });
  }

  static QImage frage(const QString& id, QSize* size = nullptr, QSize gewuenscht = {}) {
    lk::LichtKreisBilder quelle;
    return quelle.requestImage(id, size, gewuenscht);
  }
};

TEST_F(LichtKreisQuelle, RealImagesAndTheirSizes) {
  QSize size(-7, -7);
  const QImage grund = frage("grund/54/1/070810", &size);
  EXPECT_EQ(grund.size(), QSize(328, 328));
  EXPECT_EQ(size, QSize(328, 328));
  EXPECT_EQ(grund.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(grund.pixel(0, 0), qRgba(7, 8, 16, 255));
  const QImage schein = frage("schein1/54/0.5/070810", &size, QSize(10, 10));
  EXPECT_EQ(schein.size(), QSize(100, 100));
  EXPECT_EQ(size, QSize(100, 100));
  // The bytes are the synthesis' own, handed over unchanged.
  const std::vector<std::uint8_t> roh = lk::bildpunkte("schein1", 54, 0.5, {7, 8, 16});
  ASSERT_EQ(static_cast<std::size_t>(schein.sizeInBytes()), roh.size());
  EXPECT_EQ(0, std::memcmp(schein.constBits(), roh.data(), roh.size()));
  const std::vector<lk::Messung> m = lk::messungen();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].art, "schein1");
  EXPECT_EQ(m[1].kante, 100);
  EXPECT_EQ(m[1].bytes, 40000u);
  EXPECT_DOUBLE_EQ(m[1].dpr, 0.5);
  EXPECT_GE(m[1].ms, 0.0);
}

TEST_F(LichtKreisQuelle, AddressesTable) {
  klein_rechnen();
  struct Fall {
    const char* id;
    bool ersatz;
    int kante;  // 2 + radius/8 after clamping
    int blau;
  };
  const Fall faelle[] = {
      {"grund/80/1/0000ff", false, 12, 255},
      {"//grund//80///1//0000ff//", false, 12, 255},
      {"grund/80/1/0000ff/mehr/teile", false, 12, 255},
      {"grund/80", true, 0, 0},
      {"", true, 0, 0},
      {"kante/80/1/0000ff", true, 0, 0},
      {"grund/gross/1/0000ff", true, 0, 0},
      {"grund/80/x/0000ff", true, 0, 0},
      {"grund/3/1/0000ff", false, 3, 255},
      {"grund/1000/1/0000ff", false, 52, 255},
      {"grund/80/1", false, 12, 13},
      {"grund/80/1/00ff", false, 12, 13},
      {"grund/80/1/0000fg", false, 12, 13},
      {"grund/80/1/#0000FF", false, 12, 255},
      {"grund/80/1/##0000Ff", false, 12, 255},
  };
  for (const Fall& f : faelle) {
    QSize size(-1, -1);
    const QImage bild = frage(QString::fromLatin1(f.id), &size);
    if (f.ersatz) {
      EXPECT_EQ(bild.size(), QSize(2, 2)) << f.id;
      EXPECT_EQ(bild.format(), QImage::Format_ARGB32_Premultiplied) << f.id;
      EXPECT_EQ(bild.pixel(0, 0), 0u) << f.id;
      EXPECT_EQ(bild.pixel(1, 1), 0u) << f.id;
      EXPECT_EQ(size, QSize(-1, -1)) << f.id;
    } else {
      EXPECT_EQ(bild.size(), QSize(f.kante, f.kante)) << f.id;
      EXPECT_EQ(size, QSize(f.kante, f.kante)) << f.id;
      EXPECT_EQ(qBlue(bild.pixel(0, 0)), f.blau) << f.id;
    }
  }
}

TEST_F(LichtKreisQuelle, RatioIsClampedAndRoundedIntoTheKey) {
  std::vector<double> gesehen;
  lk::rechner_setzen([&](std::string_view, double, double dpr, lk::Grund) {
    gesehen.push_back(dpr);
    return std::vector<std::uint8_t>(16, 0);
  });
  frage("schein1/54/0.1/000000");
  frage("schein1/54/9/000000");
  frage("schein1/54/1.00004/000000");
  frage("schein1/54/1.0/000000");
  EXPECT_EQ(gesehen, (std::vector<double>{0.25, 4.0, 1.0}));
}

TEST_F(LichtKreisQuelle, ColourFallbackAndForms) {
  EXPECT_EQ(lk::_farbe("").r, 7);
  const auto gleich = [](lk::Grund a, lk::Grund b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  EXPECT_TRUE(gleich(lk::_farbe("  #1a2B3c "), {0x1a, 0x2b, 0x3c}));
  EXPECT_TRUE(gleich(lk::_farbe("12345"), lk::ERSATZ_GRUND));
  EXPECT_TRUE(gleich(lk::_farbe("1234567"), lk::ERSATZ_GRUND));
  EXPECT_TRUE(gleich(lk::_farbe("12 456"), lk::ERSATZ_GRUND));
  EXPECT_TRUE(gleich(lk::_farbe("+1+2+3"), lk::ERSATZ_GRUND));
}

TEST_F(LichtKreisQuelle, CacheKeyOrderAndRecords) {
  std::atomic<int> gerechnet{0};
  klein_rechnen(&gerechnet);
  EXPECT_THROW(lk::bild("kante", 54, 1, {0, 0, 0}), std::out_of_range);
  EXPECT_EQ(gerechnet, 0);
  const lk::Pixel a = lk::bild("grund", 54.0, 1, {0, 0, 0});
  EXPECT_EQ(lk::bild("grund", 54.001, 1, {0, 0, 0}).get(), a.get());
  EXPECT_NE(lk::bild("grund", 54.01, 1, {0, 0, 0}).get(), a.get());
  EXPECT_NE(lk::bild("schein1", 54.0, 1, {0, 0, 0}).get(), a.get());
  EXPECT_NE(lk::bild("schein1", 54.0, 1, {0, 0, 1}).get(), a.get());
  EXPECT_EQ(gerechnet, 4);
  EXPECT_EQ(lk::messungen().size(), 4u);

  // Twelve kept; the first inserted goes when a thirteenth comes, even if it
  // was hit just before.
  lk::lager_leeren();
  EXPECT_TRUE(lk::messungen().empty());
  gerechnet = 0;
  for (int i = 0; i < 12; ++i) lk::bild("grund", 10 + i, 1, {0, 0, 0});
  lk::bild("grund", 10, 1, {0, 0, 0});
  EXPECT_EQ(gerechnet, 12);
  lk::bild("grund", 99, 1, {0, 0, 0});
  EXPECT_EQ(lk::lager_groesse(), 12u);
  lk::bild("grund", 11, 1, {0, 0, 0});
  EXPECT_EQ(gerechnet, 13);
  lk::bild("grund", 10, 1, {0, 0, 0});
  EXPECT_EQ(gerechnet, 14);

  lk::lager_leeren();
  for (int i = 0; i < 65; ++i) lk::bild("schein2", 8 + i, 1, {0, 0, 0});
  const std::vector<lk::Messung> m = lk::messungen();
  ASSERT_EQ(m.size(), 64u);
  EXPECT_DOUBLE_EQ(m.front().radius, 9.0);
  EXPECT_DOUBLE_EQ(m.back().radius, 72.0);
}

TEST_F(LichtKreisQuelle, AFailedComputationLeavesCacheAndRecordsAlone) {
  klein_rechnen();
  frage("grund/80/1/000000");
  lk::rechner_setzen([](std::string_view, double, double, lk::Grund) -> std::vector<std::uint8_t> {
    throw std::bad_alloc();
  });
  EXPECT_THROW(lk::bild("schluss", 80, 1, {0, 0, 0}), std::bad_alloc);
  QSize size(-1, -1);
  const QImage bild = frage("schluss/80/1/000000", &size);
  EXPECT_TRUE(bild.isNull());
  EXPECT_EQ(size, QSize(-1, -1));
  EXPECT_EQ(lk::lager_groesse(), 1u);
  EXPECT_EQ(lk::messungen().size(), 1u);
  // The cached image is still served.
  EXPECT_EQ(frage("grund/80/1/000000").size(), QSize(12, 12));
}

TEST_F(LichtKreisQuelle, ManyThreadsAskingOneKeyComputeItOnce) {
  std::atomic<int> gerechnet{0};
  klein_rechnen(&gerechnet);
  std::vector<std::thread> faeden;
  std::vector<QImage> bilder(8);
  for (int i = 0; i < 8; ++i) faeden.emplace_back([&, i] { bilder[i] = frage("schein1/80/1/000000"); });
  for (auto& f : faeden) f.join();
  EXPECT_EQ(gerechnet, 1);
  for (const QImage& b : bilder) EXPECT_EQ(b.size(), QSize(12, 12));
  // Every caller owns its copy.
  EXPECT_NE(bilder[0].constBits(), bilder[1].constBits());
}

TEST_F(LichtKreisQuelle, RegistrationAndAnAsynchronousImage) {
  QQmlEngine eins, zwei;
  lk::anmelden(eins);
  lk::anmelden(zwei);
  EXPECT_EQ(eins.rootContext()->contextProperty("LichtKreisBilder"), QVariant(true));
  auto* quelle = dynamic_cast<QQuickImageProvider*>(eins.imageProvider("lichtkreis"));
  ASSERT_NE(quelle, nullptr);
  EXPECT_NE(quelle, zwei.imageProvider("lichtkreis"));
  EXPECT_TRUE(quelle->flags() & QQmlImageProviderBase::ForceAsynchronousImageLoading);

  QQmlComponent komponente(&eins);
  komponente.setData("import QtQuick\nImage { source: \"image://lichtkreis/grund/54/1/070810\" }", QUrl());
  std::unique_ptr<QObject> bild(komponente.create());
  ASSERT_NE(bild, nullptr) << komponente.errorString().toStdString();
  QSignalSpy status(bild.get(), SIGNAL(statusChanged(QQuickImageBase::Status)));
  ASSERT_TRUE(status.isValid());
  while (bild->property("status").toInt() == 2) ASSERT_TRUE(status.wait(60000));
  EXPECT_EQ(bild->property("status").toInt(), 1);  // Ready
  EXPECT_EQ(bild->property("sourceSize").toSize(), QSize(328, 328));
  // The second engine's provider finds the image in the shared cache.
  const std::size_t vorher = lk::messungen().size();
  lk::LichtKreisBilder andere;
  EXPECT_EQ(andere.requestImage("grund/54/1/070810", nullptr, {}).size(), QSize(328, 328));
  EXPECT_EQ(lk::messungen().size(), vorher);
}

}  // namespace

namespace {

TEST_F(LichtKreisQuelle, TheRingPageLoadsWithAndWithoutTheSource) {
  for (bool mit : {false, true}) {
    SCOPED_TRACE(mit ? "with the source" : "without");
    QQmlEngine engine;
    QList<QQmlError> warnungen;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen.append(w); });
    if (mit) lk::anmelden(engine);
    QQmlComponent komponente(&engine, QUrl::fromLocalFile(QStringLiteral(QUORVEL_TEST_SOURCE_ROOT "/qml/LichtKreis.qml")));
    ASSERT_TRUE(komponente.isReady()) << komponente.errorString().toStdString();
    std::unique_ptr<QObject> kreis(komponente.create());
    ASSERT_NE(kreis, nullptr);
    EXPECT_EQ(kreis->property("bilderDa").toBool(), mit);
    // The edges and rotations the ring computes are the source's.
    struct Kante {
      const char* name;
      double radius, dpr;
      int erwartet;
    };
    for (const Kante& k : {Kante{"hofPx", 54, 1, 328}, Kante{"kastenPx", 54, 1.1, 220}, Kante{"hofPx", 54, 1.25, 410},
                           Kante{"kastenPx", 54, 0.5, 100}}) {
      QVariant wert;
      QMetaObject::invokeMethod(kreis.get(), k.name, Q_RETURN_ARG(QVariant, wert), Q_ARG(QVariant, k.radius),
                                Q_ARG(QVariant, k.dpr));
      EXPECT_EQ(wert.toInt(), k.erwartet) << k.name << " " << k.dpr;
    }
    for (double t : {0.0, 1234.5, -800.0}) {
      QVariant d1, d2;
      QMetaObject::invokeMethod(kreis.get(), "dreh1", Q_RETURN_ARG(QVariant, d1), Q_ARG(QVariant, t));
      QMetaObject::invokeMethod(kreis.get(), "dreh2", Q_RETURN_ARG(QVariant, d2), Q_ARG(QVariant, t));
      EXPECT_NEAR(d1.toDouble(), lk::dreh1(t), 1e-12);
      EXPECT_NEAR(d2.toDouble(), lk::dreh2(t), 1e-12);
    }
    auto* boden = kreis->findChild<QObject*>("lichtkreisBoden");
    ASSERT_NE(boden, nullptr);
    if (mit) {
      EXPECT_EQ(boden->property("source").toUrl().toString(), QStringLiteral("image://lichtkreis/grund/54/1/07080d"));
      QSignalSpy status(boden, SIGNAL(statusChanged(QQuickImageBase::Status)));
      while (boden->property("status").toInt() != 1) {
        ASSERT_NE(boden->property("status").toInt(), 3);  // Error
        ASSERT_TRUE(status.wait(60000));
      }
      EXPECT_EQ(boden->property("sourceSize").toSize(), QSize(328, 328));
      // The glow kinds are asked once more, at ratio 0.5.
      const auto halbe = [] {
        std::vector<std::string> arten;
        for (const lk::Messung& m : lk::messungen()) {
          if (m.dpr == 0.5 && m.kante == 100) arten.push_back(m.art);
        }
        std::sort(arten.begin(), arten.end());
        return arten;
      };
      ASSERT_TRUE(warte_bis([&] { return halbe().size() == 3; }));
      EXPECT_EQ(halbe(), (std::vector<std::string>{"schein1", "schein2", "schluss"}));
    } else {
      EXPECT_TRUE(boden->property("source").toUrl().isEmpty());
    }
    QCoreApplication::processEvents();
    for (const QQmlError& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
  }
}

}  // namespace

namespace {

// The ring as the window shows it at clock 0 against the composed design,
// at points away from the sharp line, whose gradient is coarser; the glow's
// steep flank near the line differs by up to eight steps after turning and
// scaling the half-ratio images.
TEST_F(LichtKreisQuelle, TheShownRingMatchesTheDesignAwayFromTheLine) {
  QQuickWindow fenster;
  fenster.resize(328, 328);
  fenster.setColor(Qt::black);
  QQmlEngine engine;
  lk::anmelden(engine);
  QQmlComponent komponente(&engine, QUrl::fromLocalFile(QStringLiteral(QUORVEL_TEST_SOURCE_ROOT "/qml/LichtKreis.qml")));
  std::unique_ptr<QObject> objekt(komponente.create());
  auto* kreis = qobject_cast<QQuickItem*>(objekt.get());
  ASSERT_NE(kreis, nullptr) << komponente.errorString().toStdString();
  kreis->setParentItem(fenster.contentItem());
  kreis->setSize(QSizeF(328, 328));
  fenster.show();
  auto* schein = kreis->findChild<QObject*>("lichtkreisSchein");
  auto* boden = kreis->findChild<QObject*>("lichtkreisBoden");
  ASSERT_NE(schein, nullptr);
  ASSERT_TRUE(warte_bis([&] { return boden->property("status").toInt() == 1; }));
  // The engine may hold the images from an earlier engine already.
  const auto geladen = [schein] {
    for (const char* art : {"bild1", "bild2", "bild3"}) {
      bool da = false;
      QMetaObject::invokeMethod(schein, "isImageLoaded", Q_RETURN_ARG(bool, da),
                                Q_ARG(QUrl, QUrl(schein->property(art).toString())));
      if (!da) return false;
    }
    return true;
  };
  ASSERT_TRUE(warte_bis(geladen));
  // A few more frames so the last paint is on screen.
  for (int i = 0; i < 3; ++i) {
    QSignalSpy bild(&fenster, &QQuickWindow::frameSwapped);
    fenster.update();
    ASSERT_TRUE(bild.wait(60000));
  }
  const QImage gezeigt = fenster.grabWindow().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(gezeigt.size(), QSize(328, 328));
  const lk::Werte<double> design = lk::referenz(54, 1, {7, 8, 13}, 0.0);
  struct Punkt {
    int x, y;  // in the 200-pixel design box
  };
  for (const Punkt& p : {Punkt{100, 100}, Punkt{100, 60}, Punkt{30, 100}, Punkt{170, 100}, Punkt{100, 175},
                         Punkt{20, 20}, Punkt{40, 100}, Punkt{160, 100}}) {
    const QRgb c = gezeigt.pixel(p.x + 64, p.y + 64);
    EXPECT_NEAR(qRed(c), design.at(p.y, p.x, 0), 10) << p.x << "," << p.y;
    EXPECT_NEAR(qGreen(c), design.at(p.y, p.x, 1), 10) << p.x << "," << p.y;
    EXPECT_NEAR(qBlue(c), design.at(p.y, p.x, 2), 10) << p.x << "," << p.y;
  }
}

}  // namespace
