#include <QQuickWindow>
#include <QTest>

#include <optional>
#include <regex>

#include "chrome_desktop.h"
#include "core/paths.h"
#include "scoped_env.h"
#include "test_files.h"
#include "ui/shell/live_neuladen.h"
#include "window_fixture.h"

namespace quorvel::ui_qml::testfakes {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr int FRIST_MS = 30000;

std::string main_qml(int stand) {
  return "import QtQuick\nimport QtQuick.Window\nWindow { property int stand: " + std::to_string(stand) +
         "; width: 300; height: 200 }\n";
}

class LiveTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    paths::set_frozen_for_tests(false);
    ::unsetenv("QUORVEL_LIVE_LOG");
  }
  void TearDown() override {
    WindowTest::TearDown();
    paths::set_frozen_for_tests(std::nullopt);
    if (!protokoll_datei.empty()) fs::remove(protokoll_datei);
  }

  void protokoll_nach(const fs::path& datei) {
    protokoll_datei = datei;
    ::setenv("QUORVEL_LIVE_LOG", datei.c_str(), 1);
  }

  fs::path eigene_datei(const std::string& name) const {
    return fs::temp_directory_path() / (std::to_string(::getpid()) + "_" + name);
  }

  testing::EnvRestore env{{"QUORVEL_LIVE", "QUORVEL_LIVE_LOG"}};
  fs::path protokoll_datei;
};

TEST_F(LiveTest, StartsOnlyWithExactlyOneInARunFromTheSources) {
  struct Fall {
    std::optional<std::string> live;
    bool gepackt;
    bool laeuft;
  };
  for (const Fall& f : {Fall{"1", false, true}, Fall{"1", true, false}, Fall{"0", false, false},
                        Fall{"true", false, false}, Fall{" 1", false, false}, Fall{"", false, false},
                        Fall{std::nullopt, false, false}}) {
    if (f.live) {
      ::setenv("QUORVEL_LIVE", f.live->c_str(), 1);
    } else {
      ::unsetenv("QUORVEL_LIVE");
    }
    paths::set_frozen_for_tests(f.gepackt);
    const QmlWindow& w = baue();
    EXPECT_EQ(w.live() != nullptr, f.laeuft) << f.live.value_or("(nicht gesetzt)") << " gepackt=" << f.gepackt;
    fenster.reset();
  }
}

// The developer's log file may be missing its folder: the line still reaches
// standard output and the window is unharmed.
TEST_F(LiveTest, AStartThatFailsIsToldAndTheWindowWorksOn) {
  ::setenv("QUORVEL_LIVE", "1", 1);
  const std::string zeile = "[live] Livemodus nicht startbar: QML-Ordner fehlt\n";
  for (const bool datei_da : {true, false}) {
    const fs::path datei = datei_da ? eigene_datei("live_start.log") : eigene_datei("fehlt") / "live.log";
    if (datei_da) write_file(datei, "frueher\n");
    protokoll_nach(datei);
    _set_qml_dir_for_tests(eigene_datei("kein_qml"));
    ::testing::internal::CaptureStdout();
    QmlWindow& w = baue();
    const std::string ausgabe = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(ausgabe.find(zeile), std::string::npos) << ausgabe;
    EXPECT_EQ(w.live(), nullptr);
    if (datei_da) {
      EXPECT_EQ(read_file(datei), "frueher\n" + zeile);
    } else {
      EXPECT_FALSE(fs::exists(datei.parent_path()));
    }
    _set_qml_dir_for_tests(fs::path(QUORVEL_QML_BUILD));
    EXPECT_NE(w.win(), nullptr);
    fenster.reset();
  }
}

