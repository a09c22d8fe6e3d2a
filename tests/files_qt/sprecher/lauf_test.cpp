#include <QSignalSpy>

#include <gtest/gtest.h>

#include <new>

#include <pthread.h>

#include "aufbau.h"

namespace quorvel::sprecher::qt::test {
namespace {

TEST(SprecherText, FaelltAufDenDeutschenTextZurueck) {
  const auto leer = [](const QString&, const QString&) { return QString(); };
  const auto wirft = [](const QString&, const QString&) -> QString { throw std::runtime_error("x"); };
  const auto uebersetzt = [](const QString& k, const QString&) { return k == "sprecher_fehler_abbruch" ? QString("Cancelled.") : QString(); };
  EXPECT_EQ(_text("gibt_es_nicht"), QString::fromUtf8("Die Sprechertrennung ist fehlgeschlagen."));
  EXPECT_EQ(_text("laeuft", leer), QString::fromUtf8("Es läuft schon eine Sprechertrennung."));
  EXPECT_EQ(_text("laeuft", wirft), QString::fromUtf8("Es läuft schon eine Sprechertrennung."));
  EXPECT_EQ(_text("abgebrochen", uebersetzt), QString("Cancelled."));
  EXPECT_EQ(_text("aufnahme"), QString::fromUtf8("Die Aufnahme wurde nicht gefunden."));
}

TEST(SprecherLauf, NeueBrueckeRuhtUndZeigtJedeEigenschaft) {
  Aufbau a;
  a.mit_cloud = false;
  auto b = a.machen();
  EXPECT_FALSE(b->property("laeuft").toBool());
  EXPECT_EQ(b->property("fortschritt").toDouble(), 0.0);
  EXPECT_EQ(b->property("phase").toString(), QString());
  EXPECT_FALSE(b->property("cloudMoeglich").toBool());
  EXPECT_FALSE(b->property("cloudZugestimmt").toBool());
  const QVariantList palette = b->property("palette").toList();
  ASSERT_EQ(palette.size(), 8);
  EXPECT_EQ(palette.front().toString(), QString("#7AA2F7"));
  EXPECT_EQ(palette.back().toString(), QString("#C0CAF5"));
  // Every declared property reads without failing.
  const QMetaObject* mo = b->metaObject();
  for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
    EXPECT_TRUE(mo->property(i).read(b.get()).isValid()) << mo->property(i).name();
  Aufbau mit;
  EXPECT_TRUE(mit.machen()->cloudMoeglich());
}

TEST(SprecherLauf, ErgebnisWirdGespeichertDannFertigDannGeaendert) {
  Aufbau a;
  a.ablage->anlegen("s1");
  auto b = a.machen();
  std::vector<std::string> reihe;
  QObject::connect(b.get(), &SprecherBruecke::fertig, [&](const QString& sid, int n) {
    reihe.push_back("fertig " + sid.toStdString() + " " + std::to_string(n));
    EXPECT_EQ(a.ablage->geschrieben, 1);  // stored before it is announced
  });
  QObject::connect(b.get(), &SprecherBruecke::geaendert,
                   [&](const QString& sid) { reihe.push_back("geaendert " + sid.toStdString()); });
  QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
  b->starten("s1", 0, "lokal");
  EXPECT_TRUE(b->laeuft());
  EXPECT_EQ(b->phase(), QString("laden"));
  ASSERT_TRUE(ruhig(*b));
  EXPECT_EQ(reihe, (std::vector<std::string>{"fertig s1 2", "geaendert s1"}));
  EXPECT_TRUE(fehler.isEmpty());
  EXPECT_FALSE(b->laeuft());
  EXPECT_EQ(b->phase(), QString("stimmen"));  // the last phase stays
  const Json gespeichert = a.ablage->von("s1");
  EXPECT_EQ(gespeichert["sprecher"]["weg"], "lokal");
  EXPECT_EQ(gespeichert["saetze"][0]["sprecher"], "S1");
  EXPECT_EQ(gespeichert["saetze"][1]["sprecher"], "S2");
  EXPECT_EQ(gespeichert["saetze"][0]["text"], "Hallo");
  EXPECT_EQ(a.lokal->geschlossen.load(), 1);  // models freed after the run
}

TEST(SprecherLauf, SprecherzahlAusserhalbEinsBisAchtHeisstAutomatisch) {
  const std::vector<std::pair<int, std::optional<double>>> faelle = {
      {0, std::nullopt}, {9, std::nullopt}, {-1, std::nullopt}, {1, 1.0}, {8, 8.0}, {3, 3.0}};
  for (const auto& [ein, erwartet] : faelle) {
    Aufbau a;
    a.ablage->anlegen("s");
    auto b = a.machen();
    b->starten("s", ein, "lokal");
    ASSERT_TRUE(ruhig(*b));
    ASSERT_EQ(a.lokal->anzahlen.size(), 1u);
    EXPECT_EQ(a.lokal->anzahlen[0], erwartet) << ein;
    EXPECT_EQ(a.ablage->von("s")["sprecher"]["anzahl_vorgabe"],
              erwartet ? Json(static_cast<long long>(*erwartet)) : Json()) << ein;
  }
}

TEST(SprecherLauf, NurGenauCloudNimmtDieCloud) {
  for (const QString& weg : {QString("Cloud"), QString(""), QString("CLOUD"), QString("lokal")}) {
    Aufbau a;
    a.zustimmung->ja = true;
    a.ablage->anlegen("s");
    auto b = a.machen();
    b->starten("s", 0, weg);
    ASSERT_TRUE(ruhig(*b));
    EXPECT_EQ(a.lokal->aufrufe.load(), 1) << weg.toStdString();
    EXPECT_EQ(a.ablage->von("s")["sprecher"]["weg"], "lokal");
  }
}

TEST(SprecherLauf, ZweiterStartWaehrendEinesLaufsWirdAbgelehnt) {
  Aufbau a;
  a.lokal->sofort = false;
  a.ablage->anlegen("s1");
  a.ablage->anlegen("s2");
  auto b = a.machen();
  QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
  QSignalSpy fertig(b.get(), &SprecherBruecke::fertig);
  b->starten("s1", 0, "lokal");
  const auto lauf = b->_lauf();
  b->starten("s2", 0, "lokal");
  b->neuRechnen("s2", 2);
  ASSERT_EQ(fehler.size(), 2);
  EXPECT_EQ(fehler[0][0].toString(), QString("s2"));
  EXPECT_EQ(codes(fehler), (QStringList{"laeuft", "laeuft"}));
  EXPECT_EQ(fehler[0][2].toString(), QString::fromUtf8("Es läuft schon eine Sprechertrennung."));
  EXPECT_EQ(b->_lauf(), lauf);
  a.lokal->freigeben();
  ASSERT_TRUE(ruhig(*b));
  ASSERT_EQ(fertig.size(), 1);  // the first run still ends as usual
  EXPECT_EQ(fertig[0][0].toString(), QString("s1"));
}

TEST(SprecherLauf, StartablehnungenLassenDieBrueckeRuhen) {
  struct Fall {
    const char* name;
    bool cloud_fabrik;
    bool zustimmung;
    bool schluessel;
    bool aufnahme;
    QString weg;
    QString code;
    int schluessel_gelesen;
  };
  const std::vector<Fall> faelle = {
      {"ohne Zustimmung", true, false, true, true, "cloud", "keine_zustimmung", 0},
      {"ohne Schluessel", true, true, false, true, "cloud", "kein_schluessel", 1},
      {"ohne Cloud-Weg", false, true, true, true, "cloud", "kein_schluessel", 0},
      {"ohne Aufnahme", true, true, true, false, "lokal", "aufnahme", 0},
  };
  for (const Fall& f : faelle) {
    Aufbau a;
    a.mit_cloud = f.cloud_fabrik;
    a.zustimmung->ja = f.zustimmung;
    a.cloud_schluessel = f.schluessel;
    if (f.aufnahme) a.ablage->anlegen("s");
    auto b = a.machen();
    QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
    QSignalSpy zustand(b.get(), &SprecherBruecke::zustandGeaendert);
    b->starten("s", 0, f.weg);
    ASSERT_EQ(fehler.size(), 1) << f.name;
    EXPECT_EQ(fehler[0][1].toString(), f.code) << f.name;
    EXPECT_FALSE(b->laeuft()) << f.name;
    EXPECT_EQ(b->_lauf(), 0u) << f.name;
    EXPECT_EQ(b->_faeden(), 0u) << f.name;
    EXPECT_TRUE(zustand.isEmpty()) << f.name;
    EXPECT_EQ(a.schluessel_gelesen->load(), f.schluessel_gelesen) << f.name;
    EXPECT_EQ(a.lokal->aufrufe.load(), 0) << f.name;
  }
}

TEST(SprecherLauf, EineWerfendeStartpruefungMeldetRechnenUndRuht) {
  Aufbau a;
  a.ablage->anlegen("s");
  a.teile.cloud = [] () -> std::shared_ptr<Cloud> { throw std::runtime_error("kaputt"); };
  a.mit_cloud = false;
  auto b = a.machen();
  QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
  QSignalSpy fertig(b.get(), &SprecherBruecke::fertig);
  b->starten("s", 0, "cloud");
  ASSERT_EQ(fehler.size(), 1);
  EXPECT_EQ(fehler[0][1].toString(), QString("rechnen"));
  EXPECT_FALSE(b->laeuft());
  EXPECT_EQ(b->_lauf(), 0u);
  EXPECT_TRUE(fertig.isEmpty());
}

TEST(SprecherLauf, AbbruchMeldetGenauEinmalUndDerSpaeteRestVerfaellt) {
  Aufbau a;
  a.lokal->sofort = false;
  a.ablage->anlegen("s");
  auto b = a.machen();
  QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
  QSignalSpy fertig(b.get(), &SprecherBruecke::fertig);
  QSignalSpy zustand(b.get(), &SprecherBruecke::zustandGeaendert);
  b->starten("s", 0, "lokal");
  b->abbrechen();
  EXPECT_FALSE(b->laeuft());
  ASSERT_EQ(fehler.size(), 1);
  EXPECT_EQ(fehler[0][0].toString(), QString("s"));
  EXPECT_EQ(fehler[0][1].toString(), QString("abgebrochen"));
  EXPECT_EQ(fehler[0][2].toString(), QString("Abgebrochen."));
  // The engine honours the flag and its "abgebrochen" arrives late.
  ASSERT_TRUE(ruhig(*b));
  EXPECT_EQ(fehler.size(), 1);
  EXPECT_TRUE(fertig.isEmpty());
  EXPECT_EQ(a.ablage->geschrieben, 0);
}

TEST(SprecherLauf, SpaeteEreignisseEinesAbgebrochenenLaufsVerfallen) {
  Aufbau a;
  a.lokal->sofort = false;
  a.ablage->anlegen("s");
  auto b = a.machen();
  QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
  QSignalSpy fertig(b.get(), &SprecherBruecke::fertig);
  b->starten("s", 0, "lokal");
  const auto alt = b->_lauf();
  b->abbrechen();
  b->starten("s", 0, "lokal");  // at once again
  ASSERT_TRUE(b->laeuft());
  ASSERT_NE(b->_lauf(), alt);
  Ereignis stand;
  stand.art = Ereignis::Art::Stand;
  stand.lauf = alt;
  stand.sitzung = "s";
  stand.anteil = 0.9;
  stand.phase = "alt";
  b->_verarbeiten(stand);
  Ereignis spaet;
  spaet.art = Ereignis::Art::Fertig;
  spaet.lauf = alt;
  spaet.sitzung = "s";
  spaet.ergebnis = std::make_shared<const trennung::Ergebnis>(zwei_sprecher());
  spaet.weg = "lokal";
  b->_verarbeiten(spaet);
  EXPECT_NE(b->fortschritt(), 0.9);
  EXPECT_NE(b->phase(), QString("alt"));
  EXPECT_TRUE(b->laeuft());
  EXPECT_TRUE(fertig.isEmpty());
  EXPECT_EQ(a.ablage->geschrieben, 0);
  a.lokal->freigeben();
  ASSERT_TRUE(ruhig(*b));
  EXPECT_EQ(fertig.size(), 1);
  EXPECT_EQ(codes(fehler), QStringList{"abgebrochen"});
}

TEST(SprecherLauf, AbbruchOhneLaufSendetNichts) {
  Aufbau a;
  auto b = a.machen();
  QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
  QSignalSpy zustand(b.get(), &SprecherBruecke::zustandGeaendert);
  b->abbrechen();
  EXPECT_TRUE(fehler.isEmpty());
  EXPECT_TRUE(zustand.isEmpty());
  EXPECT_EQ(b->_lauf(), 0u);
}

TEST(SprecherLauf, FehlerDerArbeitKommenMitIhremCode) {
  struct Fall {
    const char* name;
    std::function<ton::Ton()> laden;
    QString code;
  };
  const std::vector<Fall> faelle = {
      {"zu kurz", [] () -> ton::Ton { throw fehler::SprecherFehler("zu_kurz"); }, "zu_kurz"},
      {"Datei", [] () -> ton::Ton { throw fehler::SprecherFehler("datei", "keine_tonspur"); }, "datei"},
      {"Speicher", [] () -> ton::Ton { throw std::bad_alloc(); }, "speicher"},
      {"anderes", [] () -> ton::Ton { throw std::runtime_error("irgendwas"); }, "rechnen"},
  };
  for (const Fall& f : faelle) {
    Aufbau a;
    a.ablage->anlegen("s");
    a.teile.laden = [&](const std::filesystem::path&, const core::CancelEvent*) { return f.laden(); };
    auto b = a.machen();
    QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
    b->starten("s", 0, "lokal");
    ASSERT_TRUE(ruhig(*b)) << f.name;
    EXPECT_EQ(codes(fehler), QStringList{f.code}) << f.name;
    EXPECT_FALSE(b->laeuft()) << f.name;
    EXPECT_EQ(a.ablage->geschrieben, 0) << f.name;
    EXPECT_EQ(a.lokal->geschlossen.load(), 1) << f.name;
  }
}

TEST(SprecherLauf, EinVerweigertesSpeichernMeldetRechnenOhneFertig) {
  Aufbau a;
  a.ablage->anlegen("s");
  a.ablage->speichern_wirft = true;
  auto b = a.machen();
  QSignalSpy fehler(b.get(), &SprecherBruecke::fehler);
  QSignalSpy fertig(b.get(), &SprecherBruecke::fertig);
  QSignalSpy geaendert(b.get(), &SprecherBruecke::geaendert);
  b->starten("s", 0, "lokal");
  ASSERT_TRUE(ruhig(*b));
  EXPECT_EQ(codes(fehler), QStringList{"rechnen"});
  EXPECT_TRUE(fertig.isEmpty());
  EXPECT_TRUE(geaendert.isEmpty());
  EXPECT_FALSE(b->laeuft());
}

TEST(SprecherLauf, CloudSaetzeNurInEineAufnahmeOhneEigeneSaetze) {
  for (const bool eigene : {true, false}) {
    Aufbau a;
    a.zustimmung->ja = true;
    a.ablage->anlegen("s", eigene ? aufnahme_zwei_saetze() : Json::parse(R"({"saetze":[]})"));
    auto b = a.machen();
    b->starten("s", 0, "cloud");
    ASSERT_TRUE(ruhig(*b));
    const Json d = a.ablage->von("s");
    EXPECT_EQ(d["sprecher"]["weg"], "cloud");
    EXPECT_EQ(d["saetze"][0]["text"], eigene ? "Hallo" : "Aus der Cloud");
    EXPECT_EQ(d["saetze"].size(), eigene ? 2u : 1u);
    EXPECT_EQ(a.lokal->aufrufe.load(), 0);
  }
}

TEST(SprecherLauf, VorlageOhnePlatzhalterGibtStandardnamen) {
  Aufbau a;
  a.ablage->anlegen("s");
  a.teile.uebersetzen = [](const QString& k, const QString& r) {
    return k == "sprecher_label" ? QStringLiteral("Speaker") : r;
  };
  auto b = a.machen();
  EXPECT_EQ(b->_vorlage(), QString("Sprecher {n}"));
  b->starten("s", 0, "lokal");
  ASSERT_TRUE(ruhig(*b));
  const QVariantList l = b->liste("s");
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[0].toMap()["name"].toString(), QString("Sprecher 1"));
  EXPECT_EQ(l[1].toMap()["name"].toString(), QString("Sprecher 2"));
}

TEST(SprecherLauf, DiktatPruefungReichtBisZurEngine) {
  Aufbau a;
  a.ablage->anlegen("s");
  std::atomic<int> gefragt{0};
  a.teile.diktat_aktiv = [&] {
    ++gefragt;
    return false;
  };
  class Fragend : public FakeLokal {
   public:
    trennung::Ergebnis trenne(std::span<const float> x, const trennung::LaufOptionen& o) override {
      if (o.diktat_aktiv) o.diktat_aktiv();
      return FakeLokal::trenne(x, o);
    }
  };
  a.lokal = std::make_shared<Fragend>();
  auto b = a.machen();
  b->starten("s", 0, "lokal");
  ASSERT_TRUE(ruhig(*b));
  EXPECT_EQ(gefragt.load(), 1);
}

TEST(SprecherLauf, ZerstoerungBrichtAbUndWartetAufDenFaden) {
  Aufbau a;
  a.lokal->sofort = false;
  a.ablage->anlegen("s");
  auto b = a.machen();
  b->starten("s", 0, "lokal");
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.lokal->aufrufe == 1; }, 20000));
  b.reset();  // cancels the run and joins its worker
  EXPECT_EQ(a.lokal->geschlossen.load(), 1);
  EXPECT_EQ(a.ablage->geschrieben, 0);
}

}  // namespace
}  // namespace quorvel::sprecher::qt::test

