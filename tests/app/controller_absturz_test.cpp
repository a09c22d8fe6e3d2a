#include <gtest/gtest.h>

#include <QApplication>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/nachbarn.h"
#include "controller_fixture.h"
#include "core/meldungen.h"
#include "ui/widgets/absturzdialog.h"
#include "ui/widgets/tray.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


class BeobachteterTray final : public controller::Tray {
 public:
  BeobachteterTray(config::Config& cfg, bool scheitern) : controller::Tray(nullptr, &cfg), scheitern_(scheitern) {}
  std::vector<std::pair<std::string, std::string>>* ballons = nullptr;

 protected:
  void zeige_ballon(const QString& titel, const QString& text, const QIcon&, int) override {
    if (scheitern_) throw std::runtime_error("kein Ballon");
    ballons->emplace_back(titel.toStdString(), text.toStdString());
  }

 private:
  bool scheitern_;
};

class ControllerAbsturzTest : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    meldungen::LOG().leeren();
    ui::absturzdialog::setze_erlaubnis([] { return true; });
  }
  void TearDown() override {
    c.reset();
    dialoge_schliessen();
    ui::absturzdialog::setze_erlaubnis({});
    meldungen::LOG().leeren();
    ControllerFixture::TearDown();
  }
  void starten(bool tray_scheitert = false) {
    b.tray = [this, tray_scheitert](config::Config& cfg) {
      auto t = std::make_unique<BeobachteterTray>(cfg, tray_scheitert);
      t->ballons = &ballons;
      return t;
    };
    c = bauen();
  }
  // The record crosses to the interface thread queued, as from the evaluation.
  void melden(const Json& ergebnis) {
    Q_EMIT c->sig_absturz_bericht(ergebnis);
    QCoreApplication::processEvents();
  }
  void bereit() { Q_EMIT c->window()->backend()->welcomeFinished(); }
  std::string zeile() const { return c->window()->backend()->error_banner().toStdString(); }
  static std::vector<std::string> dialoge() {
    std::vector<std::string> codes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<ui::absturzdialog::Absturzdialog*>(w);
      if (d && d->isVisible()) codes.push_back(d->code());
    }
    return codes;
  }
  static void dialoge_schliessen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<ui::absturzdialog::Absturzdialog*>(w)) delete w;
    }
  }
  // The catalogue's sentence in the language the tests run in.
  static std::string satz(const std::string& key, const verdrahtung::nachbarn::Texte& werte) {
    return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
  }
  static std::string titel() { return verdrahtung::nachbarn::alle().oberflaeche.t("absturz.tray.titel", {{"app", "Quorvel"}}); }

  std::unique_ptr<controller::Controller> c;
  std::vector<std::pair<std::string, std::string>> ballons;
};

using Ballons = std::vector<std::pair<std::string, std::string>>;
using Codes = std::vector<std::string>;

TEST_F(ControllerAbsturzTest, NothingIsShownForAnUncleanEndThatWasNoCrashOrAnEmptyRecord) {
  starten();
  bereit();
  for (const Json& ergebnis : {Json{{"kein_absturz", true}, {"code", "A-101"}, {"modul", "Qt6Core.dll"}}, Json(),
                               Json::object(), Json(false)}) {
    SCOPED_TRACE(ergebnis.dump());
    melden(ergebnis);
    vor(2000);
    EXPECT_EQ(zeile(), "");
    EXPECT_EQ(ballons, Ballons{});
    EXPECT_EQ(dialoge(), Codes{});
  }
}

