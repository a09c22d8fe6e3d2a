#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <filesystem>
#include <map>

#include "bruecke_fixture.h"
#include "data_folders.h"
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/konverter/ziele_verstehen.h"
#include "konverter_korpus.h"
#include "test_files.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
namespace korpus = testing::korpus;

class VerlaufTest : public BrueckeTest {
 protected:
  void SetUp() override {
    BrueckeTest::SetUp();
    dir = testing::fresh_directory("verlauf");
    for (const char* n : {"PTT-20240102-WA0002.opus", "PTT-20240101-WA0001.opus"}) {
      fs::copy_file(korpus::ordner() / "ton.wav", dir / n);
    }
    nachbarn().abschrift_ziele = [] { return std::vector<std::string>{"v_text", "v_srt"}; };
    // Orders by name, as the messenger's dates in these names do.
    nachbarn().abschrift_sortiere = [](std::vector<fs::path> p) {
      std::sort(p.begin(), p.end());
      return p;
    };
    for (const char* id : {"v_text", "v_sprecher"}) {
      konverter::ziele_verstehen::registriere({.id = id,
                                               .name = konverter::texte::T(id),
                                               .endung = ".txt",
                                               .typen = {konverter::erkennung::Typ::AUDIO},
                                               .ausfuehren = {},
                                               .pruefe = {},
                                               .ordnung = 10,
                                               .hinweis = {}});
    }
    b = neue_bruecke();
  }
  void TearDown() override {
    konverter::ziele_verstehen::entferne("v_text");
    konverter::ziele_verstehen::entferne("v_sprecher");
    BrueckeTest::TearDown();
  }
  QString ablegen(const fs::path& p) {
    return b->ablegen({QString::fromStdString(p.string())})[0].toMap()["auftragId"].toString();
  }
  fs::path dir;
  std::unique_ptr<KonverterBruecke> b;
};

TEST_F(VerlaufTest, SprachnachrichtenWerdenInAufnahmefolgeEinAuftrag) {
  const QString spaet = ablegen(dir / "PTT-20240102-WA0002.opus");
  const QString frueh = ablegen(dir / "PTT-20240101-WA0001.opus");
  const QString neu = b->mehrereAlsVerlauf({spaet, frueh}, "v_text");
  ASSERT_EQ(neu.size(), 12);
  const auto akte = b->akte(neu);
  ASSERT_TRUE(akte);
  EXPECT_EQ(akte->quellen, (std::vector<fs::path>{dir / "PTT-20240101-WA0001.opus", dir / "PTT-20240102-WA0002.opus"}));
  EXPECT_EQ(akte->pfad, dir / "PTT-20240101-WA0001.opus");
  EXPECT_EQ(akte->extra, (nlohmann::ordered_json{{"verlauf", true}}));
  // The single jobs stay, and every call makes a job of its own.
  EXPECT_TRUE(b->akte(spaet));
  EXPECT_NE(b->mehrereAlsVerlauf({spaet, frueh}, "v_text"), neu);
}

TEST_F(VerlaufTest, KeinVerlaufWoEsNichtPasst) {
  const QString a = ablegen(dir / "PTT-20240102-WA0002.opus");
  const QString c = ablegen(dir / "PTT-20240101-WA0001.opus");
  const QString bild = ablegen(korpus::ordner() / "cover.png");
  EXPECT_EQ(b->mehrereAlsVerlauf({a, "gibtsnicht"}, "v_text"), "");
  EXPECT_EQ(b->mehrereAlsVerlauf({a, c}, "v_sprecher"), "");
  EXPECT_EQ(b->mehrereAlsVerlauf({a, c}, "mp3"), "");
  EXPECT_EQ(b->mehrereAlsVerlauf({a, bild}, "v_text"), "");
  EXPECT_EQ(b->mehrereAlsVerlauf({}, "v_text"), "");
}

TEST_F(VerlaufTest, OhneReihenfolgeBleibtDieGegebene) {
  nachbarn().abschrift_sortiere = [](const std::vector<fs::path>&) -> std::vector<fs::path> {
    throw std::runtime_error("kaputt");
  };
  const QString spaet = ablegen(dir / "PTT-20240102-WA0002.opus");
  const QString frueh = ablegen(dir / "PTT-20240101-WA0001.opus");
  const auto akte = b->akte(b->mehrereAlsVerlauf({spaet, frueh}, "v_text"));
  ASSERT_TRUE(akte);
  EXPECT_EQ(akte->pfad, dir / "PTT-20240102-WA0002.opus");
  const auto zeilen = fang->zeilen();
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(), "Konverter: Reihenfolge nicht bestimmt"), 1);
}

TEST_F(VerlaufTest, OrdnerDateienNurMedienDesOrdners) {
  EXPECT_EQ(b->ordnerDateien(QString::fromStdString(dir.string())).size(), 2);
  EXPECT_TRUE(b->ordnerDateien("").isEmpty());
  EXPECT_TRUE(b->ordnerDateien(QString::fromStdString((dir / "fehlt").string())).isEmpty());
}

