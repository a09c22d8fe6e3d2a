// The cloud recognition key: the bridge only passes it on and shows the
// state of the last check; the key itself never stays in the bridge.
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSignalSpy>

#include "rand_hilfe.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using testhilfe::app;
using testhilfe::Kern;
using testhilfe::Rand;
using testhilfe::Spur;

struct Schluessel : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::shared_ptr<Rand> dienst = std::make_shared<Rand>(spur, "/notizen");
};

TEST_F(Schluessel, BlankInputDoesNothingAtAll) {
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
  b.aktivieren();
  const auto vorher = spur->alle();
  QSignalSpy s(&b, &SprachnotizenBruecke::schluesselChanged);
  QSignalSpy t(&b, &SprachnotizenBruecke::toastChanged);
  b.schluessel_setzen("   \t ");
  b.schluessel_setzen(QString());
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(t.count(), 0);
  EXPECT_EQ(spur->alle(), vorher);
}

TEST_F(Schluessel, StoringAnnouncesTwiceAndQueuesOneCheckWithTheTrimmedKey) {
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
  b.aktivieren();
  QSignalSpy s(&b, &SprachnotizenBruecke::schluesselChanged);
  QSignalSpy fertig(&b, &SprachnotizenBruecke::_sig_fertig);
  std::vector<std::pair<int, QString>> gesehen;
  QObject::connect(&b, &SprachnotizenBruecke::schluesselChanged, [&] {
    gesehen.emplace_back(b.schluesselGueltig(), b.schluesselErgebnisSchluessel());
  });
  b.schluessel_setzen("  gsk_geheim123  ");
  EXPECT_EQ(dienst->gesetzt, "gsk_geheim123");
  ASSERT_GE(gesehen.size(), 2u);
  EXPECT_EQ(gesehen[0], std::make_pair(2, QString("nd.ein.gespeichert_pruefe")));
  EXPECT_EQ(gesehen[1], std::make_pair(2, QString("nd.ein.pruefe_schluessel")));
  EXPECT_TRUE(b.schluesselVorhanden());
  int pruefungen = 0;
  for (const auto& f : fertig) pruefungen += f[0].toString() == "schluessel_pruefen";
  EXPECT_EQ(pruefungen, 1);
  // The key appears in no property of the bridge.
  const QMetaObject* mo = b.metaObject();
  for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
    EXPECT_FALSE(mo->property(i).read(&b).toString().contains("gsk_geheim123")) << mo->property(i).name();
  }
}

TEST_F(Schluessel, AServiceErrorGoesToTheMessageLineAndChangesNoField) {
  dienst->setzen_fehler = "Der Schlüssel hat nicht die Form eines Groq-Schlüssels";
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
  b.aktivieren();
  QSignalSpy s(&b, &SprachnotizenBruecke::schluesselChanged);
  b.schluessel_setzen("falsch");
  EXPECT_EQ(b.meldungText(), "Der Schlüssel hat nicht die Form eines Groq-Schlüssels");
  EXPECT_EQ(s.count(), 0);
  EXPECT_FALSE(b.schluesselVorhanden());
  EXPECT_EQ(b.schluesselGueltig(), -1);
}

TEST_F(Schluessel, WithoutKeyStorageCheckingAndRemovingDoNothing) {
  auto kern = std::make_shared<Kern>(spur);
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(kern));
  b.aktivieren();
  QSignalSpy s(&b, &SprachnotizenBruecke::schluesselChanged);
  b.schluessel_pruefen();
  b.schluessel_entfernen();
  b.schluessel_setzen("gsk_x");
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(b.schluesselGueltig(), -1);
}

TEST_F(Schluessel, TheCheckResultDecidesTheState) {
  struct Fall {
    QVariantMap erg;
    int gueltig;
    QString text;
  };
  const std::vector<Fall> faelle = {
      {testhilfe::ok(QVariantList{true, "Schlüssel gültig"}), 1, "Schlüssel gültig"},
      {testhilfe::ok(QVariantList{false, "Abgelehnt (401)"}), 0, "Abgelehnt (401)"},
      {testhilfe::ok(QVariantList{true, QVariant()}), 1, ""},
      {testhilfe::fehler("Keine Verbindung"), 0, "Keine Verbindung"},
      {testhilfe::ok(QVariant(true)), 0, ""},
      {testhilfe::ok(QVariantList{true}), 0, ""},
  };
  for (const auto& f : faelle) {
    SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
    b.aktivieren();
    b.schluessel_pruefen();
    QSignalSpy s(&b, &SprachnotizenBruecke::schluesselChanged);
    b._fertig("schluessel_pruefen", f.erg);
    EXPECT_EQ(b.schluesselGueltig(), f.gueltig) << f.text.toStdString();
    EXPECT_EQ(b.schluesselErgebnis(), f.text);
    EXPECT_EQ(b.schluesselErgebnisSchluessel(), "");
    EXPECT_EQ(s.count(), 1);
  }
}

TEST_F(Schluessel, ReadingThePresenceEmitsOnlyOnAChange) {
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
  b.aktivieren();
  QSignalSpy s(&b, &SprachnotizenBruecke::schluesselChanged);
  RandZugang::schluessel_lesen(b);
  EXPECT_EQ(s.count(), 0);
  dienst->vorhanden = true;
  RandZugang::schluessel_lesen(b);
  EXPECT_EQ(s.count(), 1);
  EXPECT_TRUE(b.schluesselVorhanden());
  b.schluessel_pruefen();
  b._fertig("schluessel_pruefen", testhilfe::ok(QVariantList{true, "gültig"}));
  // Gone from the store: state and text are cleared, the status key stays.
  dienst->vorhanden = false;
  const QString status = b.schluesselErgebnisSchluessel();
  s.clear();
  RandZugang::schluessel_lesen(b);
  EXPECT_EQ(s.count(), 1);
  EXPECT_EQ(b.schluesselGueltig(), -1);
  EXPECT_EQ(b.schluesselErgebnis(), "");
  EXPECT_EQ(b.schluesselErgebnisSchluessel(), status);
  // A store that fails to answer counts as no key.
  dienst->vorhanden = true;
  dienst->vorhanden_wirft = true;
  s.clear();
  RandZugang::schluessel_lesen(b);
  EXPECT_EQ(s.count(), 0);
  EXPECT_FALSE(b.schluesselVorhanden());
}

TEST_F(Schluessel, RemovingClearsAllFourUnlessTheServiceRefuses) {
  dienst->vorhanden = true;
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst));
  b.aktivieren();
  ASSERT_TRUE(b.schluesselVorhanden());
  b.schluessel_pruefen();
  b._fertig("schluessel_pruefen", testhilfe::ok(QVariantList{true, "gültig"}));
  dienst->entfernen_fehler = "Anmeldedaten gesperrt";
  b.schluessel_entfernen();
  EXPECT_EQ(b.meldungText(), "Anmeldedaten gesperrt");
  EXPECT_TRUE(b.schluesselVorhanden());
  EXPECT_EQ(b.schluesselGueltig(), 1);
  dienst->entfernen_fehler.reset();
  QSignalSpy s(&b, &SprachnotizenBruecke::schluesselChanged);
  b.schluessel_entfernen();
  EXPECT_EQ(s.count(), 1);
  EXPECT_FALSE(b.schluesselVorhanden());
  EXPECT_EQ(b.schluesselGueltig(), -1);
  EXPECT_EQ(b.schluesselErgebnis(), "");
  EXPECT_EQ(b.schluesselErgebnisSchluessel(), "");
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
