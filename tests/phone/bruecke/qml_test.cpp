// Our logging's names first: Qt's keyword macros would meet them.
#include "einstellungen_im_speicher.h"

#include <gtest/gtest.h>

#include <cmath>

#include "attrappen.h"
#include "auf_x.h"
#include "gui_app.h"
#include "phone/bruecke/bruecke.h"
#include "qml_fenster.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace quorvel::handy::bruecke {
namespace {

// A page that binds every property, calls every slot QML can reach and
// draws the pairing code on a Canvas, as the real card and dialog will.
constexpr const char* SEITE = R"(
import QtQuick
import QtQuick.Window
Window {
  width: 240; height: 240; visible: true; color: "white"
  readonly property var alle: [Handy.briefkastenHinweis, Handy.briefkastenAnbieter, Handy.briefkastenKonto,
    Handy.briefkastenVerbunden, Handy.briefkastenFehler, Handy.chatTelegram.schritt, Handy.chatDiscord.weg,
    Handy.chatDialog, Handy.chatArbeitet, Handy.chatFehler, Handy.chatQr.length, Handy.hatQuelle,
    Handy.notizen.length, Handy.neueZahl, Handy.letzte, Handy.geraete.length, Handy.hatGeraete,
    Handy.freigabeFehlt, Handy.zustand, Handy.dialogOffen, Handy.fehlerText, Handy.freigabeNoetig,
    Handy.verbundenName, Handy.qrMatrix.length, Handy.ersteNotiz, Handy.modus]
  function alleSlots() {
    Handy.neu_lesen(); Handy.briefkasten_aktion(); Handy.briefkasten_abbrechen(); Handy.briefkasten_trennen();
    Handy.chat_oeffnen("telegram"); Handy.chat_pruefen("telegram", "123:abc"); Handy.chat_abbrechen();
    Handy.chat_nochmal("telegram"); Handy.chat_trennen("telegram"); Handy.link_oeffnen("https://t.me/BotFather");
    Handy.chat_schliessen(); Handy.alles_gesehen(); Handy.text_kopieren("n1"); Handy.abschrift_erneut("n1");
    Handy.notiz_loeschen("n1"); Handy.entkoppeln("g1"); Handy.freigabe_oeffnen(); Handy.verbinden_oeffnen();
    Handy.verbinden_starten(); Handy.verbinden_abbrechen();
    return alle.length;
  }
  Canvas {
    id: bild
    objectName: "qrBild"
    // Set off the window's edge, so the code's place has to be found.
    x: 17; y: 23; width: 200; height: 200
    // How many modules a side the last paint drew: the test waits on it.
    property int gemalt: -1
    onPaint: {
      var ctx = getContext("2d");
      ctx.fillStyle = "white"; ctx.fillRect(0, 0, width, height);
      var m = Handy.qrMatrix;
      gemalt = m.length;
      if (m.length === 0) return;
      var s = Math.floor(width / m.length);
      ctx.fillStyle = "black";
      for (var y = 0; y < m.length; ++y)
        for (var x = 0; x < m[y].length; ++x)
          if (m[y][x]) ctx.fillRect(x * s, y * s, s, s);
    }
    Connections { target: Handy; function onQrChanged() { bild.requestPaint() } }
  }
}
)";

constexpr int WARTEN_MS = 30000;