namespace quorvel::sprecher::qt::test {
namespace {

std::string faden_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(SprecherFaeden, LaufUndDownloadRechnenAufIhrenBenanntenFaeden) {
  class Namensleser : public FakeLokal {
   public:
    trennung::Ergebnis trenne(std::span<const float> x, const trennung::LaufOptionen& o) override {
      gesehen = faden_name();
      return FakeLokal::trenne(x, o);
    }
    std::string gesehen;
  };
  Aufbau a;
  auto leser = std::make_shared<Namensleser>();
  a.lokal = leser;
  a.ablage->anlegen("s");
  std::string download_faden;
  Modelle m;
  m.laden_erlaubt = [] { return true; };
  m.fehlende = [&](std::string_view) {
    download_faden = faden_name();
    return std::vector<std::string>();
  };
  m.lieferbar = [](std::string_view) { return false; };
  m.groesse = [](std::string_view) { return std::uintmax_t(0); };
  a.teile.modelle = m;
  auto b = a.machen();
  QSignalSpy geladen(b.get(), &SprecherBruecke::modelleGeladen);
  b->starten("s", 0, "lokal");
  b->modelleLaden();
  ASSERT_TRUE(ruhig(*b));
  EXPECT_EQ(leser->gesehen, "sprecher");
  EXPECT_EQ(download_faden, "sprecher-modell");
  EXPECT_EQ(geladen.size(), 1);
}

}  // namespace
}  // namespace quorvel::sprecher::qt::test
