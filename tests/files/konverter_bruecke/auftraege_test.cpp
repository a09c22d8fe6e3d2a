#include <QSignalSpy>
#include <QUrl>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "bruecke_fixture.h"
#include "data_folders.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele_verstehen.h"
#include "konverter_korpus.h"
#include "test_files.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
namespace korpus = testing::korpus;
using konverter::ausfuehrung::Auftrag;
using konverter::ausfuehrung::Ergebnis;

// The queue's conversion as the test scripts it: each job reports a phase
// and half of its progress, then waits until the test opens the gate (or,
// when `folgt_abbruch`, until the job is cancelled), then does what `tun`
// says.
struct Drehbuch {
  std::mutex m;
  std::condition_variable cv;
  bool offen = true;
  bool folgt_abbruch = true;
  std::vector<Auftrag> auftraege;
  std::function<Ergebnis(const Auftrag&)> tun;

  void oeffnen() {
    std::lock_guard l(m);
    offen = true;
    cv.notify_all();
  }
  konverter::warteschlange::Umwandler umwandler() {
    return [this](const Auftrag& a, const konverter::ausfuehrung::Fortschritt& f, const konverter::fehler::Abbruch& ab) {
      {
        std::lock_guard l(m);
        auftraege.push_back(a);
      }
      if (f.phase) f.phase(konverter::texte::T("konv.phase.test", "Probe"));
      if (f.wert) f.wert(0.5);
      {
        std::unique_lock l(m);
        while (!offen && !(folgt_abbruch && ab.gesetzt())) cv.wait_for(l, std::chrono::milliseconds(5));
      }
      ab.pruefen();
      return tun(a);
    };
  }
};

class AuftragTest : public BrueckeTest {
 protected:
  void SetUp() override {
    BrueckeTest::SetUp();
    dir = testing::fresh_directory("auftraege");
    quelle = dir / "ton.wav";
    fs::copy_file(korpus::ordner() / "ton.wav", quelle);
    buch.tun = [this](const Auftrag& a) {
      Ergebnis e;
      e.quelle = a.quelle;
      e.ausgabe = dir / ("aus_" + a.id + ".mp3");
      testing::write_file(e.ausgabe, "klein");
      e.groesse_vorher = 88244;
      e.groesse_nachher = 5;
      e.hinweise = {konverter::texte::T("konv.h.test", "Kleiner geworden")};
      return e;
    };
    Zugaenge z;
    z.umwandler = buch.umwandler();
    z.explorer = [this](const std::string& p) { gezeigt.push_back(p); };
    z.oeffner = [this](const std::string& p) {
      if (oeffner_scheitert) throw std::runtime_error("kein Programm");
      geoeffnet.push_back(p);
    };
    b = std::make_unique<KonverterBruecke>(nullptr, &cfg, std::move(z));
  }
  void TearDown() override {
    buch.oeffnen();
    b.reset();
    BrueckeTest::TearDown();
  }
  QString ablegen() { return b->ablegen({QString::fromStdString(quelle.string())})[0].toMap()["auftragId"].toString(); }

  Drehbuch buch;
  std::vector<std::string> gezeigt, geoeffnet;
  bool oeffner_scheitert = false;
  fs::path dir, quelle;
  std::unique_ptr<KonverterBruecke> b;
};

