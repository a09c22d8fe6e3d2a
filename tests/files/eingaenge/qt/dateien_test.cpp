#include "files/eingaenge/qt/eingaenge_bruecke.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>

#include <thread>

#include "data_folders.h"
#include "gui_app.h"
#include "test_files.h"

namespace quorvel::eingaenge::bruecke {
namespace {

class Zustellung : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::gui_app();
    _zuruecksetzen();
    std::filesystem::create_directories(work());
  }
  void TearDown() override {
    _zuruecksetzen();
    DataFolderTest::TearDown();
  }
  std::string datei(const std::string& name, const std::string& inhalt = "ID3 etwas Ton") {
    testing::write_file(work() / name, inhalt);
    return (work() / name).string();
  }
  static QVariantList liste(const std::vector<std::string>& pfade) {
    QVariantList l;
    for (const auto& p : pfade) l.append(QString::fromStdString(p));
    return l;
  }
};

TEST_F(Zustellung, DeliveriesBeforeTheBridgeAreReplayedInOrderAtConstruction) {
  const auto a = datei("a.mp3"), b = datei("b.wav"), c = datei("c.mp3");
  von_aussen({a, b});
  von_aussen({}, "zwischenablage");  // nothing kept
  von_aussen({c, a}, "zwischenablage");
  EingaengeBruecke bruecke;
  EXPECT_EQ(bruecke.offeneZahl(), 3);
  EXPECT_EQ(bruecke.offeneAbholen(), liste({a, b, c}));
}

TEST_F(Zustellung, TheReplayTakesTheWaitingListOnce) {
  von_aussen({datei("a.mp3")});
  { EingaengeBruecke erste; }
  EingaengeBruecke zweite;
  EXPECT_EQ(zweite.offeneZahl(), 0);
}

TEST_F(Zustellung, ADeliveryFromAWorkerReachesTheInterfaceThreadOnceAndLater) {
  const auto a = datei("a.mp3");
  EingaengeBruecke bruecke;
  std::vector<std::pair<QVariantList, QString>> erhalten;
  Qt::HANDLE faden = nullptr;
  QObject::connect(&bruecke, &EingaengeBruecke::dateienFuerUmwandler, [&](const QVariantList& p, const QString& q) {
    erhalten.emplace_back(p, q);
    faden = QThread::currentThreadId();
  });
  std::thread([&] { von_aussen({a}); }).join();
  EXPECT_TRUE(erhalten.empty());  // queued, never inside the caller
  QCoreApplication::processEvents();
  ASSERT_EQ(erhalten.size(), 1u);
  EXPECT_EQ(erhalten[0].first, liste({a}));
  EXPECT_EQ(erhalten[0].second, "explorer");
  EXPECT_EQ(faden, QThread::currentThreadId());
  EXPECT_EQ(bruecke.offeneZahl(), 0);
}

TEST_F(Zustellung, AfterTheBridgeIsGoneDeliveriesWaitForTheNextOne) {
  const auto a = datei("a.mp3");
  { EingaengeBruecke weg; }
  von_aussen({a});
  EingaengeBruecke neu;
  EXPECT_EQ(neu.offeneAbholen(), liste({a}));
}

TEST_F(Zustellung, RejectedEntriesCarryTheirReasonAndChangeNothing) {
  std::filesystem::create_directories(work() / "ordner");
  const auto leer = datei("leer.mp3", "");
  const auto fremd = datei("notiz.xyzzy");
  const auto fehlt = (work() / "fehlt.mp3").string();
  EingaengeBruecke bruecke;
  QSignalSpy offen(&bruecke, &EingaengeBruecke::offeneGeaendert);
  QSignalSpy fuer(&bruecke, &EingaengeBruecke::dateienFuerUmwandler);
  const auto r = bruecke.dateienAnnehmen(
      {QString::fromStdString((work() / "ordner").string()), QString::fromStdString(fehlt),
       QString::fromStdString(fremd), QUrl::fromLocalFile(QString::fromStdString(leer)), QString()});
  EXPECT_TRUE(r["angenommen"].toList().isEmpty());
  QStringList gruende;
  for (const auto& a : r["abgelehnt"].toList()) gruende << a.toMap()["grund"].toString();
  EXPECT_EQ(gruende, QStringList({"ordner", "fehlt", "unbekannt", "leer", "fehlt"}));
  EXPECT_EQ(offen.count(), 0);
  EXPECT_EQ(fuer.count(), 0);
  EXPECT_EQ(bruecke.offeneZahl(), 0);
}

