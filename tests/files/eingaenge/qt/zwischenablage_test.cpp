#include "files/eingaenge/qt/eingaenge_bruecke.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/file_ops.h"
#include "auf_x.h"
#include "data_folders.h"
#include "gui_app.h"
#include "test_files.h"

namespace quorvel::eingaenge::bruecke {
namespace {

namespace fs = std::filesystem;

class Einfuegen : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::gui_app();
    _zuruecksetzen();
    fs::create_directories(work());
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    _zuruecksetzen();
    DataFolderTest::TearDown();
  }
  QUrl datei(const std::string& name) {
    testing::write_file(work() / name, "ID3 Ton");
    return QUrl::fromLocalFile(QString::fromStdString((work() / name).string()));
  }
  // A bridge reading `mime`; the spy on dateienFuerUmwandler stands for the
  // converter page.
  std::unique_ptr<EingaengeBruecke> bauen(std::function<const QMimeData*()> quelle) {
    return std::make_unique<EingaengeBruecke>(nullptr, nullptr, Teile{.zwischenablage = std::move(quelle)});
  }
};

TEST_F(Einfuegen, NoClipboardOrARaisingOneReadsAsEmpty) {
  const std::function<const QMimeData*()> quellen[] = {
      [] { return static_cast<const QMimeData*>(nullptr); },
      []() -> const QMimeData* { throw std::runtime_error("weg"); },
  };
  for (const auto& q : quellen) {
    auto b = bauen(q);
    QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);
    EXPECT_FALSE(b->zwischenablageHatDateien());
    const auto r = b->zwischenablageEinfuegen();
    EXPECT_FALSE(r["ok"].toBool());
    EXPECT_TRUE(r["pfade"].toList().isEmpty());
    EXPECT_TRUE(r["abgelehnt"].toList().isEmpty());
    EXPECT_EQ(r["hinweisKey"].toString(), "eingang_zwischenablage_leer");
    EXPECT_EQ(fuer.count(), 0);
  }
}

TEST_F(Einfuegen, ACopiedFolderIsOfferedButRefused) {
  fs::create_directories(work() / "ordner");
  QMimeData m;
  m.setUrls({QUrl::fromLocalFile(QString::fromStdString((work() / "ordner").string()))});
  auto b = bauen([&] { return &m; });
  QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);
  EXPECT_TRUE(b->zwischenablageHatDateien());
  const auto r = b->zwischenablageEinfuegen();
  EXPECT_FALSE(r["ok"].toBool());
  ASSERT_EQ(r["abgelehnt"].toList().size(), 1);
  EXPECT_EQ(r["abgelehnt"].toList()[0].toMap()["grund"], "ordner");
  EXPECT_EQ(r["hinweisKey"].toString(), "eingang_zwischenablage_nichts_passt");
  EXPECT_EQ(fuer.count(), 0);
}

TEST_F(Einfuegen, AcceptedFilesGoToTheConverterEveryTime) {
  QMimeData m;
  const QUrl mp3 = datei("a.mp3");
  m.setUrls({mp3, datei("b.xyzzy")});
  auto b = bauen([&] { return &m; });
  QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);
  const auto r = b->zwischenablageEinfuegen();
  EXPECT_TRUE(r["ok"].toBool());
  EXPECT_EQ(r["pfade"].toList(), QVariantList{mp3.toLocalFile()});
  ASSERT_EQ(r["abgelehnt"].toList().size(), 1);
  EXPECT_EQ(r["abgelehnt"].toList()[0].toMap()["grund"], "unbekannt");
  EXPECT_TRUE(r["hinweisKey"].toString().isEmpty());
  b->zwischenablageEinfuegen();
  ASSERT_EQ(fuer.count(), 2);
  EXPECT_EQ(fuer[0][0].toList(), QVariantList{mp3.toLocalFile()});
  EXPECT_EQ(fuer[0][1].toString(), "zwischenablage");
  EXPECT_EQ(m.urls().size(), 2);  // the clipboard is only read
}

TEST_F(Einfuegen, WavAudioOnTheApplicationClipboardBecomesAFile) {
  QByteArray bytes(64, '\0');
  bytes.replace(0, 4, "RIFF");
  bytes.replace(8, 4, "WAVE");
  auto* m = new QMimeData;
  m->setData("audio/wav", bytes);
  QGuiApplication::clipboard()->setMimeData(m);  // the clipboard owns it
  auto b = bauen({});
  QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);
  EXPECT_TRUE(b->zwischenablageHatDateien());
  const auto r = b->zwischenablageEinfuegen();
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(r["ok"].toBool()) << r["hinweisKey"].toString().toStdString();
  const std::string pfad = r["pfade"].toList()[0].toString().toStdString();
  // The file is written on a worker; the converter hears of it after.
  ASSERT_TRUE(fuer.count() == 1 || fuer.wait(30000));
  EXPECT_EQ(testing::read_file(pfad), bytes.toStdString());
  ASSERT_EQ(fuer.count(), 1);
  EXPECT_EQ(fuer[0][0].toList()[0].toString().toStdString(), pfad);
  fs::remove(pfad);
}