TEST_F(AuftragTest, FertigerAuftragMeldetVollenFortschrittVorFertigUndVergisstDieAkte) {
  const QString id = ablegen();
  std::vector<std::string> folge;
  QObject::connect(b.get(), &KonverterBruecke::fortschritt, [&](const QString&, double w) {
    folge.push_back("fortschritt " + std::to_string(w).substr(0, 3));
  });
  QObject::connect(b.get(), &KonverterBruecke::phase, [&](const QString&, const QString& t, const QVariantMap& s) {
    folge.push_back("phase " + t.toStdString() + " " + s["k"].toString().toStdString());
  });
  QSignalSpy fertig(b.get(), &KonverterBruecke::fertig);
  ASSERT_TRUE(b->starten(id, "mp3", "ausgewogen", 0));
  // Nothing is handled inside the slot: "eingereiht" comes after it returned.
  EXPECT_TRUE(folge.empty());
  ASSERT_TRUE(fertig.wait(20000));
  EXPECT_EQ(folge, (std::vector<std::string>{"phase Probe konv.phase.test", "fortschritt 0.5", "fortschritt 1.0"}));
  const QString pfad = fertig[0][1].toString();
  EXPECT_EQ(fertig[0][2].toString(), "88 KB");
  EXPECT_EQ(fertig[0][3].toString(), "5 B");
  const QVariantMap info = b->ergebnisInfo(id);
  EXPECT_EQ(info.size(), 21);
  EXPECT_EQ(info["status"].toString(), "fertig");
  EXPECT_EQ(info["ergebnisPfad"].toString(), pfad);
  EXPECT_EQ(info["phase"].toString(), "");
  EXPECT_EQ(info["hinweiseT"].toList()[0].toMap()["k"].toString(), "konv.h.test");
  EXPECT_EQ(b->hinweise(id), QVariantList{"Kleiner geworden"});
  EXPECT_EQ(b->zustandAbholen().size(), 1);
  // A finished job's file must be dropped anew.
  QSignalSpy fehler(b.get(), &KonverterBruecke::fehlgeschlagen);
  EXPECT_FALSE(b->starten(id, "mp3", "ausgewogen", 0));
  EXPECT_EQ(b->fehlerInfo(id)["k"].toString(), "konv.m.nichtBereit");
}

TEST_F(AuftragTest, ZweiterStartWaehrendDesLaufsWirdStillAbgelehnt) {
  buch.offen = false;
  const QString id = ablegen();
  QSignalSpy fehler(b.get(), &KonverterBruecke::fehlgeschlagen);
  ASSERT_TRUE(b->starten(id, "mp3", "ausgewogen", 0));
  EXPECT_FALSE(b->starten(id, "mp3", "beste", 0));
  EXPECT_EQ(fehler.count(), 0);
  EXPECT_EQ(b->ergebnisInfo(id)["status"].toString(), "laeuft");
  b->zustandVergessen({id});
  EXPECT_EQ(b->zustandAbholen().size(), 1);
}

TEST_F(AuftragTest, NachAngenommenemAbbruchNeuerLaufUndDieSpaetenEreignisseDesAltenFallenWeg) {
  buch.offen = false;
  buch.folgt_abbruch = false;
  const QString id = ablegen();
  QSignalSpy abgebrochen(b.get(), &KonverterBruecke::abgebrochen);
  QSignalSpy fertig(b.get(), &KonverterBruecke::fertig);
  ASSERT_TRUE(b->starten(id, "mp3", "ausgewogen", 0));
  QSignalSpy halb(b.get(), &KonverterBruecke::fortschritt);
  ASSERT_TRUE(halb.wait(20000));  // the first run has begun
  b->abbrechen(id);
  EXPECT_EQ(abgebrochen.count(), 0);
  ASSERT_TRUE(b->starten(id, "m4a", "ausgewogen", 0));
  buch.oeffnen();
  ASSERT_TRUE(fertig.wait(20000));
  EXPECT_EQ(abgebrochen.count(), 0);
  ASSERT_EQ(buch.auftraege.size(), 2u);
  EXPECT_NE(buch.auftraege[0].id, buch.auftraege[1].id);
  EXPECT_EQ(b->ergebnisInfo(id)["zielId"].toString(), "m4a");
}

TEST_F(AuftragTest, AbbruchEinesWartendenUndEinesNieGestartetenAuftrags) {
  const QString nie = ablegen();
  QSignalSpy abgebrochen(b.get(), &KonverterBruecke::abgebrochen);
  b->abbrechen(nie);
  ASSERT_EQ(abgebrochen.count(), 1);
  b->abbrechen("unbekannt");
  EXPECT_EQ(abgebrochen.count(), 1);

  buch.offen = false;
  const QString id = ablegen();
  ASSERT_TRUE(b->starten(id, "mp3", "ausgewogen", 0));
  b->abbrechen(id);
  ASSERT_TRUE(abgebrochen.wait(20000));
  EXPECT_EQ(abgebrochen.last()[0].toString(), id);
  EXPECT_TRUE(b->ergebnisInfo(id).isEmpty());
  EXPECT_TRUE(b->zustandAbholen().isEmpty());
  // The record stays: the job may start again.
  buch.oeffnen();
  EXPECT_TRUE(b->starten(id, "mp3", "ausgewogen", 0));
}