TEST_F(ControllerAbsturzTest, AReadyInterfaceShowsLineAndBalloonAtOnceAndTheDialogAMomentLater) {
  struct Fall {
    bool tray_scheitert;
  };
  for (const Fall& f : {Fall{false}, Fall{true}}) {
    SCOPED_TRACE(f.tray_scheitert ? "tray fails" : "tray works");
    ballons.clear();
    starten(f.tray_scheitert);
    bereit();
    melden({{"code", "A-101"}, {"modul", "C:\\Program Files\\Quorvel\\Qt6Core.dll"}, {"offset", "0x4f2"}});
    EXPECT_EQ(zeile(),
              satz("main.absturz.letzter", {{"modul", "Qt6Core.dll"}, {"was_tun", satz("absturz.was_tun.A-101", {})}}) +
                  " [A-101]");
    EXPECT_EQ(c->banner_quelle(), "absturz");
    EXPECT_TRUE(c->banner_dauerhaft());
    Ballons erwartet{{titel(), satz("absturz.tray.text", {{"modul", "Qt6Core.dll"}, {"code", "A-101"}})}};
    EXPECT_EQ(ballons, f.tray_scheitert ? Ballons{} : erwartet);
    vor(1499);
    EXPECT_EQ(dialoge(), Codes{});
    vor(1);
    EXPECT_EQ(dialoge(), Codes{"A-101"});
    c.reset();
    dialoge_schliessen();
  }
}

TEST_F(ControllerAbsturzTest, BalloonAndDialogWaitForTheInterfaceAndComeOnce) {
  starten();
  melden({{"code", "A-102"}, {"modul", "quorvel.exe"}});
  EXPECT_EQ(
      zeile(),
      satz("main.absturz.letzter", {{"modul", "quorvel.exe"}, {"was_tun", satz("absturz.was_tun.A-102", {})}}) +
          " [A-102]");
  vor(10000);
  EXPECT_EQ(ballons, Ballons{});
  EXPECT_EQ(dialoge(), Codes{});
  bereit();
  EXPECT_EQ(ballons, (Ballons{{titel(), satz("absturz.tray.text", {{"modul", "quorvel.exe"}, {"code", "A-102"}})}}));
  vor(1499);
  EXPECT_EQ(dialoge(), Codes{});
  vor(1);
  EXPECT_EQ(dialoge(), Codes{"A-102"});
  c->mark_ui_ready();
  vor(5000);
  EXPECT_EQ(ballons.size(), 1u);
  EXPECT_EQ(dialoge(), Codes{"A-102"});
}

TEST_F(ControllerAbsturzTest, AModuleNotFitToShowGivesTheSentencesWithoutIt) {
  starten();
  bereit();
  for (const Json& modul : {Json("ntdll"), Json("0x7ffa1234"), Json("C:\\Windows\\System32\\"), Json(nullptr)}) {
    SCOPED_TRACE(modul.dump());
    ballons.clear();
    melden({{"code", "A-104"}, {"modul", modul}});
    EXPECT_EQ(zeile(), satz("main.absturz.letzter_ohne_modul",
                            {{"was_tun", "Quorvel neu installieren; den Ordner im Virenscanner freigeben."}}) +
                           " [A-104]");
    EXPECT_EQ(ballons, (Ballons{{titel(), satz("absturz.tray.text_ohne_modul", {{"code", "A-104"}})}}));
  }
}

// A start that is slow to reach its own notices (a loaded machine) must not
// put the crash dialog under them: the dialog waits for them, and a start
// that has none to show keeps the usual moment.
TEST_F(ControllerAbsturzTest, TheDialogWaitsForTheStartsOwnNoticesHoweverLongTheyTake) {
  starten();
  c->start_hinweise_erwarten();
  bereit();
  melden({{"code", "A-100"}, {"modul", "quorvel.exe"}});
  EXPECT_EQ(ballons.size(), 1u);
  vor(60000);
  EXPECT_EQ(dialoge(), Codes{}) << "the dialog came before the start's notices";
  c->start_hinweise_gezeigt();
  EXPECT_EQ(dialoge(), Codes{});
  vor(0);
  EXPECT_EQ(dialoge(), Codes{"A-100"});
  // Shown once: the notices' end does not bring a second dialog.
  c->start_hinweise_gezeigt();
  vor(5000);
  EXPECT_EQ(dialoge(), Codes{"A-100"});
  dialoge_schliessen();

  // Notices shown before the interface was ready: the dialog keeps its moment.
  c.reset();
  starten();
  c->start_hinweise_erwarten();
  c->start_hinweise_gezeigt();
  bereit();
  melden({{"code", "A-101"}, {"modul", "quorvel.exe"}});
  vor(1499);
  EXPECT_EQ(dialoge(), Codes{});
  vor(1);
  EXPECT_EQ(dialoge(), Codes{"A-101"});
}

}  // namespace
}  // namespace quorvel::start
