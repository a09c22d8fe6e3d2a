#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "bruecke_fixture.h"
#include "data_folders.h"
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_verstehen.h"
#include "konverter_korpus.h"
#include "test_files.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
namespace korpus = testing::korpus;

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

class AblegenTest : public BrueckeTest {
 protected:
  void SetUp() override {
    BrueckeTest::SetUp();
    konverter::ziele::faehigkeiten_setzen(std::nullopt);
    dir = testing::fresh_directory("ablegen");
  }
  QVariantMap eins(KonverterBruecke& b, const QVariant& eintrag) {
    const QVariantList l = b.ablegen({eintrag});
    EXPECT_EQ(l.size(), 1);
    return l.value(0).toMap();
  }
  static QStringList ids(const QVariantMap& item) {
    QStringList out;
    for (const auto& z : item["ziele"].toList()) out << z.toMap()["id"].toString();
    return out;
  }
  fs::path dir;
};

TEST_F(AblegenTest, KeineLokaleDateiGibtDasUnbrauchbareStueck) {
  auto b = neue_bruecke();
  EXPECT_TRUE(b->ablegen({}).isEmpty());
  for (const QVariant& eintrag :
       {QVariant(QStringLiteral("   ")), QVariant(QUrl("https://example.org/a.mp4")), QVariant(QStringLiteral("file:")),
        QVariant()}) {
    const QVariantMap m = eins(*b, eintrag);
    EXPECT_EQ(m["auftragId"].toString(), "");
    EXPECT_EQ(m["meldung"].toString(), "Das ist keine Datei auf diesem Computer.");
    EXPECT_EQ(m["meldungT"].toMap()["k"].toString(), "konv.m.keineDatei");
    EXPECT_EQ(m["typ"].toString(), "unbekannt");
    EXPECT_EQ(m["groesseText"].toString(), "0 B");
    EXPECT_FALSE(m.contains("dauerS"));
  }
  EXPECT_EQ(eins(*b, QStringLiteral("  "))["pfad"].toString(), "");
}

TEST_F(AblegenTest, DateiUrlsUndPfadeMitLeerzeichenFindenDieDatei) {
  auto b = neue_bruecke();
  const fs::path wav = korpus::ordner() / "ton.wav";
  const QString url = QUrl::fromLocalFile(q(wav)).toString();
  for (const QVariant& eintrag : {QVariant(QUrl::fromLocalFile(q(wav))), QVariant("FILE" + url.mid(4)),
                                  QVariant("  " + q(wav) + "\t")}) {
    const QVariantMap m = eins(*b, eintrag);
    EXPECT_EQ(m["pfad"].toString(), q(wav)) << eintrag.toString().toStdString();
    EXPECT_EQ(m["typ"].toString(), "audio");
    EXPECT_EQ(m["auftragId"].toString().size(), 12);
  }
}

TEST_F(AblegenTest, FehlendeDateiNenntIhrenCodeEinmalImProtokoll) {
  auto b = neue_bruecke();
  const QVariantMap m = eins(*b, q(dir / "gibt_es_nicht.mp4"));
  EXPECT_EQ(m["meldungT"].toMap()["k"].toString(), "konv.m.dateiFehlt");
  EXPECT_EQ(m["auftragId"].toString(), "");
  const auto zeilen = fang->zeilen();
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_NE(zeilen[0].find("(K-DATEI-FEHLT)"), std::string::npos);
  // The log names the code and the sentence's key, never the file.
  EXPECT_EQ(zeilen[0].find("gibt_es_nicht"), std::string::npos);
}

TEST_F(AblegenTest, LeereDateiBekommtAktenzeichenUndDenGrundDerErkennung) {
  auto b = neue_bruecke();
  const QVariantMap m = eins(*b, q(korpus::ordner() / "leer.mp4"));
  EXPECT_EQ(m["typ"].toString(), "unbekannt");
  EXPECT_EQ(m["meldung"].toString(), "Die Datei ist leer, es steht nichts darin.");
  ASSERT_EQ(m["auftragId"].toString().size(), 12);
  const auto akte = b->akte(m["auftragId"].toString());
  ASSERT_TRUE(akte);
  EXPECT_EQ(akte->pfad, korpus::ordner() / "leer.mp4");
  EXPECT_FALSE(b->akte(""));
  EXPECT_FALSE(b->akte("000000000000"));
}