TEST_F(AuftragTest, FehlerDerUmwandlungWirdGemeldetUndDerAuftragDarfWieder) {
  buch.tun = [](const Auftrag&) -> Ergebnis { throw std::runtime_error("irgendwas"); };
  const QString id = ablegen();
  QSignalSpy fehler(b.get(), &KonverterBruecke::fehlgeschlagen);
  ASSERT_TRUE(b->starten(id, "mp3", "ausgewogen", 0));
  ASSERT_TRUE(fehler.wait(20000));
  EXPECT_EQ(b->fehlerInfo(id)["k"].toString(), "konv.m.unbekannt");
  const QVariantMap info = b->ergebnisInfo(id);
  EXPECT_EQ(info["status"].toString(), "fehler");
  EXPECT_EQ(info["fehlerText"].toString(), fehler[0][1].toString());
  EXPECT_EQ(b->zustandAbholen().size(), 1);
  b->zustandVergessen({id, QVariant()});
  EXPECT_TRUE(b->zustandAbholen().isEmpty());
  EXPECT_EQ(b->fehlerInfo(id)["k"].toString(), "konv.m.unbekannt");
  EXPECT_TRUE(b->starten(id, "mp3", "ausgewogen", 0));
}

TEST_F(AuftragTest, AbgelehnteStartsNennenIhrenGrund) {
  const QString id = ablegen();
  QSignalSpy fehler(b.get(), &KonverterBruecke::fehlgeschlagen);
  struct Fall {
    QString id, ziel, key;
  };
  for (const Fall& f : {Fall{"gibtsnicht", "mp3", "konv.m.nichtBereit"}, Fall{"gibtsnicht", "", "konv.m.nichtBereit"},
                        Fall{id, "docx", "konv.m.passtNicht"}}) {
    EXPECT_FALSE(b->starten(f.id, f.ziel, "ausgewogen", 0));
    EXPECT_EQ(b->fehlerInfo(f.id)["k"].toString(), f.key) << f.ziel.toStdString();
  }
  EXPECT_EQ(fehler.count(), 3);
  b->schliessen();
  EXPECT_FALSE(b->starten(id, "mp3", "ausgewogen", 0));
  EXPECT_EQ(b->fehlerInfo(id)["k"].toString(), "konv.m.beendet");
}

TEST_F(AuftragTest, VerstehenZielOhneAusgabenZeigtNieDieQuelle) {
  konverter::ziele_verstehen::registriere({.id = "v_probe",
                                           .name = konverter::texte::T("Probe"),
                                           .endung = ".txt",
                                           .typen = {konverter::erkennung::Typ::AUDIO},
                                           .ausfuehren = {},
                                           .pruefe = {},
                                           .ordnung = 10,
                                           .hinweis = {}});
  buch.tun = [](const Auftrag& a) {
    Ergebnis e;
    e.ausgabe = a.quelle;
    e.gruppe = "verstehen";
    e.sitzung_id = "sitzung1";
    return e;
  };
  const QString id = ablegen();
  QSignalSpy fertig(b.get(), &KonverterBruecke::fertig);
  ASSERT_TRUE(b->starten(id, "v_probe", "", 0));
  ASSERT_TRUE(fertig.wait(20000));
  konverter::ziele_verstehen::entferne("v_probe");
  EXPECT_EQ(fertig[0][1].toString(), "");
  EXPECT_EQ(b->ergebnisInfo(id)["ergebnisPfad"].toString(), "");
  EXPECT_EQ(b->ergebnisInfo(id)["sitzungId"].toString(), "sitzung1");
  EXPECT_EQ(b->ergebnisInfo(id)["gruppe"].toString(), "verstehen");
  EXPECT_FALSE(b->ausgabeVerwerfen(id));
  EXPECT_TRUE(fs::exists(quelle));
}

TEST_F(AuftragTest, NeueDateiVerwerfenGehtEinmalUndNurSolangeSieDaIst) {
  QSignalSpy fertig(b.get(), &KonverterBruecke::fertig);
  const QString a = ablegen(), c = ablegen();
  ASSERT_TRUE(b->starten(a, "mp3", "ausgewogen", 0));
  ASSERT_TRUE(b->starten(c, "mp3", "ausgewogen", 0));
  while (fertig.count() < 2) ASSERT_TRUE(fertig.wait(20000));
  const fs::path neu = b->ergebnisInfo(a)["ergebnisPfad"].toString().toStdString();
  EXPECT_TRUE(b->ausgabeVerwerfen(a));
  EXPECT_FALSE(fs::exists(neu));
  EXPECT_TRUE(b->ergebnisInfo(a)["verworfen"].toBool());
  EXPECT_FALSE(b->ausgabeVerwerfen(a));
  fs::remove(b->ergebnisInfo(c)["ergebnisPfad"].toString().toStdString());
  EXPECT_FALSE(b->ausgabeVerwerfen(c));
  EXPECT_TRUE(fs::exists(quelle));
}

