// Our logging's names first: Qt's keyword macros would meet them.
#include "einstellungen_im_speicher.h"

#include <gtest/gtest.h>

#include "attrappen.h"
#include "gui_app.h"
#include "phone/bruecke/bruecke.h"
#include "qml_fenster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace quorvel::handy::bruecke {
namespace {

// A page that binds every property, calls every slot QML can reach and
// draws the pairing code on a Canvas, as the real card and dialog will.
constexpr const char* SEITE = R"(
import QtQuick
import QtQuick.Window
Window {
  width: 116; height: 116; visible: true; color: "white"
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
    anchors.fill: parent
    onPaint: {
      var ctx = getContext("2d");
      ctx.fillStyle = "white"; ctx.fillRect(0, 0, width, height);
      var m = Handy.qrMatrix;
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

int dunkle(const QImage& bild) {
  int n = 0;
  for (int y = 0; y < bild.height(); ++y) {
    for (int x = 0; x < bild.width(); ++x) n += qGray(bild.pixel(x, y)) < 64 ? 1 : 0;
  }
  return n;
}

TEST(HandyQml, APageBindsEverythingCallsEverySlotAndDrawsTheCode) {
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
  QVariant zahl;
  ASSERT_TRUE(QMetaObject::invokeMethod(fenster.get(), "alleSlots", Q_RETURN_ARG(QVariant, zahl)));
  EXPECT_EQ(zahl.toInt(), 26);
  EXPECT_EQ(kopiert, std::vector<std::string>{"Hallo"});
  EXPECT_EQ(b.zustand(), "aus");

  b.verbinden_oeffnen();
  b.verbinden_starten();
  ASSERT_EQ(b.zustand(), "qr");
  // The Canvas paints on its own time: wait for the code to appear.
  QImage bild;
  const QDeadlineTimer frist(30000);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    bild = fenster->grabWindow();
  } while (dunkle(bild) == 0 && !frist.hasExpired());
  EXPECT_GT(dunkle(bild), 0) << "the grabbed code is blank";
  EXPECT_LT(dunkle(bild), bild.width() * bild.height()) << "and not all dark";
  EXPECT_TRUE(warnungen.isEmpty()) << warnungen.join("\n").toStdString();
}

}  // namespace
}  // namespace quorvel::handy::bruecke
