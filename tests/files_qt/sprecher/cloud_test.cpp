#include <QSignalSpy>

#include <gtest/gtest.h>

#include "aufbau.h"
#include "core/logging.h"
#include "log_fang.h"

namespace quorvel::sprecher::qt::test {
namespace {

const char* const DE =
    "Für die Sprechertrennung in der Cloud lädt Quorvel den Ton dieser Datei (verkleinert, als MP3) mit deinem "
    "eigenen API-Schlüssel direkt zu OpenAI hoch. OpenAI erkennt dort den Text und unterscheidet die Stimmen. Namen "
    "werden nicht erraten. OpenAI kann übermittelte Inhalte in Missbrauchsprotokollen bis zu 30 Tage speichern. "
    "Dabei entstehen Kosten in deinem OpenAI-API-Konto, ungefähr 0,006 US-Dollar je Minute Ton. Lade nur Aufnahmen "
    "hoch, für die du berechtigt bist, besonders wenn andere Personen zu hören sind. Die Zustimmung ist freiwillig "
    "und jederzeit in den Einstellungen widerrufbar. Ohne sie bleibt die lokale Sprechertrennung verfügbar.";
const char* const EN =
    "For cloud speaker separation, Quorvel uploads this file's audio (reduced, as MP3) directly to OpenAI using your "
    "own API key. OpenAI transcribes it and tells the voices apart. Names are never guessed. OpenAI may retain "
    "submitted content in abuse-monitoring logs for up to 30 days. Your OpenAI API account is charged, roughly 0.006 "
    "US dollars per minute of audio. Only upload recordings you are allowed to share, especially when other people "
    "can be heard. Consent is optional and can be withdrawn in Settings at any time. Local speaker separation stays "
    "available without it.";

TEST(SprecherCloud, HinweisUndKostenJeSprache) {
  struct Fall {
    QString sprache;
    double sekunden;
    const char* text;
    const char* kosten_text;
    double usd;
    int minuten;
  };
  const std::vector<Fall> faelle = {
      {"de", 90, DE, "ca. 0,01 US-Dollar (2 min × 0,006)", 0.012, 2},
      {"en", 90, EN, "approx. 0.01 US dollars (2 min × 0.006)", 0.012, 2},
      {"fr", 90, EN, "approx. 0.01 US dollars (2 min × 0.006)", 0.012, 2},
      {"de", 0, DE, "ca. 0,00 US-Dollar (0 min × 0,006)", 0.0, 0},
      {"de", 1, DE, "ca. 0,01 US-Dollar (1 min × 0,006)", 0.006, 1},
  };
  for (const Fall& f : faelle) {
    Aufbau a;
    a.teile.sprache = [&] { return f.sprache; };
    auto b = a.machen();
    const QVariantMap h = b->cloudHinweis(f.sekunden);
    EXPECT_EQ(h["text"].toString().toUtf8().toStdString(), std::string(f.text));
    EXPECT_EQ(h["kosten_text"].toString().toUtf8().toStdString(), std::string(f.kosten_text));
    EXPECT_DOUBLE_EQ(h["kosten_usd"].toDouble(), f.usd);
    EXPECT_EQ(h["minuten"].toInt(), f.minuten);
    EXPECT_EQ(h["fassung"].toString(), QString("2026-11-18-sprecher-cloud-1"));
  }
}

TEST(SprecherCloud, OhneCloudWegGeschiehtNichts) {
  Aufbau a;
  a.mit_cloud = false;
  auto b = a.machen();
  QSignalSpy zustand(b.get(), &SprecherBruecke::zustandGeaendert);
  b->cloudZustimmen(true);
  b->cloudZustimmen(false);
  EXPECT_TRUE(zustand.isEmpty());
  EXPECT_FALSE(b->cloudZugestimmt());
  EXPECT_FALSE(b->cloudMoeglich());
}

// The feature's own consent file, in a folder of this test.
TEST(SprecherCloud, EigeneZustimmungWirdGegebenUndZurueckgenommen) {
  QTemporaryDir ordner;
  ASSERT_TRUE(ordner.isValid());
  const std::filesystem::path pfad = ordner.path().toStdString();
  Aufbau a;
  a.mit_cloud = false;
  a.teile.cloud = [pfad] {
    return cloud_ueber([] { return std::optional<std::string>("sk-test"); },
                       cloud::zustimmung_fuer(pfad, "konto1", {}));
  };
  auto b = a.machen();
  QSignalSpy zustand(b.get(), &SprecherBruecke::zustandGeaendert);
  EXPECT_FALSE(b->cloudZugestimmt());
  b->cloudZustimmen(true);
  EXPECT_TRUE(b->cloudZugestimmt());
  b->cloudZustimmen(false);
  EXPECT_FALSE(b->cloudZugestimmt());
  EXPECT_EQ(zustand.size(), 2);
}

TEST(SprecherCloud, ZentraleZustimmungBleibtUndWirdProtokolliert) {
  bool erlaubt = false;
  Aufbau a;
  a.mit_cloud = false;
  a.teile.cloud = [&erlaubt] {
    return cloud_ueber({}, cloud::zustimmung_fuer("/gibt/es/nicht", "", [&erlaubt](std::string_view f, std::string_view p) {
                         return erlaubt && f == "sprechertrennung" && p == "openai";
                       }));
  };
  auto b = a.machen();
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("quorvel.sprecher").add_handler(fang);
  QSignalSpy zustand(b.get(), &SprecherBruecke::zustandGeaendert);
  b->cloudZustimmen(true);
  logging::get("quorvel.sprecher").remove_handler(fang);
  EXPECT_FALSE(b->cloudZugestimmt());
  EXPECT_EQ(zustand.size(), 1);
  const auto zeilen = fang->zeilen();
  EXPECT_NE(std::find(zeilen.begin(), zeilen.end(), "Sprecher-Zustimmung läuft über Modellwahl"), zeilen.end());
  erlaubt = true;
  EXPECT_TRUE(b->cloudZugestimmt());
}

TEST(SprecherCloud, EineWerfendeFabrikHeisstKeineZustimmung) {
  Aufbau a;
  a.mit_cloud = false;
  a.teile.cloud = []() -> std::shared_ptr<Cloud> { throw std::runtime_error("x"); };
  auto b = a.machen();
  EXPECT_TRUE(b->cloudMoeglich());
  EXPECT_FALSE(b->cloudZugestimmt());
}

}  // namespace
}  // namespace quorvel::sprecher::qt::test