TEST_F(AuftragTest, FolgeOptionenFuellenDieSpracheUndDieGegebenenWerteGewinnen) {
  konverter::ziele_verstehen::registriere({.id = "v_uebersetzt",
                                           .name = konverter::texte::T("Übersetzt"),
                                           .endung = ".txt",
                                           .typen = {konverter::erkennung::Typ::AUDIO},
                                           .ausfuehren = {},
                                           .pruefe = {},
                                           .ordnung = 30,
                                           .hinweis = {}});
  QSignalSpy fertig(b.get(), &KonverterBruecke::fertig);
  ASSERT_TRUE(b->starten(ablegen(), "v_uebersetzt", "", 0));
  ASSERT_TRUE(b->startenMit(ablegen(), "v_uebersetzt", "", 0, {{"sprache", "fr"}, {"stil", "kurz"}}));
  ASSERT_TRUE(b->startenMit(ablegen(), "mp3", "klein", 2.5, {}));
  while (fertig.count() < 3) ASSERT_TRUE(fertig.wait(20000));
  konverter::ziele_verstehen::entferne("v_uebersetzt");
  ASSERT_EQ(buch.auftraege.size(), 3u);
  EXPECT_EQ(buch.auftraege[0].extra, (nlohmann::ordered_json{{"sprache", "en"}}));
  EXPECT_EQ(buch.auftraege[0].optionen.extra, buch.auftraege[0].extra);
  EXPECT_EQ(buch.auftraege[1].extra["sprache"], "fr");
  EXPECT_EQ(buch.auftraege[1].extra["stil"], "kurz");
  EXPECT_FALSE(buch.auftraege[2].optionen.extra);
  EXPECT_EQ(buch.auftraege[2].optionen.zielgroesse_mb, 2.5);
  EXPECT_EQ(buch.auftraege[2].optionen.qualitaet, konverter::ziele::Qualitaet::KLEINSTE);
  EXPECT_TRUE(buch.auftraege[2].quellen.empty());
}

TEST_F(AuftragTest, HoechstensZweihundertStaendeDieAeltestenGehenZuerst) {
  buch.offen = false;
  std::vector<QString> ids;
  QVariantList alle;
  for (int i = 0; i < 201; ++i) alle.append(QString::fromStdString(quelle.string()));
  for (const auto& v : b->ablegen(alle)) ids.push_back(v.toMap()["auftragId"].toString());
  for (const auto& id : ids) ASSERT_TRUE(b->starten(id, "mp3", "ausgewogen", 0));
  EXPECT_TRUE(b->ergebnisInfo(ids.front()).isEmpty());
  EXPECT_FALSE(b->ergebnisInfo(ids[1]).isEmpty());
  EXPECT_EQ(b->zustandAbholen().size(), 200);
}

TEST_F(AuftragTest, EreignisseNachDemEndeDerBrueckeFallenWeg) {
  buch.offen = false;
  ASSERT_TRUE(b->starten(ablegen(), "mp3", "ausgewogen", 0));
  QSignalSpy halb(b.get(), &KonverterBruecke::fortschritt);
  ASSERT_TRUE(halb.wait(20000));
  // The end cancels the waiting job; its "abgebrochen" comes from the
  // worker after the bridge is gone and must find nothing to call.
  b.reset();
  QCoreApplication::processEvents();
  std::lock_guard l(buch.m);
  EXPECT_EQ(buch.auftraege.size(), 1u);
}