// Writing half a gigabyte of pasted audio takes its time: the slot answers
// at once with the file's name, the converter gets each file once it is
// written, and two pastes arrive in the order they were made.
TEST_F(Einfuegen, ASlowAudioWriteLeavesTheInterfaceFreeAndPastesArriveInOrder) {
  QByteArray bytes(64, '\0');
  bytes.replace(0, 4, "RIFF");
  bytes.replace(8, 4, "WAVE");
  QMimeData m;
  m.setData("audio/wav", bytes);
  auto b = bauen([&m]() -> const QMimeData* { return &m; });
  QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);

  std::mutex tor_m;
  std::condition_variable tor_cv;
  bool offen = false;
  std::atomic<int> schreibend{0};
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& ziel) -> std::error_code {
    if (op == file_ops::Op::Write && ziel.filename().string().rfind("zwischenablage-", 0) == 0) {
      ++schreibend;
      std::unique_lock l(tor_m);
      tor_cv.wait(l, [&] { return offen; });
    }
    return {};
  });
  const auto oeffnen = [&] {
    std::lock_guard l(tor_m);
    offen = true;
    tor_cv.notify_all();
  };
  // Should the write still block this thread, the gate opens after a while
  // so the test fails instead of hanging.
  std::atomic<bool> zurueck{false};
  std::thread notbremse([&] {
    for (int i = 0; i < 1000 && !zurueck; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Once the slot has come back the test alone decides when to open.
    if (!zurueck) oeffnen();
  });
  const auto erste = b->zwischenablageEinfuegen();
  const bool vor_der_freigabe = [&] {
    std::lock_guard l(tor_m);
    return !offen;
  }();
  zurueck = true;
  EXPECT_TRUE(vor_der_freigabe);
  ASSERT_TRUE(erste["ok"].toBool());
  EXPECT_EQ(fuer.count(), 0);
  oeffnen();
  notbremse.join();
  const auto zweite = b->zwischenablageEinfuegen();
  ASSERT_TRUE(zweite["ok"].toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return fuer.count() == 2; }, 30000));
  file_ops::set_fault_injector({});
  const QString p1 = erste["pfade"].toList().at(0).toString(), p2 = zweite["pfade"].toList().at(0).toString();
  EXPECT_NE(p1, p2);
  EXPECT_EQ(fuer[0][0].toList(), QVariantList{p1});
  EXPECT_EQ(fuer[1][0].toList(), QVariantList{p2});
  for (const QString& p : {p1, p2}) {
    EXPECT_EQ(testing::read_file(p.toStdString()), bytes.toStdString());
    fs::remove(p.toStdString());
  }
}

TEST_F(Einfuegen, AnAudioWriteThatFailsHandsNothingOverAndLeavesNoFile) {
  QByteArray bytes(64, '\0');
  bytes.replace(0, 4, "RIFF");
  bytes.replace(8, 4, "WAVE");
  QMimeData m;
  m.setData("audio/wav", bytes);
  auto b = bauen([&m]() -> const QMimeData* { return &m; });
  QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);
  std::atomic<bool> versucht{false};
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& ziel) -> std::error_code {
    if (op == file_ops::Op::Write && ziel.filename().string().rfind("zwischenablage-", 0) == 0) {
      versucht = true;
      return std::make_error_code(std::errc::no_space_on_device);
    }
    return {};
  });
  const auto r = b->zwischenablageEinfuegen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return versucht.load(); }, 30000));
  file_ops::set_fault_injector({});
  // The next paste comes after the failed one: the first report the
  // converter gets is the second paste's.
  const auto zweite = b->zwischenablageEinfuegen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fuer.count() == 1; }, 30000));
  QCoreApplication::processEvents();
  ASSERT_EQ(fuer.count(), 1);
  EXPECT_EQ(fuer[0][0].toList(), zweite["pfade"].toList());
  EXPECT_FALSE(fs::exists(r["pfade"].toList().at(0).toString().toStdString()));
  fs::remove(zweite["pfade"].toList().at(0).toString().toStdString());
}

// Another program offers the files, then audio, on the real X11 clipboard:
// the paste reads both over the X server.
TEST_F(Einfuegen, OnTheRealX11ClipboardAnotherProgramsFilesAndAudioArePasted) {
  if (!testing::auf_x_server(false)) return;
  auto b = bauen({});
  QSignalSpy fuer(b.get(), &EingaengeBruecke::dateienFuerUmwandler);
  const auto anbieten = [](QProcess& p, const QStringList& args) {
    p.start(QStringLiteral(QUORVEL_ZA_ANBIETER), args);
    return p.waitForStarted(30000) && p.waitForReadyRead(30000) && p.readLine().startsWith("bereit");
  };
  const auto beenden = [](QProcess& p) {
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) p.kill();
  };

  const QUrl ton = datei("rede.mp3");
  {
    QProcess p;
    ASSERT_TRUE(anbieten(p, {"urls", ton.toLocalFile(), (work() / "notiz.txt").c_str()}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->zwischenablageHatDateien(); }, 30000));
    const auto r = b->zwischenablageEinfuegen();
    beenden(p);
    ASSERT_TRUE(r["ok"].toBool()) << r["hinweisKey"].toString().toStdString();
    EXPECT_EQ(r["pfade"].toList(), QVariantList{ton.toLocalFile()});
    EXPECT_EQ(r["abgelehnt"].toList().size(), 1);
    ASSERT_EQ(fuer.count(), 1);
  }

  QByteArray bytes(4096, '\x01');
  bytes.replace(0, 4, "RIFF");
  bytes.replace(8, 4, "WAVE");
  testing::write_file(work() / "ton.wav", bytes.toStdString());
  QProcess p;
  ASSERT_TRUE(anbieten(p, {"wav", (work() / "ton.wav").c_str()}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && m->hasFormat("audio/wav");
      },
      30000));
  const auto r = b->zwischenablageEinfuegen();
  beenden(p);
  ASSERT_TRUE(r["ok"].toBool()) << r["hinweisKey"].toString().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fuer.count() == 2; }, 30000));
  const std::string pfad = r["pfade"].toList().at(0).toString().toStdString();
  EXPECT_EQ(testing::read_file(pfad), bytes.toStdString());
  fs::remove(pfad);
}

}  // namespace
}  // namespace quorvel::eingaenge::bruecke
