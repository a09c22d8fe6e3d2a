#include "update/sperrfenster_qt/sperr_fenster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <thread>

#include "account/signatur_ring.h"
#include "config_folder.h"
#include "core/config.h"
#include "core/paths.h"
#include "update/killswitch.h"
#include "update/sperrfenster.h"
#include "widgets_app.h"

namespace quorvel::sperrfenster {
namespace {

// An updater whose check answers from a thread of its own, as the real one
// does, and whose apply keeps the callbacks for the test to fire from
// another thread.
class FadenUpdater : public update::Aktualisierer {
 public:
  ~FadenUpdater() override { warten(); }
  void check_async(BeiAngebot on_update, BeiLage on_lage) override {
    warten();
    ++pruefungen;
    faden_ = std::thread([=, this] {
      on_lage(lage, grund);
      on_update(angebot);
    });
  }
  bool apply_and_restart(const Rueckrufe& r) override {
    ++anwendungen;
    rueckrufe = r;
    if (!wirft.empty()) throw std::runtime_error(wirft);
    return startet;
  }
  void warten() {
    if (faden_.joinable()) faden_.join();
  }
  // Runs `f` on another thread and waits for it.
  template <typename F>
  static void von_faden(F f) {
    std::thread(f).join();
  }

  std::string lage = "verfuegbar", grund, angebot = "1.0.70", wirft;
  bool startet = true;
  std::atomic<int> pruefungen{0}, anwendungen{0};
  Rueckrufe rueckrufe;

 private:
  std::thread faden_;
};

// Delivers the window's queued signals until `fertig` holds (failsafe 30 s).
bool bis(const std::function<bool()>& fertig) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fertig()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class SperrFensterTest : public testing::ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    testing::widgets_app();
    paths::set_frozen_for_tests(false);
    SperrFenster::setze_browser([this](const std::string& u) { geoeffnet.push_back(u); });
  }
  void TearDown() override {
    SperrFenster::setze_browser({});
    SperrFenster::setze_updater_bau({});
    paths::set_frozen_for_tests(std::nullopt);
    update::setze_programmordner(std::nullopt);
    ConfigFolderTest::TearDown();
  }
  static std::string satz(SperrFenster& f) { return f.findChildren<QLabel*>()[2]->text().toStdString(); }
  static QPushButton* knopf(SperrFenster& f, int i) { return f.findChildren<QPushButton*>()[i]; }

  std::vector<std::string> geoeffnet;
  config::Config cfg;
};

TEST_F(SperrFensterTest, TheLevelChoosesTheTextsAndWithoutTranslationTheKeysShow) {
  const auto t = [](const std::string& key, const std::string& app) { return key + "|" + app; };
  struct Fall {
    std::string stufe, gespeichert, titel, bereit;
  };
  const Fall faelle[] = {
      {"forced", "forced", "update.critical.title|", "killswitch.pflicht.body|Q"},
      {"", "shattered", "killswitch.shattered.title|Q", "killswitch.shattered.body|Q"},
      {"etwas", "etwas", "killswitch.shattered.title|Q", "killswitch.shattered.body|Q"},
  };
  for (const auto& f : faelle) {
    SperrFenster w(f.stufe, "", nullptr, nullptr, t, "Q");
    EXPECT_EQ(w.stufe, f.gespeichert);
    EXPECT_EQ(w.texte().at("titel"), f.titel);
    EXPECT_EQ(w.texte().at("bereit"), f.bereit);
    EXPECT_EQ(w.windowTitle(), "Q");
  }
  SperrFenster ohne;
  EXPECT_EQ(ohne.texte().at("keine_neue"), "killswitch.fehler.keine_neue");
  EXPECT_EQ(satz(ohne), "killswitch.shattered.body");
  EXPECT_GE(ohne.minimumWidth(), 560);
}

TEST_F(SperrFensterTest, EveryFailedAttemptEndsInItsCaseWithTheUpdateButtonBack) {
  killswitch::_set_watermark(cfg, 1, {"1.0.66"});
  struct Fall {
    const char* name;
    std::string lage, grund, angebot, wirft;
    bool startet;
    std::string url, fehler;
    int anwendungen;
  };
  const Fall faelle[] = {
      {"installed is newest", "aktuell", "", "", "", true, "", FEHLER_KEINE_NEUE, 0},
      {"resolver error", "unerreichbar", "getaddrinfo failed", "", "", true, "https://x", FEHLER_KEIN_NETZ, 0},
      {"nothing and no reason", "verfuegbar", "", "", "", true, "", FEHLER_FEED, 0},
      {"blocked target", "verfuegbar", "", " 1.0.66 ", "", true, "https://x", FEHLER_ZIEL_GESPERRT, 0},
      {"did not start", "verfuegbar", "", "1.0.70", "", false, "", FEHLER_ABBRUCH, 1},
      {"raised", "verfuegbar", "", "1.0.70", "HTTP Error 503 Service Unavailable", true, "", FEHLER_FEED, 1},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    FadenUpdater upd;
    upd.lage = fall.lage;
    upd.grund = fall.grund;
    upd.angebot = fall.angebot;
    upd.wirft = fall.wirft;
    upd.startet = fall.startet;
    SperrFenster f("shattered", fall.url, &cfg, &upd);
    f._klick_update();
    EXPECT_FALSE(knopf(f, 0)->isVisible() && knopf(f, 0)->isEnabled());
    ASSERT_TRUE(bis([&] { return !f.letzter_fehler.empty(); }));
    EXPECT_EQ(f.letzter_fehler, fall.fehler);
    EXPECT_EQ(f.zustand, fall.fehler);
    EXPECT_EQ(satz(f), f.texte().at(fall.fehler));
    EXPECT_EQ(f.findChildren<QLabel*>()[2]->property("role").toString(), "danger");
    EXPECT_TRUE(knopf(f, 0)->isEnabled());
    EXPECT_EQ(knopf(f, 1)->isVisibleTo(&f), !fall.url.empty());
    EXPECT_EQ(upd.anwendungen, fall.anwendungen);
  }
}