TEST_F(AuftragTest, NurEigeneAusgabenWerdenGezeigtUndGeoeffnet) {
  QSignalSpy fertig(b.get(), &KonverterBruecke::fertig);
  const QString a = ablegen();
  ASSERT_TRUE(b->starten(a, "mp3", "ausgewogen", 0));
  ASSERT_TRUE(fertig.wait(20000));
  const QString aus = fertig[0][1].toString();
  const std::string aus_s = aus.toStdString();
  for (const QString& form : {aus, QUrl::fromLocalFile(aus).toString(), "  " + aus + " "}) {
    b->oeffnen(form);
    b->ordnerZeigen(form);
  }
  EXPECT_EQ(geoeffnet, std::vector<std::string>(3, aus_s));
  EXPECT_EQ(gezeigt, std::vector<std::string>(3, aus_s));
  // The source beside it, another spelling of the name, a folder, nothing.
  // Here "A" and "a" are two files: folding the case as Windows does would
  // open a file the converter never wrote.
  const fs::path gross = fs::path(aus_s).parent_path() / QString::fromStdString(fs::path(aus_s).filename().string()).toUpper().toStdString();
  testing::write_file(gross, "fremd");
  for (const QString& fremd : {QString::fromStdString(quelle.string()), QString::fromStdString(gross.string()),
                               QString::fromStdString(dir.string()), QString()}) {
    b->oeffnen(fremd);
    b->ordnerZeigen(fremd);
  }
  EXPECT_EQ(geoeffnet.size(), 3u);
  EXPECT_EQ(gezeigt.size(), 3u);
  oeffner_scheitert = true;
  b->oeffnen(aus);
  auto zeilen = fang->zeilen();
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(), "Konverter: Datei nicht geöffnet"), 1);
  // Once discarded it is no longer ours, even when a file of that name comes back.
  ASSERT_TRUE(b->ausgabeVerwerfen(a));
  testing::write_file(aus_s, "neu");
  oeffner_scheitert = false;
  b->oeffnen(aus);
  b->ordnerZeigen(aus);
  EXPECT_EQ(geoeffnet.size(), 3u);
  EXPECT_EQ(gezeigt.size(), 3u);
}

TEST(WeiterOptionen, SpracheDerOberflaecheZuerstUndNieAlsVorgabe) {
  struct Fall {
    std::string sprache;
    QStringList werte;
    QString standard;
  };
  for (const Fall& f : {Fall{"de", {"de", "en", "es", "fr"}, "en"}, Fall{"en", {"en", "de", "es", "fr"}, "de"},
                        Fall{"fr", {"fr", "en", "de", "es"}, "en"}, Fall{"it", {"it", "en", "de", "es"}, "en"},
                        Fall{"", {"en", "de", "es", "fr"}, "en"}, Fall{"xx", {"en", "de", "es", "fr"}, "en"}}) {
    nachbarn() = {};
    nachbarn().sprache = [&] { return f.sprache; };
    const QVariantList o = weiter_optionen("v_uebersetzt");
    ASSERT_EQ(o.size(), 1);
    const QVariantMap m = o[0].toMap();
    QStringList werte;
    for (const auto& w : m["werte"].toList()) werte << w.toMap()["wert"].toString();
    EXPECT_EQ(werte, f.werte) << f.sprache;
    EXPECT_EQ(m["standard"].toString(), f.standard) << f.sprache;
    EXPECT_EQ(m["name"].toString(), "Übersetzen nach");
  }
  nachbarn() = {};
  EXPECT_TRUE(weiter_optionen("mp3").isEmpty());
}

// The card's option fields: the translation's language from the bridge, a
// workshop target's fields from the core as they are, nothing elsewhere.
TEST_F(AuftragTest, OptionenFuerFolgeZieleUndWerkstatt) {
  struct Fall {
    QString ziel;
    QStringList schluessel;
  };
  for (const Fall& f : {Fall{"v_uebersetzt", {"sprache"}}, Fall{"stille", {"ab_s", "behalten_s"}},
                        Fall{"vorlesen", {"stimme", "format", "sprache", "kapitelpause_s"}}, Fall{"mp3", {}},
                        Fall{"", {}}}) {
    QStringList namen;
    const QVariantList o = b->optionenFuer(f.ziel);
    for (const QVariant& v : o) namen << v.toMap()["schluessel"].toString();
    EXPECT_EQ(namen, f.schluessel) << f.ziel.toStdString();
  }
  const QVariantMap ab = b->optionenFuer("stille")[0].toMap();
  EXPECT_EQ(ab.keys(), (QStringList{"bis", "name", "schluessel", "standard", "typ", "von"}));
  EXPECT_EQ(ab["typ"].toString(), "zahl");
  EXPECT_DOUBLE_EQ(ab["standard"].toDouble(), 0.7);
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
