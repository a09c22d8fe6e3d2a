#include "bruecke_fixture.h"
#include "files/konverter/ziele_verstehen.h"
#include "konverter_korpus.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace korpus = testing::korpus;

class SchaetzenTest : public BrueckeTest {
 protected:
  QString ablegen(const char* name) {
    return b->ablegen({QString::fromStdString((korpus::ordner() / name).string())})[0].toMap()["auftragId"].toString();
  }
  void SetUp() override {
    BrueckeTest::SetUp();
    b = neue_bruecke();
  }
  std::unique_ptr<KonverterBruecke> b;
};

TEST_F(SchaetzenTest, OhneAkteOderZielDieLeereAntwortMitGrund) {
  QVariantMap m = b->schaetzen("gibtsnicht", "mp3", "ausgewogen", 0);
  EXPECT_EQ(m.size(), 13);
  EXPECT_EQ(m["warnungen"].toList()[0].toMap()["k"].toString(), "konv.m.nichtBereit");
  EXPECT_EQ(m["vorherText"].toString(), "");
  m = b->schaetzen(ablegen("ton.wav"), "jpg", "ausgewogen", 0);
  EXPECT_EQ(m["warnung"].toString(), "Dieses Ziel passt nicht zu dieser Datei.");
  EXPECT_EQ(m["vorherText"].toString(), "88 KB");
  EXPECT_TRUE(fang->zeilen().empty());
}

TEST_F(SchaetzenTest, SchnelleAntwortOhneGemessenesUrteil) {
  const QVariantMap m = b->schaetzen(ablegen("ton.wav"), "mp3", "ausgewogen", 0);
  EXPECT_EQ(m.size(), 13);
  EXPECT_FALSE(m["gemessen"].toBool());
  EXPECT_GT(m["groesseBytes"].toLongLong(), 0);
  EXPECT_EQ(m["art"].toString(), m["groesseText"].toString().startsWith("etwa") ? "etwa" : "ca");
  EXPECT_TRUE(m["groesseText"].toString().endsWith(m["groesseWert"].toString()));
  EXPECT_EQ(m["dauerT"].toMap()["k"].toString(), "konv.dauer.unter");
  EXPECT_EQ(m["qsT"].toMap()["k"].toString(), "");
  EXPECT_EQ(m["hinweisVorabT"].toMap()["k"].toString(), "");
}

TEST_F(SchaetzenTest, VerstehenZielFragtDieAbschrift) {
  konverter::ziele_verstehen::registriere({.id = "v_probe",
                                           .name = konverter::texte::T("Probe"),
                                           .endung = ".txt",
                                           .typen = {konverter::erkennung::Typ::AUDIO},
                                           .ausfuehren = {},
                                           .pruefe = {},
                                           .ordnung = 10,
                                           .hinweis = konverter::texte::T("konv.h.probe", "Braucht Zeit.")});
  const QString id = ablegen("ton.wav");
  struct Fall {
    nlohmann::json pruefung;
    QString warnung;
  };
  for (const Fall& f : {Fall{{{"moeglich", false}, {"grund", "Zu lang."}, {"geheim", 1}}, "Braucht Zeit. Zu lang."},
                        Fall{{{"stufe", "langsam"}, {"stufe_text", "Langsam hier."}}, "Braucht Zeit. Langsam hier."},
                        Fall{{{"stufe", "empfohlen"}, {"stufe_text", "Gut."}}, "Braucht Zeit."}}) {
    nachbarn().abschrift_schaetzung_s = [](std::optional<double> d) { return std::optional<double>(*d * 100); };
    nachbarn().abschrift_pruefe_modell = [&](std::optional<double>, std::uint64_t, bool video) {
      EXPECT_FALSE(video);
      return f.pruefung;
    };
    const QVariantMap m = b->schaetzen(id, "v_probe", "", 0);
    EXPECT_EQ(m.size(), 14);
    EXPECT_EQ(m["warnung"].toString(), f.warnung);
    EXPECT_EQ(m["dauerT"].toMap()["k"].toString(), "konv.dauer.min");  // 1 s of sound, 100 s of work
    EXPECT_FALSE(m["modellPruefung"].toMap().contains("geheim"));
  }
  nachbarn().abschrift_schaetzung_s = {};
  nachbarn().abschrift_pruefe_modell = {};
  const QVariantMap ohne = b->schaetzen(id, "v_probe", "", 0);
  konverter::ziele_verstehen::entferne("v_probe");
  EXPECT_EQ(ohne["dauerText"].toString(), "");
  EXPECT_TRUE(ohne["modellPruefung"].toMap().isEmpty());
  EXPECT_EQ(ohne["warnung"].toString(), "Braucht Zeit.");
}

TEST_F(SchaetzenTest, StufenNurWoEsEineWahlGibt) {
  EXPECT_TRUE(b->schaetzungStufen("gibtsnicht", "mp4").isEmpty());
  EXPECT_TRUE(b->schaetzungStufen(ablegen("ton.wav"), "flac").isEmpty());
  EXPECT_TRUE(b->schaetzungStufen(ablegen("film.mp4"), "jpg").isEmpty());
  const QVariantMap m = b->schaetzungStufen(ablegen("clip.ogv"), "mp4");
  EXPECT_EQ(m.keys(), (QStringList{"ausgewogen", "beste", "klein"}));
  EXPECT_GT(m["klein"].toMap()["groesseBytes"].toLongLong(), 0);
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
