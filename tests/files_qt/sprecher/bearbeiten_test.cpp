#include <QSignalSpy>

#include <gtest/gtest.h>

#include "aufbau.h"
#include "files/sprecher/bearbeiten.h"

namespace quorvel::sprecher::qt::test {
namespace {

Json mit_block() {
  Json d = aufnahme_zwei_saetze();
  d["sprecher"] = bearbeiten::neuer_block(Json::parse(R"([[0.0,2.1,"S1"],[2.4,4.0,"S2"]])"), "lokal", "m", std::nullopt);
  d["saetze"][0]["sprecher"] = "S1";
  d["saetze"][1]["sprecher"] = "S2";
  return d;
}

TEST(SprecherBearbeiten, AbgelehnteBearbeitungenSchreibenNichts) {
  struct Fall {
    const char* name;
    std::function<bool(SprecherBruecke&)> tun;
  };
  const std::vector<Fall> faelle = {
      {"leerer Name", [](SprecherBruecke& b) { return b.umbenennen("s", "S1", "   "); }},
      {"unbekannte Kennung", [](SprecherBruecke& b) { return b.umbenennen("s", "S7", "Anna"); }},
      {"mit sich selbst", [](SprecherBruecke& b) { return b.zusammenlegen("s", "S1", "S1"); }},
      {"unbekannte Quelle", [](SprecherBruecke& b) { return b.zusammenlegen("s", "S1", "S9"); }},
      {"Index -1", [](SprecherBruecke& b) { return b.satzZuweisen("s", -1, "S1"); }},
      {"Index gleich Anzahl", [](SprecherBruecke& b) { return b.satzZuweisen("s", 2, "S1"); }},
      {"Sprecher fehlt", [](SprecherBruecke& b) { return b.satzZuweisen("s", 0, "S5"); }},
      {"drei Ziffern", [](SprecherBruecke& b) { return b.farbeSetzen("s", "S1", "#abc"); }},
      {"ohne Raute", [](SprecherBruecke& b) { return b.farbeSetzen("s", "S1", "aabbcc"); }},
      {"fremde Aufnahme", [](SprecherBruecke& b) { return b.umbenennen("x", "S1", "Anna"); }},
  };
  for (const Fall& f : faelle) {
    Aufbau a;
    a.ablage->anlegen("s", mit_block());
    auto b = a.machen();
    QSignalSpy geaendert(b.get(), &SprecherBruecke::geaendert);
    QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
    EXPECT_FALSE(f.tun(*b)) << f.name;
    EXPECT_TRUE(geaendert.isEmpty()) << f.name;
    EXPECT_TRUE(fehler.isEmpty()) << f.name;
    EXPECT_EQ(a.ablage->geschrieben, 0) << f.name;
    EXPECT_EQ(a.ablage->von("s"), mit_block()) << f.name;
  }
}

TEST(SprecherBearbeiten, GelungeneBearbeitungSpeichertUndMeldetEinmal) {
  Aufbau a;
  a.ablage->anlegen("s", mit_block());
  auto b = a.machen();
  QSignalSpy geaendert(b.get(), &SprecherBruecke::geaendert);
  ASSERT_TRUE(b->umbenennen("s", "S1", "  Anna   Maria  "));
  ASSERT_EQ(geaendert.size(), 1);
  EXPECT_EQ(geaendert[0][0].toString(), QString("s"));
  ASSERT_TRUE(b->farbeSetzen("s", "S2", "#a1b2c3"));
  const QVariantList l = b->liste("s");
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[0].toMap()["name"].toString(), QString("Anna Maria"));
  EXPECT_EQ(l[1].toMap()["farbe"].toString(), QString("#A1B2C3"));
  EXPECT_EQ(l[0].toMap()["saetze"].toInt(), 1);
  EXPECT_DOUBLE_EQ(l[0].toMap()["anteil_s"].toDouble(), 2.0);
  ASSERT_TRUE(b->satzZuweisen("s", 1, "S1"));
  ASSERT_TRUE(b->zusammenlegen("s", "S1", "S2"));
  EXPECT_EQ(b->liste("s").size(), 1);
  EXPECT_EQ(geaendert.size(), 4);
  EXPECT_EQ(a.ablage->geschrieben, 4);
}

TEST(SprecherBearbeiten, NeuerSprecherFolgtDerVorlage) {
  Aufbau a;
  a.ablage->anlegen("s", mit_block());
  a.ablage->anlegen("ohne");
  a.teile.uebersetzen = [](const QString& k, const QString& r) { return k == "sprecher_label" ? QString("Speaker {n}") : r; };
  auto b = a.machen();
  EXPECT_EQ(b->neuerSprecher("ohne"), QString());
  EXPECT_EQ(b->neuerSprecher("s"), QString("S3"));
  const QVariantList l = b->liste("s");
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(l[2].toMap()["name"].toString(), QString("Speaker 3"));
  EXPECT_TRUE(b->satzZuweisen("s", 0, "S3"));
}

TEST(SprecherBearbeiten, SpeicherfehlerUndLesefehlerAntwortenFalsch) {
  Aufbau a;
  a.ablage->anlegen("s", mit_block());
  auto b = a.machen();
  QSignalSpy geaendert(b.get(), &SprecherBruecke::geaendert);
  a.ablage->speichern_wirft = true;
  EXPECT_FALSE(b->umbenennen("s", "S1", "Anna"));
  EXPECT_EQ(b->neuerSprecher("s"), QString());
  a.ablage->speichern_wirft = false;
  a.ablage->laden_wirft = true;
  EXPECT_FALSE(b->umbenennen("s", "S1", "Anna"));
  EXPECT_TRUE(b->liste("s").isEmpty());
  EXPECT_TRUE(b->liste("unbekannt").isEmpty());
  EXPECT_TRUE(geaendert.isEmpty());
}

}  // namespace
}  // namespace quorvel::sprecher::qt::test