TEST_F(AblegenTest, ZweimalDieselbeDateiGibtZweiAkten) {
  auto b = neue_bruecke();
  const QString wav = q(korpus::ordner() / "ton.wav");
  const QVariantList l = b->ablegen({wav, wav});
  ASSERT_EQ(l.size(), 2);
  const QString a = l[0].toMap()["auftragId"].toString(), c = l[1].toMap()["auftragId"].toString();
  EXPECT_NE(a, c);
  EXPECT_TRUE(b->akte(a));
  EXPECT_TRUE(b->akte(c));
}

TEST_F(AblegenTest, OrdnerGibtSeineTonUndFilmdateienAnSeinerStelle) {
  const fs::path ordner = dir / "sprachnachrichten";
  fs::create_directories(ordner / "unten");
  for (const char* n : {"Teil 10.mp3", "teil 2.mp3", "Teil 1.OGG", ".versteckt.opus"}) {
    fs::copy_file(korpus::ordner() / "ton.wav", ordner / n);
  }
  fs::copy_file(korpus::ordner() / "cover.png", ordner / "bild.png");
  fs::copy_file(korpus::ordner() / "ton.wav", ordner / "unten" / "tief.mp3");
  const fs::path nur_bilder = dir / "bilder";
  fs::create_directories(nur_bilder);
  fs::copy_file(korpus::ordner() / "cover.png", nur_bilder / "a.png");

  auto b = neue_bruecke();
  const QVariantList l =
      b->ablegen({q(korpus::ordner() / "film.mp4"), q(ordner), q(korpus::ordner() / "clip.ogv"), q(nur_bilder)});
  QStringList namen;
  for (const auto& v : l) namen << v.toMap()["name"].toString();
  // Without the transcription's order the names sort naturally.
  EXPECT_EQ(namen, (QStringList{"film.mp4", "Teil 1.OGG", "teil 2.mp3", "Teil 10.mp3", "clip.ogv", "bilder"}));
  EXPECT_EQ(l.back().toMap()["meldung"].toString(), "Das ist ein Ordner. Ziehe einzelne Dateien hierher.");
  EXPECT_EQ(l.back().toMap()["pfad"].toString(), q(nur_bilder));
}

TEST_F(AblegenTest, OrdnerFolgtDerGespraechsordnungUndHoechstens500) {
  const fs::path ordner = dir / "viele";
  fs::create_directories(ordner);
  for (int i = 0; i < 600; ++i) testing::write_file(ordner / ("n" + std::to_string(i) + ".opus"), "x");
  nachbarn().abschrift_sortiere = [](std::vector<fs::path> p) {
    std::sort(p.rbegin(), p.rend());
    return p;
  };
  const auto medien = ordner_medien(ordner);
  ASSERT_EQ(medien.size(), 500u);
  EXPECT_EQ(medien.front().filename(), "n99.opus");
  nachbarn().abschrift_sortiere = [](const std::vector<fs::path>&) -> std::vector<fs::path> {
    throw std::runtime_error("kaputt");
  };
  EXPECT_EQ(ordner_medien(ordner).front().filename(), "n0.opus");
  EXPECT_TRUE(ordner_medien(std::nullopt).empty());
  EXPECT_TRUE(ordner_medien(dir / "fehlt").empty());
  EXPECT_TRUE(ordner_medien(korpus::ordner() / "ton.wav").empty());
}

TEST_F(AblegenTest, FalscheArtUnterEinerRegelMitZiel) {
  auto b = neue_bruecke();
  const QString bild = q(korpus::ordner() / "cover.png");
  ASSERT_TRUE(b->regelSetzen("video", "", ""));
  EXPECT_EQ(eins(*b, bild)["meldung"].toString(), "");
  ASSERT_TRUE(b->regelSetzen("video", "mp4", ""));
  const QVariantMap m = eins(*b, bild);
  EXPECT_EQ(m["meldung"].toString(), "Das ist kein Video, sondern ein Bild. Was möchtest du daraus machen?");
  const QVariantMap t = m["meldungT"].toMap();
  EXPECT_EQ(t["k"].toString(), "konv.m.keinSondern");
  EXPECT_EQ(t["p"].toMap()["soll"].toString(), "@konv.typ.kein.video");
  EXPECT_EQ(t["p"].toMap()["ist"].toString(), "@konv.typ.ein.bild");
  EXPECT_FALSE(m["passtZurVoreinstellung"].toBool());
}

