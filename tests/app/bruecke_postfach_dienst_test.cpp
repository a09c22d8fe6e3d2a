// Feedback and a diagnosis report of the main bridge once against the real
// account service, in-process on a free loopback port: the key comes from
// the service's signed notice, and the service opens every sealed part with
// its own mailbox key before it takes the message.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>

#include "account/account.h"
#include "account/anfragen.h"
#include "account/anmeldung.h"
#include "account/erneuerung.h"
#include "account/signatur_ring.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/postfach.h"
#include "app_test_support.h"
#include "config_folder.h"
#include "core/config.h"
#include "core/paths.h"
#include "konto/dienst.h"
#include "bruecke_dienst_fixture.h"
#include "warten.h"

namespace quorvel::start {
namespace {

class BrueckePostfachDienst : public testing_bruecke::BrueckeAmDienst {
 protected:
  // Also what the workers' results posted in turn is applied.
  bool ruhig() {
    const bool fertig = testing::ruhig_bis([&] { return b->arbeit_laufend(); });
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return fertig;
  }
};

TEST_F(BrueckePostfachDienst, FeedbackWithAPictureAndADiagnosisReportAreTakenByTheService) {
  ASSERT_TRUE(account::signup("post@example.org", "lange-genug-1").ok);
  ASSERT_TRUE(account::login("post@example.org", "lange-genug-1").is_logged_in());

  QImage bild(64, 48, QImage::Format_RGB32);
  bild.fill(qRgb(10, 120, 200));
  QByteArray roh;
  QBuffer puffer(&roh);
  puffer.open(QIODevice::WriteOnly);
  bild.save(&puffer, "PNG");

  QSignalSpy gesendet(b.get(), &fenster::Hauptbruecke::feedbackGesendet);
  QSignalSpy fehler(b.get(), &fenster::Hauptbruecke::feedbackFehler);
  ASSERT_TRUE(b->sendFeedback(QStringLiteral("Alles gut"), QString(),
                              QVariantList{QStringLiteral("data:image/png;base64,") + QString::fromLatin1(roh.toBase64())}));
  ASSERT_TRUE(ruhig());
  ASSERT_EQ(gesendet.count(), 1) << (fehler.isEmpty() ? QString() : fehler.first().first().toString()).toStdString();
  EXPECT_EQ(gesendet.first().first().toInt(), 1);
  EXPECT_FALSE(cfg.get(fenster::postfach::KEY, "").get<std::string>().empty()) << "the key is remembered";
  EXPECT_TRUE(cfg.get(fenster::postfach::KEY_AUSHANG).is_object()) << "with its signed notice";

  QSignalSpy paket(b.get(), &fenster::Hauptbruecke::diagnoseGesendet);
  QSignalSpy diagnose_fehler(b.get(), &fenster::Hauptbruecke::diagnoseFehler);
  ASSERT_TRUE(b->diagnosePaketSenden(QStringLiteral("Bitte einmal ansehen")));
  ASSERT_TRUE(ruhig());
  ASSERT_EQ(paket.count(), 1) << (diagnose_fehler.isEmpty() ? QString() : diagnose_fehler.first().first().toString()).toStdString();
  EXPECT_EQ(paket.first().first().toInt(), 1);
  EXPECT_EQ(b->diagnoseVersandStatus(), QStringLiteral("gesendet"));
}

}  // namespace
}  // namespace quorvel::start