TEST_F(Zustellung, WithoutAReceiverTheSameFileIsParkedOnce) {
  const auto a = datei("a.mp3");
  EingaengeBruecke bruecke;
  QSignalSpy offen(&bruecke, &EingaengeBruecke::offeneGeaendert);
  const auto r = bruecke.dateienAnnehmen({QString::fromStdString(a), QUrl::fromLocalFile(QString::fromStdString(a))});
  EXPECT_EQ(r["angenommen"].toList(), liste({a}));
  bruecke.dateienAnnehmen({QString::fromStdString(a)}, "explorer");
  EXPECT_EQ(bruecke.offeneZahl(), 1);
  EXPECT_EQ(offen.count(), 2);
}

TEST_F(Zustellung, AReceiverGetsPathsAndSourceWordAndNothingIsParked) {
  const auto a = datei("a.mp3"), b = datei("b.wav");
  EingaengeBruecke bruecke;
  QSignalSpy fuer(&bruecke, &EingaengeBruecke::dateienFuerUmwandler);
  bruecke.dateienAnnehmen(liste({a, b}), "zwischenablage");
  bruecke.dateienAnnehmen(liste({b}));
  ASSERT_EQ(fuer.count(), 2);
  EXPECT_EQ(fuer[0][0].toList(), liste({a, b}));
  EXPECT_EQ(fuer[0][1].toString(), "zwischenablage");
  EXPECT_TRUE(fuer[1][1].toString().isEmpty());
  EXPECT_FALSE(fuer[1][1].toString().isNull());
  EXPECT_EQ(bruecke.offeneZahl(), 0);
}

TEST_F(Zustellung, AQmlConnectionCountsAsAReceiver) {
  const auto a = datei("a.mp3");
  EingaengeBruecke bruecke;
  QQmlEngine engine;
  engine.rootContext()->setContextProperty("Eingaenge", &bruecke);
  QQmlComponent c(&engine);
  c.setData("import QtQml\nQtObject { property int zahl: 0\n"
            "  property Connections c: Connections { target: Eingaenge\n"
            "    function onDateienFuerUmwandler(pfade, quelle) { zahl = pfade.length } } }",
            QUrl());
  std::unique_ptr<QObject> seite(c.create());
  ASSERT_TRUE(seite) << c.errorString().toStdString();
  bruecke.dateienAnnehmen(liste({a}), "explorer");
  EXPECT_EQ(seite->property("zahl").toInt(), 1);
  EXPECT_EQ(bruecke.offeneZahl(), 0);
}

TEST_F(Zustellung, FetchingEmptiesTheListAndAnnouncesOnlyAChange) {
  const auto a = datei("a.mp3"), b = datei("b.wav"), c = datei("c.mp3");
  EingaengeBruecke bruecke;
  QSignalSpy offen(&bruecke, &EingaengeBruecke::offeneGeaendert);
  EXPECT_TRUE(bruecke.offeneAbholen().isEmpty());
  EXPECT_EQ(offen.count(), 0);
  bruecke.dateienAnnehmen(liste({a, b}));
  bruecke.dateienAnnehmen(liste({c}));
  offen.clear();
  EXPECT_EQ(bruecke.offeneAbholen(), liste({a, b, c}));
  EXPECT_EQ(bruecke.offeneZahl(), 0);
  EXPECT_EQ(offen.count(), 1);
}

}  // namespace
}  // namespace quorvel::eingaenge::bruecke