TEST_F(VerlaufTest, AbschriftOeffnenNurFuerEineVorhandeneAufnahme) {
  const fs::path sitzungen = dir / "sitzungen";
  const std::string da(32, 'a');
  testing::write_file(sitzungen / da / "sitzung.json", "{}");
  fs::create_directories(sitzungen / std::string(32, 'b'));
  QSignalSpy spy(b.get(), &KonverterBruecke::abschriftOeffnenAngefordert);
  EXPECT_FALSE(b->abschriftOeffnen(QString::fromStdString(da)));  // the library is not connected yet
  nachbarn().sitzungen_ordner = [&] { return sitzungen; };
  for (const std::string& falsch : {std::string(32, 'A'), std::string(31, 'a'), std::string(33, 'a'), std::string(32, 'b'),
                                    std::string("../") + std::string(29, 'a')}) {
    EXPECT_FALSE(b->abschriftOeffnen(QString::fromStdString(falsch))) << falsch;
  }
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(b->abschriftOeffnen(QString::fromStdString(da)));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toString().toStdString(), da);
}

TEST_F(VerlaufTest, AlleZieleInVierBloecken) {
  konverter::ziele_verstehen::entferne("v_text");
  konverter::ziele_verstehen::entferne("v_sprecher");
  QVariantList ziele = KonverterBruecke::alleZiele();
  ASSERT_EQ(ziele.size(), 28);
  EXPECT_EQ(ziele[0].toMap()["nameT"].toMap()["k"].toString(), "tonwerk.ziel.text_aus_bild");
  EXPECT_EQ(ziele[3].toMap()["id"].toString(), "klein");
  EXPECT_EQ(ziele[3].toMap()["gruppeT"].toMap()["k"].toString(), "konv.gruppe.allgemein");
  EXPECT_EQ(ziele[4].toMap()["id"].toString(), "mp4");
  EXPECT_EQ(ziele[4].toMap()["gruppe"].toString(), "Video");
  EXPECT_EQ(ziele[27].toMap()["gruppeT"].toMap()["k"].toString(), "tonwerk.gruppe.tonvideo");
  for (const auto& z : ziele) {
    const std::string id = z.toMap()["id"].toString().toStdString();
    const bool tonwerk = z.toMap()["nameT"].toMap()["k"].toString().startsWith("tonwerk.");
    EXPECT_EQ(konverter::ziele_tonwerk::ist_tonwerk(id), tonwerk) << id;
  }
  konverter::ziele_verstehen::registriere({.id = "v_text",
                                           .name = konverter::texte::T("abschrift.ziel.text", "Text"),
                                           .endung = ".txt",
                                           .typen = {konverter::erkennung::Typ::AUDIO},
                                           .ausfuehren = {},
                                           .pruefe = {},
                                           .ordnung = 10,
                                           .hinweis = {}});
  ziele = KonverterBruecke::alleZiele();
  ASSERT_EQ(ziele.size(), 29);
  EXPECT_EQ(ziele[0].toMap()["nameT"].toMap()["k"].toString(), "abschrift.ziel.text");
  EXPECT_EQ(ziele[0].toMap()["gruppe"].toString(), "Verstehen");
}

// Every format target's name, also the sound-only and short-film forms a
// video gets, stands in every shipped catalogue; the German one is the
// core's own text, so a button never falls back to German elsewhere.
TEST_F(VerlaufTest, JedesFormatZielHatSeinenNamenInJedemKatalog) {
  std::map<std::string, std::string> namen;  // key -> German text
  for (const auto& d : konverter::ziele::DEFS()) namen["konv.ziel." + d.id] = d.name;
  konverter::erkennung::Erkannt film("/x/film.mp4", konverter::erkennung::Typ::VIDEO, "mp4", "film.mp4");
  film.hat_ton = true;
  for (const auto& z : konverter::ziele::ziele_fuer(film)) {
    if (z.name.k().starts_with("konv.ziel.")) namen[z.name.k()] = z.name.text();
  }
  ASSERT_TRUE(namen.count("konv.ziel.mp3Ton") && namen.count("konv.ziel.gifKurz"));
  const std::string quelle = QUORVEL_TEST_SOURCE_ROOT;
  int kataloge = 0;
  for (const auto& datei : fs::directory_iterator(fs::path(quelle) / "assets" / "locale")) {
    QFile f(QString::fromStdString(datei.path().string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject katalog = QJsonDocument::fromJson(f.readAll()).object();
    const std::string sprache = datei.path().stem().string();
    ++kataloge;
    for (const auto& [key, deutsch] : namen) {
      const QString text = katalog.value(QString::fromStdString(key)).toString();
      EXPECT_FALSE(text.isEmpty()) << sprache << ": " << key;
      // The sound-only form is a template the video's name fills in later.
      if (key.ends_with("Ton")) {
        EXPECT_TRUE(text.contains("{name}")) << sprache << ": " << key;
      } else if (sprache == "de") {
        EXPECT_EQ(text.toStdString(), deutsch) << key;
      }
    }
  }
  EXPECT_GE(kataloge, 20);
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