// Compares the grabbed picture with the matrix module by module, at each
// module's centre inside the Canvas's place in the window; dark and light
// must both be there, so a blank or all-black picture never passes.
void pruefe_code(const QImage& bild, const QQuickItem& flaeche, const QVariantList& matrix) {
  const int n = static_cast<int>(matrix.size());
  ASSERT_GT(n, 0);
  const double s = std::floor(flaeche.width() / n);
  ASSERT_GE(s, 2.0) << "the Canvas is too small for a " << n << "-module code";
  const QPointF ecke = flaeche.mapToScene(QPointF(0, 0));
  const double dpr = bild.devicePixelRatio();
  int dunkel = 0, hell = 0, falsch = 0;
  for (int y = 0; y < n; ++y) {
    const QVariantList zeile = matrix[y].toList();
    for (int x = 0; x < n; ++x) {
      const QPoint p(static_cast<int>((ecke.x() + (x + 0.5) * s) * dpr), static_cast<int>((ecke.y() + (y + 0.5) * s) * dpr));
      ASSERT_TRUE(bild.rect().contains(p)) << "module " << x << "," << y << " lies outside the picture";
      const bool schwarz = qGray(bild.pixel(p)) < 128;
      (schwarz ? dunkel : hell) += 1;
      if (schwarz != zeile[x].toBool()) ++falsch;
    }
  }
  EXPECT_GT(dunkel, 0) << "the grabbed code is blank";
  EXPECT_GT(hell, 0) << "the grabbed code is all dark";
  EXPECT_EQ(falsch, 0) << "modules drawn other than the matrix says, of " << n * n;
}

// Binds the whole surface, calls every slot, starts the pairing and checks
// the code as drawn; `echt`: in a real window on an X server.
void durchlaufen(bool echt) {
  testing::gui_app();
  auto dienst = std::make_shared<attrappe::Dienst>();
  dienst->notizen_ = {Json{{"notiz_id", "n1"}, {"text", "Hallo"}, {"status", "fehler"}}};
  dienst->geraete_ = {Json{{"geraet_id", "g1"}, {"name", "Pixel"}}};
  auto fw = std::make_shared<attrappe::Firewall>();
  fw->regeln[5000] = true;
  testing::EinstellungenImSpeicher cfg;
  attrappe::Uhr uhr;
  std::vector<std::string> kopiert;
  Optionen o;
  o.lieferant = [dienst](bool) -> std::shared_ptr<bruecke::Dienst> { return dienst; };
  o.config = &cfg;
  o.firewall = fw;
  o.synchron = true;
  o.wecker = uhr.fabrik();
  o.zwischenablage = [&](const std::string& t) { kopiert.push_back(t); };
  HandyBruecke b(nullptr, std::move(o));

  QQmlEngine engine;
  QStringList warnungen;
  QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) {
    for (const auto& e : w) warnungen << e.toString();
  });
  engine.rootContext()->setContextProperty("Handy", &b);
  auto fenster = testing::qml_fenster(engine, SEITE);
  ASSERT_NE(fenster, nullptr);
  if (echt) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster.get(), WARTEN_MS));
  }
  auto* flaeche = fenster->findChild<QQuickItem*>("qrBild");
  ASSERT_NE(flaeche, nullptr);
  QVariant zahl;
  ASSERT_TRUE(QMetaObject::invokeMethod(fenster.get(), "alleSlots", Q_RETURN_ARG(QVariant, zahl)));
  EXPECT_EQ(zahl.toInt(), 26);
  EXPECT_EQ(kopiert, std::vector<std::string>{"Hallo"});
  EXPECT_EQ(b.zustand(), "aus");

  b.verbinden_oeffnen();
  b.verbinden_starten();
  ASSERT_EQ(b.zustand(), "qr");
  const QVariantList matrix = b.qrMatrix();
  // The Canvas paints on its own time: wait until it drew the code, then
  // for a frame that shows it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return flaeche->property("gemalt").toInt() == matrix.size(); }, WARTEN_MS))
      << "the Canvas never painted the pairing code";
  QSignalSpy gezeigt(fenster.get(), &QQuickWindow::frameSwapped);
  fenster->update();
  ASSERT_TRUE(gezeigt.wait(WARTEN_MS)) << "no frame after the code was painted";
  pruefe_code(fenster->grabWindow(), *flaeche, matrix);
  EXPECT_TRUE(warnungen.isEmpty()) << warnungen.join("\n").toStdString();
}

TEST(HandyQml, APageBindsEverythingCallsEverySlotAndDrawsTheCode) { durchlaufen(false); }

TEST(HandyQml, OnTheTestsXServerTheGrabbedCodeShowsEveryModule) {
  if (!testing::auf_x_server(false)) return;
  durchlaufen(true);
}

}  // namespace
}  // namespace quorvel::handy::bruecke