TEST_F(SperrFensterTest, ARetryStartsANewAttemptAndASecondClickWhileOneRunsDoesNothing) {
  FadenUpdater upd;
  upd.lage = "unerreichbar";
  upd.grund = "no route to host";
  upd.angebot = "";
  SperrFenster f("forced", "https://laden", &cfg, &upd);
  f._klick_update();
  ASSERT_TRUE(bis([&] { return f.letzter_fehler == FEHLER_KEIN_NETZ; }));
  EXPECT_TRUE(knopf(f, 1)->isVisibleTo(&f));
  f._klick_web();
  EXPECT_EQ(geoeffnet, std::vector<std::string>{"https://laden"});

  upd.warten();
  upd.lage = "verfuegbar";
  upd.angebot = "1.0.70";
  f._klick_update();
  EXPECT_FALSE(knopf(f, 1)->isVisibleTo(&f)) << "the web button hides again";
  f._klick_update();
  ASSERT_TRUE(bis([&] { return upd.anwendungen == 1; }));
  EXPECT_EQ(upd.pruefungen, 2) << "the second click of the running attempt started nothing";
  EXPECT_EQ(f.zustand, Z_SUCHEN) << "the reason of the first attempt does not carry over";
}

TEST_F(SperrFensterTest, ProgressPhasesAndTheHandOverComeFromTheUpdatersThreads) {
  FadenUpdater upd;
  int beendet = 0;
  SperrFenster f("shattered", "", &cfg, &upd, {}, "Quorvel", [&] { ++beendet; });
  f.show();
  f._klick_update();
  ASSERT_TRUE(bis([&] { return upd.anwendungen == 1; }));
  upd.warten();
  auto& r = upd.rueckrufe;
  auto* balken = f.findChild<QProgressBar*>();
  FadenUpdater::von_faden([&] { r.on_progress(-5); });
  ASSERT_TRUE(bis([&] { return f.zustand == Z_LADEN; })) << "progress before any phase switches to loading";
  EXPECT_EQ(balken->value(), 0);
  FadenUpdater::von_faden([&] { r.on_progress(150); });
  ASSERT_TRUE(bis([&] { return balken->value() == 100; }));
  FadenUpdater::von_faden([&] { r.on_progress(42); });
  ASSERT_TRUE(bis([&] { return balken->value() == 42; }));
  EXPECT_EQ(satz(f), "update.applying.title  42 %");
  const std::pair<const char*, const char*> phasen[] = {
      {"install", Z_EINSPIELEN}, {"download", Z_LADEN}, {"restart", Z_NEUSTART}, {"irgendwas", Z_LADEN}};
  for (const auto& [phase, zustand] : phasen) {
    FadenUpdater::von_faden([&] { r.on_phase(phase); });
    ASSERT_TRUE(bis([&] { return f.zustand == zustand; })) << phase;
  }
  EXPECT_EQ(balken->maximum(), 100);
  FadenUpdater::von_faden([&] { r.on_exit(); });
  ASSERT_TRUE(bis([&] { return f.uebergeben; }));
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.zustand, Z_NEUSTART);
  EXPECT_EQ(beendet, 1);
}

TEST_F(SperrFensterTest, ClosingMidDownloadLeavesItNotHandedOverAndLateCallbacksFindNoWindow) {
  FadenUpdater upd;
  update::Aktualisierer::Rueckrufe r;
  {
    SperrFenster f("shattered", "", &cfg, &upd);
    f.show();
    f._klick_update();
    ASSERT_TRUE(bis([&] { return upd.anwendungen == 1; }));
    upd.warten();
    r = upd.rueckrufe;
    FadenUpdater::von_faden([&] { r.on_progress(10); });
    ASSERT_TRUE(bis([&] { return f.zustand == Z_LADEN; }));
    knopf(f, 2)->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_FALSE(f.uebergeben);
  }
  // The attempt goes on after the window is gone; nothing reaches it.
  FadenUpdater::von_faden([&] {
    r.on_progress(50);
    r.on_error("timed out");
    r.on_exit();
  });
  QCoreApplication::processEvents();
}

TEST_F(SperrFensterTest, AReadOnlyInstallationStopsBeforeTheFeedIsAsked) {
  std::filesystem::create_directories(work() / "inst" / PROBE_DATEI);
  update::setze_programmordner(work() / "inst");
  paths::set_frozen_for_tests(true);
  FadenUpdater upd;
  SperrFenster f("shattered", "https://x", &cfg, &upd);
  f._klick_update();
  EXPECT_EQ(f.letzter_fehler, FEHLER_KEIN_SCHREIBRECHT);
  EXPECT_EQ(upd.pruefungen, 0);

  // Without an updater handed in, the window builds its own once.
  paths::set_frozen_for_tests(false);
  int gebaut = 0;
  SperrFenster::setze_updater_bau([&](config::Einstellungen* c) {
    EXPECT_EQ(c, &cfg);
    ++gebaut;
    return std::make_unique<update::Aktualisierer>();
  });
  SperrFenster g("shattered", "", &cfg, nullptr);
  g._klick_update();
  EXPECT_EQ(g.letzter_fehler, FEHLER_ABBRUCH) << "an updater without framework: unreachable, no reason pattern";
  g._klick_update();
  EXPECT_EQ(gebaut, 1);
}

}  // namespace
}  // namespace quorvel::sperrfenster
