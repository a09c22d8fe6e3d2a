#include "core/qt/qtwache.h"

#include "core/logdatei.h"
#include "data_folders.h"
#include "../log_test_files.h"
#include "watch/fehlermelder.h"

#include <QQmlError>
#include <QUrl>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace quorvel::qtwache {
namespace {

using testing::read_file;
namespace fs = std::filesystem;

class QtWache : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(appdata());
    log = appdata() / "quorvel.log";
    fehlermelder::einrichten(appdata());
    setze_melder({.stelle = fehlermelder::stelle,
                  .melden = [](std::string_view kennung) { fehlermelder::melden(kennung); }});
    einschalten(log);
  }
  void TearDown() override {
    einschalten(std::nullopt);
    zuruecksetzen();
    gemeldete_vergessen();
    logdatei::vergessen();
    setze_melder({});
    fehlermelder::beenden();
    fehlermelder::set_eigener_ordner(QUORVEL_TEST_SOURCE_ROOT);
    DataFolderTest::TearDown();
  }
  static std::vector<std::string> berichte() {
    std::vector<std::string> out;
    for (const auto& a : fehlermelder::ausstehend()) out.push_back(a.kennung + "*" + std::to_string(a.anzahl));
    return out;
  }
  fs::path log;
};

TEST(QtWacheCode, LinesAreClassifiedByTheEarliestMatch) {
  struct Fall {
    std::string text;
    int stufe;
    std::string_view code;
  };
  const Fall faelle[] = {
      {"QObject::killTimer: Timers cannot be stopped from another thread", QT_WARNUNG, W_106},
      {"object in a different thread; QObject::startTimer", QT_WARNUNG, W_101},
      {"QBasicTimer::start: different thread", QT_WARNUNG, W_102},
      {"file:///a/Main.qml:\n12: TypeError: x", QT_WARNUNG, W_190},
      {"file:///a/Main.qml:12: TypeError: x", QT_WARNUNG, W_105},
      {"Main.qml:3: Unable to assign [undefined] to int", QT_WARNUNG, W_105},
      {"Painter not active", QT_WARNUNG, W_104},
      {"engine == 0", QT_WARNUNG, W_104},
      {"QObject::setParent: Cannot set parent, new parent is in a different thread", QT_KRITISCH, W_101},
      {"QMetaObject::invokeMethod: Cannot queue arguments of type 'Foo'", QT_WARNUNG, W_103},
      {"something critical", QT_KRITISCH, W_191},
      {"something fatal", QT_FATAL, W_192},
      {"chatter", QT_DEBUG, W_190},
      {"chatter", QT_INFO, W_190},
      {"chatter", 7, W_190},
      {"", QT_WARNUNG, W_190},
  };
  for (const Fall& f : faelle) EXPECT_EQ(code_fuer(f.text, f.stufe), f.code) << f.text;
}

TEST_F(QtWache, ARuleBreachIsWrittenWithItsStackOnceAndReportedOnce) {
  const std::string text = "QObject::startTimer: Timers cannot be started from another thread";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(melde(text), "W-102");
  std::string inhalt = read_file(log);
  std::string kopf = "[W-102] qt: " + text + "\n[W-102] qt: Aufruf-Stapel: File \"";
  EXPECT_EQ(inhalt.substr(0, kopf.size()), kopf);
  EXPECT_EQ(std::count(inhalt.begin(), inhalt.end(), '\n'), 2);
  EXPECT_NE(inhalt.find("qtwache_test.cpp\", line "), std::string::npos);
  EXPECT_EQ(inhalt.find("/qtwache.cpp"), std::string::npos);
  EXPECT_LE(std::count(inhalt.begin(), inhalt.end(), '<'), 2 * static_cast<long>(RAHMEN - 1));
  auto liste = verstoesse();
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_FALSE(liste[0].stapel.empty());
  EXPECT_TRUE(liste[1].stapel.empty());
  auto b = berichte();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].rfind("qt:W102:qtwache_test.", 0), 0u) << b[0];
  EXPECT_EQ(b[0].substr(b[0].size() - 2), "*1");
}

TEST_F(QtWache, EachPlaceIsReportedOnceAndAPlacelessBreachOnce) {
  for (int i = 0; i < 2; ++i) melde("different thread");  // one place
  [] { melde("different thread 2"); }();
  fehlermelder::set_eigener_ordner("/nirgends");
  melde("different thread 3");
  melde("different thread 4");
  auto b = berichte();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_NE(b[0], b[1]);
  EXPECT_EQ(b[2], "qt:W101*1");
}

TEST_F(QtWache, FatalAndOrdinaryLines) {
  EXPECT_EQ(melde("it ends", QT_FATAL), "W-192");
  EXPECT_EQ(melde("plain chatter", QT_INFO), "W-190");
  std::string inhalt = read_file(log);
  EXPECT_EQ(inhalt.rfind("[W-192] qt: it ends\n[W-192] qt: Aufruf-Stapel: File \"", 0), 0u);
  EXPECT_NE(inhalt.find("\n[W-190] qt: plain chatter\n"), std::string::npos);
  EXPECT_TRUE(verstoesse().empty());
  EXPECT_TRUE(berichte().empty());
}

