#include "files/eingaenge/qt/eingaenge_bruecke.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

#include "data_folders.h"
#include "einstellungen_im_speicher.h"
#include "files/eingaenge/wachordner/wachordner.h"
#include "gui_app.h"
#include "log_fang.h"
#include "test_files.h"

namespace quorvel::eingaenge::bruecke {
namespace {

namespace fs = std::filesystem;
namespace wo = wachordner;
using Json = nlohmann::ordered_json;

// Turns a file into "<path>.txt" at once, without the converter.
struct FakeVerarbeiter : wo::Verarbeiter {
  std::string verarbeite(const std::string& pfad, const std::function<bool()>&) override { return pfad + ".txt"; }
};

class Wache : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::gui_app();
    _zuruecksetzen();
    ordner = work() / "eingang";
    fs::create_directories(ordner);
  }
  void TearDown() override {
    _zuruecksetzen();
    DataFolderTest::TearDown();
  }
  // A real watched folder with a quick pass, every file free and stable at
  // once, and no change watch.
  WachordnerFabrik fabrik() {
    return [this](const fs::path& o, const fs::path& zustand, WachEreignis melden) {
      ++gebaut;
      wo::Optionen opt;
      opt.bei_ereignis = std::move(melden);
      opt.wache_fabrik = {};
      opt.frei = [](const std::string&) { return true; };
      opt.stabil_s = 0.0;
      opt.takt_s = 0.02;
      return std::make_unique<wo::Wachordner>(o, zustand, std::make_shared<FakeVerarbeiter>(), std::move(opt));
    };
  }
  std::unique_ptr<EingaengeBruecke> bauen(WachordnerFabrik f = {}) {
    return std::make_unique<EingaengeBruecke>(
        nullptr, &cfg,
        Teile{.wachordner_fabrik = f ? std::move(f) : fabrik(), .zustand_pfad = work() / "wachordner.json"});
  }
  // Waits on the bridge's own reports, with a deadline only against a hang.
  static bool warten_bis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fertig()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  static QStringList ereignisse_von(const QSignalSpy& spy, const QString& name) {
    QStringList s;
    for (const auto& e : spy) {
      if (fs::path(e[0].toString().toStdString()).filename().string() == name.toStdString()) {
        s << e[1].toString();
      }
    }
    return s;
  }

  testing::EinstellungenImSpeicher cfg;
  fs::path ordner;
  int gebaut = 0;
};

TEST_F(Wache, ChoosingTakesOnlyAnExistingFolder) {
  testing::write_file(work() / "datei.mp3", "x");
  auto b = bauen();
  QSignalSpy geaendert(b.get(), &EingaengeBruecke::wachordnerGeaendert);
  EXPECT_TRUE(b->wachordnerSetzen(QUrl::fromLocalFile(QString::fromStdString(ordner.string())).toString()));
  EXPECT_EQ(b->wachordnerPfad().toStdString(), ordner.string());
  EXPECT_EQ(cfg.get(K_WACH_PFAD, nullptr), Json(ordner.string()));
  EXPECT_EQ(geaendert.count(), 1);
  for (const auto& schlecht : {(work() / "datei.mp3").string(), (work() / "fehlt").string(), std::string()}) {
    SCOPED_TRACE(schlecht);
    EXPECT_FALSE(b->wachordnerSetzen(QString::fromStdString(schlecht)));
    EXPECT_EQ(b->wachordnerPfad().toStdString(), ordner.string());
  }
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_FALSE(b->wachordnerAn());  // choosing alone starts nothing
}

TEST_F(Wache, SwitchingOnWithoutAFolderStoresOff) {
  auto b = bauen();
  QSignalSpy geaendert(b.get(), &EingaengeBruecke::wachordnerGeaendert);
  EXPECT_FALSE(b->wachordnerEinschalten(true));
  EXPECT_EQ(cfg.get(K_WACH_AN, nullptr), Json(false));
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(gebaut, 0);
}

TEST_F(Wache, SwitchingOnTwiceBuildsOneWatcherAndAnnouncesBoth) {
  auto b = bauen();
  ASSERT_TRUE(b->wachordnerSetzen(QString::fromStdString(ordner.string())));
  QSignalSpy geaendert(b.get(), &EingaengeBruecke::wachordnerGeaendert);
  EXPECT_TRUE(b->wachordnerEinschalten(true));
  EXPECT_TRUE(b->wachordnerEinschalten(true));
  EXPECT_EQ(gebaut, 1);
  EXPECT_EQ(geaendert.count(), 2);
  EXPECT_TRUE(b->wachordnerAn());
  EXPECT_EQ(b->wachordnerStatus(), "laeuft");
  EXPECT_EQ(cfg.get(K_WACH_AN, nullptr), Json(true));
  EXPECT_TRUE(b->wachordnerEinschalten(false));
  EXPECT_FALSE(b->wachordnerAn());
  EXPECT_EQ(b->wachordnerStatus(), "aus");
  EXPECT_EQ(cfg.get(K_WACH_AN, nullptr), Json(false));
}