TEST_F(AblegenTest, SchonImFormatWirdMitKleinerZuKlein) {
  auto b = neue_bruecke();
  const QString film = q(korpus::ordner() / "film.mp4");
  ASSERT_TRUE(b->regelSetzen("video", "mp4", "ausgewogen"));
  QVariantMap m = eins(*b, film);
  EXPECT_TRUE(m["passtZurVoreinstellung"].toBool()) << m["meldung"].toString().toStdString();
  EXPECT_EQ(m["voreinstellungZiel"].toString(), "klein");
  ASSERT_TRUE(b->regelSetzen("video", "mp4", "beste"));
  m = eins(*b, film);
  EXPECT_FALSE(m["passtZurVoreinstellung"].toBool());
  EXPECT_EQ(m["meldungT"].toMap()["k"].toString(), "konv.m.schonImFormat");
  EXPECT_EQ(m["voreinstellungZiel"].toString(), "");
}

TEST_F(AblegenTest, ZielNurFuerAndereArtenNenntZielUndArt) {
  auto b = neue_bruecke();
  ASSERT_TRUE(b->regelSetzen("", "mp3", ""));
  const QVariantMap m = eins(*b, q(korpus::ordner() / "brief.docx"));
  EXPECT_EQ(m["meldungT"].toMap()["k"].toString(), "konv.m.passtNichtArt");
  EXPECT_EQ(m["meldung"].toString(), "MP3 passt nicht zu dieser Datei (Dokument). Was möchtest du daraus machen?");
}

TEST_F(AblegenTest, NochNichtGebauteZieleFehlenInDerListe) {
  auto b = neue_bruecke();
  const QVariantMap m = eins(*b, q(korpus::ordner() / "brief.docx"));
  EXPECT_EQ(m["typ"].toString(), "dokument");
  EXPECT_FALSE(ids(m).contains("pdf"));
  EXPECT_TRUE(ids(m).contains("txt"));
  for (const auto& z : m["ziele"].toList()) EXPECT_TRUE(z.toMap()["funktion"].isNull());
}

TEST_F(AblegenTest, ZielgroesseErstAbDreihunderttausendBytes) {
  const std::string ton = testing::read_file(korpus::ordner() / "ton.wav");
  auto b = neue_bruecke();
  for (const auto& [groesse, erwartet] : {std::pair{299999u, false}, std::pair{300000u, true}}) {
    const fs::path p = dir / ("ton" + std::to_string(groesse) + ".wav");
    testing::write_file(p, ton + std::string(groesse - ton.size(), '\0'));
    const QVariantMap m = eins(*b, q(p));
    ASSERT_EQ(m["groesseBytes"].toLongLong(), groesse);
    const auto ziele = m["ziele"].toList();
    ASSERT_FALSE(ziele.isEmpty());
    const bool eines = std::any_of(ziele.begin(), ziele.end(),
                                   [](const QVariant& z) { return z.toMap()["zielgroesseMoeglich"].toBool(); });
    EXPECT_EQ(eines, erwartet) << groesse;
  }
}

TEST_F(AblegenTest, VerlaufUndFunktionKommenVonDenNachbarn) {
  nachbarn().abschrift_ziele = [] { return std::vector<std::string>{"v_text", "v_srt"}; };
  konverter::ziele_verstehen::registriere({.id = "v_text",
                                           .name = konverter::texte::T("abschrift.ziel.text", "Text"),
                                           .endung = ".txt",
                                           .typen = {konverter::erkennung::Typ::AUDIO},
                                           .ausfuehren = {},
                                           .pruefe = {},
                                           .ordnung = 10,
                                           .hinweis = {}});
  auto b = neue_bruecke();
  const QVariantMap m = eins(*b, q(korpus::ordner() / "ton.wav"));
  konverter::ziele_verstehen::entferne("v_text");
  bool gesehen = false;
  for (const auto& v : m["ziele"].toList()) {
    const QVariantMap z = v.toMap();
    if (z["id"] == "v_text") {
      gesehen = true;
      EXPECT_EQ(z["funktion"].toString(), "transkription");
      EXPECT_TRUE(z["verlauf"].toBool());
      EXPECT_EQ(z["gruppe"].toString(), "verstehen");
    } else {
      EXPECT_FALSE(z["verlauf"].toBool());
    }
  }
  EXPECT_TRUE(gesehen);
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
