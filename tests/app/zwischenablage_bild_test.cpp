#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include "account/account.h"
#include "core/atomic_file.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/zwischenablage_bild.h"
#include "bruecke_konto_fixture.h"

namespace quorvel::start {
namespace {

namespace zb = fenster::zwischenablage_bild;

// The picture inside a data address, decoded again.
QImage zurueck(const QString& adresse) {
  const QString praefix = QString::fromLatin1(zb::DATEN_PRAEFIX);
  if (!adresse.startsWith(praefix)) return {};
  return QImage::fromData(QByteArray::fromBase64(adresse.mid(praefix.size()).toLatin1()), "PNG");
}

TEST(ZwischenablageBild, WidePicturesAreScaledToTheCapAndOthersKeptAsTheyAre) {
  struct Fall {
    QSize ein;
    QImage::Format format;
    QSize aus;
  };
  for (const Fall& f : {Fall{{2560, 1440}, QImage::Format_ARGB32, {1600, 900}},
                        Fall{{1601, 1000}, QImage::Format_RGB32, {1600, 999}},
                        Fall{{1600, 1200}, QImage::Format_RGB32, {1600, 1200}},
                        Fall{{300, 200}, QImage::Format_Grayscale8, {300, 200}},
                        Fall{{64, 64}, QImage::Format_Indexed8, {64, 64}}}) {
    SCOPED_TRACE(::testing::PrintToString(f.ein.width()) + "x" + ::testing::PrintToString(f.ein.height()));
    QImage bild(f.ein, f.format);
    if (f.format == QImage::Format_Indexed8) bild.setColorTable({qRgb(0, 0, 0), qRgb(200, 30, 30)});
    bild.fill(1);
    const QString adresse = zb::als_png_adresse(bild);
    ASSERT_TRUE(adresse.startsWith("data:image/png;base64,")) << "whatever format the picture had";
    EXPECT_FALSE(adresse.contains('\n'));
    EXPECT_EQ(zurueck(adresse).size(), f.aus);
  }
}

TEST(ZwischenablageBild, NothingOrTooMuchGivesTheEmptyTextNeverACutOne) {
  EXPECT_TRUE(zb::als_png_adresse(QImage()).isEmpty());
  // Noise does not compress: 1600 x 1200 of it is far over the cap.
  QImage rauschen(1600, 1200, QImage::Format_ARGB32);
  auto* zufall = QRandomGenerator::global();
  for (int y = 0; y < rauschen.height(); ++y) {
    auto* zeile = reinterpret_cast<quint32*>(rauschen.scanLine(y));
    for (int x = 0; x < rauschen.width(); ++x) zeile[x] = zufall->generate();
  }
  EXPECT_TRUE(zb::als_png_adresse(rauschen).isEmpty());
}

class BrueckeZwischenablage : public testing_bruecke::BrueckeKontoTest {};

TEST_F(BrueckeZwischenablage, TheClipboardsPictureAndOnlyAPicture) {
  b_ = std::make_unique<fenster::Hauptbruecke>();
  QClipboard* ablage = QGuiApplication::clipboard();
  ablage->setText("nur Text");
  EXPECT_TRUE(b_->grabClipboardImage().isEmpty());
  QImage clip(2560, 1440, QImage::Format_RGB32);
  clip.fill(Qt::darkCyan);
  ablage->setImage(clip);
  EXPECT_EQ(zurueck(b_->grabClipboardImage()).size(), QSize(1600, 900));
  ablage->clear();
}

TEST_F(BrueckeZwischenablage, TheReplyAddressIsTheSignedInAccountsOrNone) {
  b_ = std::make_unique<fenster::Hauptbruecke>();
  EXPECT_TRUE(b_->accountEmail().isEmpty()) << "nobody signed in";
  account::save_state(angemeldet("anna"));
  EXPECT_EQ(b_->accountEmail(), "anna@example.org");
  ASSERT_FALSE(atomic_file::replace(datei(), std::string("\x01\x02 kein Inhalt")));
  b_ = std::make_unique<fenster::Hauptbruecke>();
  EXPECT_TRUE(b_->accountEmail().isEmpty()) << "an unreadable state before any good one";
}

}  // namespace
}  // namespace quorvel::start