TEST_F(Wache, AWatcherThatCannotBeBuiltLeavesTheWatchOff) {
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.eingaenge").add_handler(fang);
  auto b = bauen([](const fs::path&, const fs::path&, WachEreignis) -> std::unique_ptr<wo::Wachordner> {
    throw std::runtime_error("kaputt");
  });
  ASSERT_TRUE(b->wachordnerSetzen(QString::fromStdString(ordner.string())));
  QSignalSpy geaendert(b.get(), &EingaengeBruecke::wachordnerGeaendert);
  EXPECT_FALSE(b->wachordnerEinschalten(true));
  logging::get("quorvel.eingaenge").remove_handler(fang);
  EXPECT_FALSE(b->wachordnerAn());
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_FALSE(cfg.objekt.contains(K_WACH_AN));
  const auto zeilen = fang->zeilen();
  EXPECT_NE(std::find(zeilen.begin(), zeilen.end(), "Eingänge: Wachordner nicht startbar"), zeilen.end());
}

TEST_F(Wache, OnByHandOnlyNewFilesBecomeTextAndAreReported) {
  testing::write_file(ordner / "alt.mp3", "ID3 alt");
  auto b = bauen();
  ASSERT_TRUE(b->wachordnerSetzen(QString::fromStdString(ordner.string())));
  QSignalSpy datei(b.get(), &EingaengeBruecke::wachordnerDatei);
  ASSERT_TRUE(b->wachordnerEinschalten(true));
  testing::write_file(ordner / "neu.mp3", "ID3 neu");
  // The file system stamps from its coarse clock: a file written a moment
  // after switching on can carry a stamp just before the switch-on time and,
  // when a slow first listing already sees it, pass for stock. Its stamp is
  // put clearly after, so the test does not hang on that one-tick race.
  fs::last_write_time(ordner / "neu.mp3", fs::file_time_type::clock::now() + std::chrono::seconds(60));
  ASSERT_TRUE(warten_bis([&] { return ereignisse_von(datei, "neu.mp3").contains("fertig"); }));
  EXPECT_EQ(ereignisse_von(datei, "neu.mp3"), QStringList({"laeuft", "fertig"}));
  for (const auto& e : datei) {
    if (e[1] == "fertig") {
      EXPECT_EQ(e[2].toString().toStdString(), (ordner / "neu.mp3").string() + ".txt");
    }
  }
  EXPECT_EQ(b->wachordnerErledigt(), 1);
  EXPECT_EQ(b->wachordnerOffen(), 0);
  const auto verlauf = b->wachordnerVerlauf();
  ASSERT_EQ(verlauf.size(), 1);
  EXPECT_EQ(verlauf[0].toMap()["name"], "neu.mp3");
  EXPECT_EQ(verlauf[0].toMap()["status"], "fertig");
  EXPECT_TRUE(ereignisse_von(datei, "alt.mp3").isEmpty());
}

TEST_F(Wache, AStartWithTheSwitchOnCatchesUpOnWhatCameMeanwhile) {
  {
    auto erste = bauen();
    ASSERT_TRUE(erste->wachordnerSetzen(QString::fromStdString(ordner.string())));
    ASSERT_TRUE(erste->wachordnerEinschalten(true));
    erste->schliessen();
    erste->schliessen();  // a second end does no harm
    EXPECT_FALSE(erste->wachordnerAn());
  }
  testing::write_file(ordner / "zwischendurch.mp3", "ID3");
  auto zweite = bauen();
  QSignalSpy datei(zweite.get(), &EingaengeBruecke::wachordnerDatei);
  zweite->_start_verzoegert();
  EXPECT_TRUE(zweite->wachordnerAn());
  EXPECT_TRUE(warten_bis([&] { return ereignisse_von(datei, "zwischendurch.mp3").contains("fertig"); }));
}

TEST_F(Wache, AMissingFolderShowsAndRecoversOnRequest) {
  auto b = bauen();
  ASSERT_TRUE(b->wachordnerSetzen(QString::fromStdString(ordner.string())));
  ASSERT_TRUE(b->wachordnerEinschalten(true));
  fs::remove_all(ordner);
  ASSERT_TRUE(warten_bis([&] { return b->wachordnerStatus() == "ordnerFehlt"; }));
  QSignalSpy geaendert(b.get(), &EingaengeBruecke::wachordnerGeaendert);
  b->_wd_pruefen();
  EXPECT_EQ(geaendert.count(), 1);
  fs::create_directories(ordner);
  b->wachordnerJetztPruefen();
  EXPECT_TRUE(warten_bis([&] { return b->wachordnerStatus() == "laeuft"; }));
}

TEST_F(Wache, WithoutAWatcherTheHistoryIsEmptyAndALookDoesNothing) {
  auto b = bauen();
  EXPECT_TRUE(b->wachordnerVerlauf().isEmpty());
  b->wachordnerJetztPruefen();
  EXPECT_EQ(gebaut, 0);
}

}  // namespace
}  // namespace quorvel::eingaenge::bruecke