TEST_F(QtWache, TheListStopsAtItsCapOutsideStrictMode) {
  for (int i = 0; i < 201; ++i) melde("Painter not active " + std::to_string(i));
  EXPECT_EQ(verstoesse().size(), DECKEL);
  EXPECT_NE(read_file(log).find("Painter not active 200\n"), std::string::npos);
  std::vector<Verstoss> mehr{{"W-101", "a", "", 1}, {"W-102", "b", "", 2}, {"", "ohne code", "", 3}, {"W-103", "c", "", 4}};
  EXPECT_EQ(nachtragen(mehr), 3u);
  EXPECT_EQ(verstoesse().size(), DECKEL + 3);
  EXPECT_EQ(nachtragen({}), 0u);
}

TEST_F(QtWache, StrictModeWritesEveryLineWithAStackAndReportsNothing) {
  ASSERT_TRUE(einschalten(log, true));
  EXPECT_TRUE(ist_streng());
  for (int i = 0; i < 10; ++i) melde("engine == 0");
  for (int i = 0; i < 201; ++i) melde("QPainter::begin: x");
  for (int i = 0; i < 5; ++i) melde("QFontEngineFT: Failed to create FreeType font engine for x");
  std::string inhalt = read_file(log);
  std::size_t stapel = 0;
  for (std::size_t p = inhalt.find("Aufruf-Stapel"); p != std::string::npos; p = inhalt.find("Aufruf-Stapel", p + 1)) {
    ++stapel;
  }
  EXPECT_EQ(stapel, 211u);
  std::size_t p = inhalt.find("QFontEngineFT");
  EXPECT_EQ(inhalt.find("QFontEngineFT", p + 1), std::string::npos);
  EXPECT_EQ(verstoesse().size(), 211u);
  EXPECT_TRUE(berichte().empty());
}

TEST_F(QtWache, WithoutALogPathNothingIsWrittenButAllElseHappens) {
  ASSERT_TRUE(einschalten(std::nullopt));
  EXPECT_EQ(melde("Cannot queue arguments of type 'X'"), "W-103");
  EXPECT_FALSE(fs::exists(log));
  ASSERT_EQ(verstoesse().size(), 1u);
  EXPECT_NE(verstoesse()[0].stapel.find("qtwache_test.cpp"), std::string::npos);
  EXPECT_EQ(berichte().size(), 1u);
}

TEST_F(QtWache, QmlWarningsAreRuleBreachesThatAreNeverReported) {
  QQmlError fehler;
  fehler.setUrl(QUrl("qrc:/Main.qml"));
  fehler.setLine(3);
  fehler.setDescription("Binding loop detected for property \"width\"");
  EXPECT_EQ(qml_warnung(fehler), "W-105");
  fehler.setDescription("object lives in a different thread");
  EXPECT_EQ(qml_warnung(fehler), "W-101");
  EXPECT_EQ(read_file(log).rfind("[W-105] qml: qrc:/Main.qml:3: Binding loop", 0), 0u);
  EXPECT_NE(read_file(log).find("[W-105] qml: Aufruf-Stapel: File \""), std::string::npos);
  EXPECT_EQ(verstoesse().size(), 2u);
  EXPECT_TRUE(berichte().empty());
}

std::vector<std::string>& vorige_zeilen() {
  static std::vector<std::string> z;
  return z;
}

void voriger(QtMsgType, const QMessageLogContext&, const QString& text) { vorige_zeilen().push_back(text.toStdString()); }

TEST_F(QtWache, QtLinesReachTheWatchAndThePreviousHandler) {
  qInstallMessageHandler(&voriger);
  ASSERT_TRUE(einschalten(log, false, true));
  EXPECT_TRUE(ist_an());
  EXPECT_TRUE(einschalten(log));                // installs nothing again
  ASSERT_TRUE(einschalten(log, false, true));   // Qt hands back our own handler
  qWarning("QObject::killTimer: Timers cannot be stopped from another thread");
  EXPECT_EQ(vorige_zeilen(), (std::vector<std::string>{"QObject::killTimer: Timers cannot be stopped from another thread"}));
  EXPECT_EQ(read_file(log).rfind("[W-106] qt: QObject::killTimer", 0), 0u);
  EXPECT_EQ(berichte().size(), 1u);
  qInstallMessageHandler(nullptr);
}

TEST_F(QtWache, LinesAreRedactedOnTheirWayIntoTheLog) {
  melde("QVariant text='hallo welt' different thread");
  EXPECT_EQ(read_file(log).rfind("[W-101] qt: QVariant text=[geschwaerzt: 10 Zeichen, 2 Woerter] different thread\n", 0), 0u);
}

}  // namespace
}  // namespace quorvel::qtwache