TEST_F(LiveTest, AChangeBringsAFreshMainWindowInPlaceOfTheOld) {
  ChromeDesktop desktop;
  ::setenv("QUORVEL_LIVE", "1", 1);
  eigene_qml({{"Main.qml", main_qml(1)}, {"Welcome.qml", "import QtQuick.Window\nWindow {}\n"}});
  QmlWindow& w = baue();
  ASSERT_NE(w.live(), nullptr);
  ASSERT_TRUE(w.show_welcome());
  QPointer<QQuickWindow> alt = w.win();
  ASSERT_NE(alt, nullptr);
  alt->setGeometry(40, 50, 320, 240);
  alt->show();

  // Saved the way many editors save: a new file renamed over the old one.
  write_file(eigener_ordner / "Main.qml.neu", main_qml(2));
  fs::rename(eigener_ordner / "Main.qml.neu", eigener_ordner / "Main.qml");
  ASSERT_TRUE(QTest::qWaitFor([&] { return alt.isNull(); }, FRIST_MS));
  QPointer<QQuickWindow> neu = w.hauptfenster_wenn_geladen();
  ASSERT_NE(neu, nullptr);
  EXPECT_EQ(neu->property("stand").toInt(), 2);
  EXPECT_TRUE(neu->isVisible());
  EXPECT_EQ(neu->geometry(), QRect(40, 50, 320, 240));
  EXPECT_EQ(w.win(), neu);
  // The welcome window lives in the host's own engine and stays.
  EXPECT_NE(w.welcome(), nullptr);
  // The native handling answers for the new window.
  ASSERT_TRUE(w.hat_win_chrome());
  const auto h = desktop.adopt(*neu, {0, 0, 1200, 900}, QT_RAHMENLOS | win_chrome::PFLICHT_STILE);
  EXPECT_EQ(desktop.chrome.send_message(h, platform::WM_NCHITTEST, 0, (43 << 16) | 100).result, platform::HTCAPTION);

  // The renamed file is watched again: writing it in place reloads too.
  write_file(eigener_ordner / "Main.qml", main_qml(3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return neu.isNull(); }, FRIST_MS));
  ASSERT_NE(w.hauptfenster_wenn_geladen(), nullptr);
  EXPECT_EQ(w.hauptfenster_wenn_geladen()->property("stand").toInt(), 3);

  w._teardown();
  EXPECT_EQ(w.live(), nullptr);
  EXPECT_EQ(w.hauptfenster_wenn_geladen(), nullptr);
}

TEST_F(LiveTest, ABrokenFileKeepsTheOldWindowAndWritesOneLine) {
  ::setenv("QUORVEL_LIVE", "1", 1);
  protokoll_nach(eigene_datei("live_kaputt.log"));
  eigene_qml({{"Main.qml", main_qml(1)}});
  QmlWindow& w = baue();
  QPointer<QQuickWindow> alt = w.win();
  ASSERT_NE(alt, nullptr);

  ::testing::internal::CaptureStdout();
  write_file(eigener_ordner / "Main.qml", "import QtQuick.Window\nWindow { stand: }\n");
  const bool geschrieben = QTest::qWaitFor([&] { return !read_file(protokoll_datei).empty(); }, FRIST_MS);
  const std::string ausgabe = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(geschrieben);
  const std::string zeilen = read_file(protokoll_datei);
  EXPECT_TRUE(std::regex_match(zeilen, std::regex(R"(\d\d:\d\d:\d\d \[live\] Neuladen fehlgeschlagen: [^\n]+\n)")))
      << zeilen;
  size_t live_zeilen = 0;
  for (size_t at = ausgabe.find("[live] "); at != std::string::npos; at = ausgabe.find("[live] ", at + 1)) {
    ++live_zeilen;
  }
  EXPECT_EQ(live_zeilen, 1u) << ausgabe;
  EXPECT_FALSE(alt.isNull());
  EXPECT_EQ(w.win(), alt);

  // Mended, it reloads again.
  write_file(eigener_ordner / "Main.qml", main_qml(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return alt.isNull(); }, FRIST_MS));
  EXPECT_EQ(w.win()->property("stand").toInt(), 2);
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
