// The preview component in a real window on an X server of the test's own:
// the live screen shows in it with our own window covered, and each state
// the thread can report shows as the user would see it. Any QML warning
// fails the test.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "auf_x.h"
#include "gui_app.h"
#include "platform/x11/x11_desktop.h"
#include "sessions/screen/vorschau_qt/vorschau_element.h"

// Qt before Xlib, whose macros break its headers.
#include <X11/Xlib.h>

namespace quorvel::bildschirm_vorschau {
namespace {

constexpr unsigned long BLAU = 0x3060C0;

const char* const FENSTER_QML = R"(
import QtQuick
import QtQuick.Window
import "file://QML_ORDNER"
Window {
    width: 400; height: 300; visible: true; color: "black"
    BildschirmVorschau { objectName: "vorschau"; anchors.fill: parent; fuellmodus: 0; radius: 0 }
}
)";

struct Fenster {
  QQmlEngine engine;
  QList<QQmlError> warnungen;
  std::unique_ptr<QQuickWindow> fenster;

  Fenster() {
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings,
                     [this](const QList<QQmlError>& w) { warnungen.append(w); });
    QByteArray text(FENSTER_QML);
    text.replace("QML_ORDNER", QUORVEL_TEST_SOURCE_ROOT "/qml");
    QQmlComponent c(&engine);
    c.setData(text, QUrl("file:///vorschau_test.qml"));
    fenster.reset(qobject_cast<QQuickWindow*>(c.create()));
    EXPECT_TRUE(fenster) << c.errorString().toStdString();
  }
  QObject* vorschau() const { return fenster->findChild<QObject*>("vorschau"); }
  // A pixel of the window's picture as the user sees it.
  QRgb pixel(int x, int y) const { return fenster->grabWindow().pixel(x, y) & 0xFFFFFFu; }
  std::string warnungstext() const {
    std::string s;
    for (const QQmlError& e : warnungen) s += e.toString().toStdString() + "\n";
    return s;
  }
};

bool warte(const std::function<bool()>& bis) { return QTest::qWaitFor(bis, 30000); }

TEST(VorschauQml, ShowsTheLiveScreenAndEachState) {
  if (!testing::auf_x_server()) return;
  testing::gui_app();
  ASSERT_TRUE(platform::x11::install_desktop());
  registriere();
  registriere();  // harmless twice

  // A foreign window of one colour over the whole screen, under ours.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  const Window fremd = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1280, 800, 0, 0, BLAU);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(d, fremd, CWOverrideRedirect, &a);
  XMapWindow(d, fremd);
  XLowerWindow(d, fremd);
  XSync(d, False);

  {
    Fenster f;
    ASSERT_TRUE(f.fenster);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.fenster.get()));
    QObject* v = f.vorschau();
    ASSERT_TRUE(v);
    ASSERT_TRUE(warte([&] { return v->property("status").toString() == "laeuft" && v->property("hatBild").toBool(); }))
        << v->property("status").toString().toStdString() << "/" << v->property("grund").toString().toStdString();
    // The screen is stretched into 400 × 300: a point far from our window
    // shows the foreign colour, the middle of our own window the cover.
    const QPoint mitte = f.fenster->mapToGlobal(QPoint(200, 150));
    const int mx = mitte.x() * 400 / 1280;
    const int my = mitte.y() * 300 / 800;
    const int fx = mx < 200 ? 380 : 20;
    const int fy = my < 150 ? 280 : 20;
    EXPECT_TRUE(warte([&] { return f.pixel(fx, fy) == BLAU && f.pixel(mx, my) == 0x07080Du; }))
        << std::hex << f.pixel(fx, fy) << " " << f.pixel(mx, my);

    v->setProperty("aktiv", false);
    // The thread drops the picture first, then says why.
    ASSERT_TRUE(warte([&] {
      return !v->property("hatBild").toBool() && v->property("status").toString() == "kein_bild";
    }));
    EXPECT_EQ(v->property("grund").toString(), "pausiert");
    EXPECT_TRUE(warte([&] { return f.pixel(20, 20) == 0x12141Cu; })) << std::hex << f.pixel(20, 20);
    EXPECT_TRUE(f.warnungen.isEmpty()) << f.warnungstext();
  }

  // A thread that can only fail: the placeholder takes the error's tint.
  struct Scheitert final : FadenSchnitt {
    Rueckrufe r;
    void setze(std::optional<bool>, std::optional<SchirmWahl>, std::optional<double>, std::optional<Welt> welt,
               std::optional<std::uint32_t>) override {
      if (welt && welt->sichtbar) r.auf_status("fehler", "abgriff");
    }
    void beenden() override {}
    void gui_kosten(double) override {}
  };
  faden_fabrik_setzen([](Rueckrufe r) {
    auto s = std::make_shared<Scheitert>();
    s->r = std::move(r);
    return s;
  });
  {
    Fenster f;
    ASSERT_TRUE(f.fenster);
    QObject* v = f.vorschau();
    ASSERT_TRUE(v);
    ASSERT_TRUE(warte([&] { return v->property("status").toString() == "fehler"; }));
    EXPECT_TRUE(warte([&] { return f.pixel(20, 20) == 0x3A1C22u; })) << std::hex << f.pixel(20, 20);
    EXPECT_TRUE(f.warnungen.isEmpty()) << f.warnungstext();
  }
  faden_fabrik_setzen(std::nullopt);
  XCloseDisplay(d);
  platform::x11::remove_desktop();
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
