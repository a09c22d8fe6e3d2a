#include "files/eingaenge/qt/eingaenge_bruecke.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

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
  EXPECT_EQ(testing::read_file(pfad), bytes.toStdString());
  ASSERT_EQ(fuer.count(), 1);
  EXPECT_EQ(fuer[0][0].toList()[0].toString().toStdString(), pfad);
  fs::remove(pfad);
}

}  // namespace
}  // namespace quorvel::eingaenge::bruecke
