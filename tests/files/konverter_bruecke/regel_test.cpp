#include <QSignalSpy>

#include "bruecke_fixture.h"

namespace quorvel::konverter_bruecke {
namespace {

TEST_F(BrueckeTest, OhneGespeicherteRegelFragtDieKachel) {
  auto b = neue_bruecke();
  EXPECT_EQ(b->voreinstellung(), "");
  EXPECT_EQ(b->eingangsart(), "");
  EXPECT_EQ(b->qualitaetStufe(), "ausgewogen");
}

TEST_F(BrueckeTest, GespeicherteRegelWirdGeprueftUndDieArtAbgeleitet) {
  struct Fall {
    nlohmann::ordered_json ziel, stufe, art;
    const char* voreinstellung;
    const char* qualitaet;
    const char* eingangsart;
  };
  const nlohmann::ordered_json fehlt;
  for (const Fall& f : {
           Fall{"mp4", fehlt, fehlt, "mp4", "ausgewogen", "video"},
           Fall{"mp3", fehlt, fehlt, "mp3", "ausgewogen", ""},  // two kinds
           Fall{"xlsx", fehlt, fehlt, "xlsx", "ausgewogen", ""},  // a table is no tile kind
           Fall{"klein", fehlt, fehlt, "klein", "ausgewogen", ""},
           Fall{"mp4", "beste", "bild", "mp4", "beste", "bild"},  // the pair is not tested
           Fall{"mp4", "", 3, "mp4", "ausgewogen", "video"},      // a kind that is no text
           Fall{"mp4", "kleinste", "film", "mp4", "ausgewogen", "video"},
           Fall{"schnitt", fehlt, fehlt, "", "ausgewogen", ""},
           Fall{"gibtsnicht", false, fehlt, "", "ausgewogen", ""},
       }) {
    cfg.objekt = nlohmann::ordered_json::object();
    if (!f.ziel.is_null()) cfg.objekt["konverter/voreinstellung"] = f.ziel;
    if (!f.stufe.is_null()) cfg.objekt["konverter/qualitaet"] = f.stufe;
    if (!f.art.is_null()) cfg.objekt["konverter/eingangsart"] = f.art;
    auto b = neue_bruecke();
    EXPECT_EQ(b->voreinstellung(), f.voreinstellung) << f.ziel.dump();
    EXPECT_EQ(b->qualitaetStufe(), f.qualitaet) << f.stufe.dump();
    EXPECT_EQ(b->eingangsart(), f.eingangsart) << f.ziel.dump() << f.art.dump();
    // A derived kind is not written back.
    EXPECT_EQ(cfg.sets, 0);
  }
}

TEST_F(BrueckeTest, SetzerSpeichernUndMeldenNurAenderungen) {
  auto b = neue_bruecke();
  QSignalSpy ziel(b.get(), &KonverterBruecke::voreinstellungGeaendert);
  QSignalSpy stufe(b.get(), &KonverterBruecke::qualitaetStufeGeaendert);
  b->setVoreinstellung("webp");
  b->setVoreinstellung("webp");
  b->setVoreinstellung("schnitt");
  b->setQualitaetStufe("ausgewogen");
  b->setQualitaetStufe("mittel");
  b->setQualitaetStufe("klein");
  EXPECT_EQ(ziel.count(), 1);
  EXPECT_EQ(stufe.count(), 1);
  EXPECT_EQ(cfg.sets, 2);
  EXPECT_EQ(cfg.objekt["konverter/voreinstellung"], "webp");
  EXPECT_EQ(cfg.objekt["konverter/qualitaet"], "klein");
  // The kind is left alone by the target.
  EXPECT_EQ(b->eingangsart(), "");
}

TEST_F(BrueckeTest, RegelSetzenPrueftAllesVorDerErstenAenderung) {
  auto b = neue_bruecke();
  QSignalSpy art(b.get(), &KonverterBruecke::eingangsartGeaendert);
  EXPECT_FALSE(b->regelSetzen("video", "mp4", "mittel"));
  EXPECT_FALSE(b->regelSetzen("tabelle", "mp4", ""));
  EXPECT_FALSE(b->regelSetzen("video", "schnitt", ""));
  EXPECT_EQ(cfg.sets, 0);
  EXPECT_EQ(art.count(), 0);

  EXPECT_TRUE(b->regelSetzen("video", "mp4", ""));
  EXPECT_EQ(b->eingangsart(), "video");
  EXPECT_EQ(b->voreinstellung(), "mp4");
  EXPECT_EQ(b->qualitaetStufe(), "ausgewogen");
  EXPECT_EQ(cfg.objekt["konverter/eingangsart"], "video");
  const int sets = cfg.sets;
  EXPECT_TRUE(b->regelSetzen("video", "mp4", "ausgewogen"));
  EXPECT_EQ(cfg.sets, sets);
  EXPECT_EQ(art.count(), 1);
}

TEST_F(BrueckeTest, RegelSetzenMeldetArtZielStufeInDieserReihenfolge) {
  auto b = neue_bruecke();
  std::vector<std::string> folge;
  QObject::connect(b.get(), &KonverterBruecke::eingangsartGeaendert, [&] { folge.push_back("art"); });
  QObject::connect(b.get(), &KonverterBruecke::voreinstellungGeaendert, [&] { folge.push_back("ziel"); });
  QObject::connect(b.get(), &KonverterBruecke::qualitaetStufeGeaendert, [&] {
    // Each value is saved before its signal.
    EXPECT_EQ(cfg.objekt["konverter/qualitaet"], "beste");
    folge.push_back("stufe");
  });
  EXPECT_TRUE(b->regelSetzen("bild", "png", "beste"));
  EXPECT_EQ(folge, (std::vector<std::string>{"art", "ziel", "stufe"}));
}

TEST_F(BrueckeTest, RegelOptionenJeArtMitDemFrageEintragVorn) {
  const QVariantMap o = KonverterBruecke::regelOptionen();
  ASSERT_EQ(o["arten"].toList().size(), 5);
  EXPECT_EQ(o["arten"].toList()[0].toMap()["nameT"].toMap()["k"].toString(), "konv.regel.art.alle");
  const QVariantMap ziele = o["ziele"].toMap();
  const std::vector<std::pair<QString, int>> laengen{{"alle", 2}, {"video", 7}, {"bild", 5}, {"audio", 5},
                                                     {"dokument", 5}};
  for (const auto& [art, n] : laengen) {
    const QVariantList liste = ziele[art].toList();
    ASSERT_EQ(liste.size(), n) << art.toStdString();
    EXPECT_EQ(liste[0].toMap()["nameT"].toMap()["k"].toString(), "konv.regel.ziel.fragen");
  }
  const QVariantMap klein = ziele["alle"].toList()[1].toMap();
  EXPECT_EQ(klein["name"].toString(), "eine kleinere Fassung");
  const QVariantMap nur_ton = ziele["video"].toList()[4].toMap();
  EXPECT_EQ(nur_ton["zusatz"].toString(), "nur Ton");
  EXPECT_EQ(nur_ton["zusatzT"].toMap()["k"].toString(), "konv.regel.zusatz.nurTon");
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
