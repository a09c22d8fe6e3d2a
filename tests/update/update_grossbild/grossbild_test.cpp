#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "grossbild_fixture.h"
#include "platform/clock.h"
#include "update/update_grossbild/update_grossbild.h"

namespace quorvel::update_grossbild {
namespace {

namespace fs = std::filesystem;
using testhilfe::GrossbildTest;

class Anfordern : public GrossbildTest {
 protected:
  // The window the request finds: the test's own, once built.
  Grossbild::FensterHolen holen() {
    return [this]() -> QQuickWindow* { return fenster_.get(); };
  }

  // A worker's request while the interface thread runs its event loop.
  std::optional<fs::path> vom_arbeiter(Grossbild& g, double frist_s) {
    std::optional<fs::path> ergebnis;
    QEventLoop schleife;
    std::thread arbeiter([&] {
      ergebnis = g.anfordern(work(), frist_s);
      QMetaObject::invokeMethod(&schleife, "quit", Qt::QueuedConnection);
    });
    schleife.exec();
    arbeiter.join();
    return ergebnis;
  }

  // Longer than any answer takes, so no test waits on its expiry.
  static constexpr double KEINE_FRIST_S = 120.0;
};

TEST_F(Anfordern, TheInterfaceSideGivesUpBeforeTheWaiter) {
  for (auto [frist_s, ms] : {std::pair{1.1, 950}, {0.2, 100}, {2.0, 1850}}) EXPECT_EQ(frist_ms_fuer(frist_s), ms);
}

TEST_F(Anfordern, OnTheInterfaceThreadNothingIsAskedAndOneLineSaysWhy) {
  Grossbild g(holen());
  int angefragt = 0;
  QObject::connect(&g, &Grossbild::_angefragt, [&] { ++angefragt; });
  EXPECT_EQ(g.anfordern(work()), std::nullopt);
  EXPECT_EQ(angefragt, 0);
  EXPECT_EQ(zeilen(), (std::vector<std::string>{"im Oberflächenfaden angefordert, kleines Fenster"}));
}

// Each check of the interface side answers at once, without a file, with
// its reason.
TEST_F(Anfordern, TheInterfaceSideNamesWhyItWroteNothing) {
  const std::string ohne_anzeige = "import QtQuick\nimport QtQuick.Window\nWindow { width: 100; height: 80 }";
  auto mit = [](const std::string& eigenschaften) {
    return "import QtQuick\nimport QtQuick.Window\nWindow { width: 100; height: 80\n"
           "Item { objectName: \"updateApplyOverlay\"; anchors.fill: parent\n" +
           eigenschaften + "\nproperty Item uebergabeRest: null } }";
  };
  struct Fall {
    const char* was;
    std::optional<std::string> qml;  // none: no window
    bool zeigen;
    std::string grund;
  };
  const std::vector<Fall> faelle = {
      {"no window", std::nullopt, false, "Hauptfenster nicht offen"},
      {"only in the tray", mit("property bool imBild: true"), false, "Hauptfenster nicht offen"},
      {"no overlay", ohne_anzeige, true, "keine Anzeige"},
      {"in view unknown", mit(""), true, "Anzeige nicht im Bild"},
      {"in view a number", mit("property int imBild: 1"), true, "Anzeige nicht im Bild"},
      {"in view a text", mit("property string imBild: \"true\""), true, "Anzeige nicht im Bild"},
      {"not handing over", mit("property bool imBild: true; property bool uebergabe: false"), true,
       "Anzeige nicht im Übergabezustand"},
  };
  platform::VirtualClock uhr;
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fenster_.reset();
    if (f.qml) fenster_bauen(f.qml->c_str());
    if (f.zeigen) fenster_->show();
    Grossbild g(holen());
    auto auftrag = std::make_shared<Auftrag>(work(), 950, uhr);
    g._schreiben(auftrag);
    EXPECT_TRUE(auftrag->fertig.gesetzt());
    EXPECT_EQ(auftrag->pfad, std::nullopt);
    EXPECT_EQ(auftrag->grund, f.grund);
  }

  Grossbild bricht([]() -> QQuickWindow* { throw std::length_error("kaputt"); });
  auto auftrag = std::make_shared<Auftrag>(work(), 950, uhr);
  bricht._schreiben(auftrag);
  EXPECT_EQ(auftrag->grund, "Fehler std::length_error");

  Grossbild spaet(holen());
  auftrag = std::make_shared<Auftrag>(work(), 950, uhr);
  auftrag->verfallen = true;
  spaet._schreiben(auftrag);
  EXPECT_EQ(auftrag->grund, "zu spät");
}

TEST_F(Anfordern, AnAnswerWithoutAFileIsLoggedWithItsReason) {
  fenster_bauen("import QtQuick\nimport QtQuick.Window\nWindow { width: 100; height: 80 }")->show();
  Grossbild g(holen());
  EXPECT_EQ(vom_arbeiter(g, KEINE_FRIST_S), std::nullopt);
  EXPECT_EQ(zeilen(), (std::vector<std::string>{"nicht geschrieben (keine Anzeige), kleines Fenster"}));
}

// The interface thread does not answer while the worker waits; its late
// answer stores no path and adds no line.
TEST_F(Anfordern, AfterTheOverrunTheLateAnswerCountsForNothing) {
  fenster_bauen()->show();
  auto uhr = std::make_shared<platform::VirtualClock>();
  Grossbild g(holen(), nullptr, uhr);
  std::shared_ptr<Auftrag> gesehen;
  QObject::connect(&g, &Grossbild::_angefragt, [&](const std::shared_ptr<Auftrag>& a) { gesehen = a; });
  std::optional<fs::path> ergebnis = work();
  std::thread([&] { ergebnis = g.anfordern(work()); }).join();
  EXPECT_EQ(ergebnis, std::nullopt);
  ASSERT_NE(gesehen, nullptr);
  EXPECT_TRUE(gesehen->verfallen.load());
  EXPECT_EQ(zeilen(), (std::vector<std::string>{"Frist von 1.1 s überschritten, kleines Fenster"}));

  QCoreApplication::processEvents();
  EXPECT_TRUE(gesehen->fertig.gesetzt());
  EXPECT_EQ(gesehen->pfad, std::nullopt);
  EXPECT_EQ(gesehen->grund, "zu spät");
  EXPECT_EQ(zeilen().size(), 1u);
  EXPECT_FALSE(fs::exists(work() / "uebergabe.txt"));
}

TEST_F(Anfordern, AWindowInFrontGivesPictureAndDescriptionInTime) {
  QQuickWindow* f = fenster_bauen();
  f->show();
  Grossbild g(holen());
  const std::optional<fs::path> pfad = vom_arbeiter(g, KEINE_FRIST_S);
  ASSERT_EQ(pfad, fs::absolute(work() / "uebergabe.txt"));
  EXPECT_TRUE(fs::is_regular_file(work() / "uebergabe.bmp"));
  const std::string text = testing::read_file(*pfad);
  for (const std::string& zeile : {std::string("\nkreuz=280,4,32,24\n"), std::string("\necken=1\n"),
                                   "\napp=" + std::to_string(f->winId()) + "\n", std::string("\nschluss=0\n")}) {
    EXPECT_NE(text.find(zeile), std::string::npos) << zeile << text;
  }
  const auto z = zeilen();
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].rfind("Übergabe geschrieben in ", 0), 0u) << z[0];
  EXPECT_EQ(z[0].substr(z[0].size() - 3), " ms");
}

}  // namespace
}  // namespace quorvel::update_grossbild
