// The cloud recognition key: the bridge only passes it on and shows the
// state of the last check; the key itself never stays in the bridge.
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSignalSpy>

#include "data_folders.h"
#include "notes/cloud/dienst.h"
#include "rand_hilfe.h"
#include "notes/bruecke/dienst_seite.h"
#include "notes/sprachnotizen/dienst/umgebung.h"
#include "notes/sprachnotizen/toene.h"
#include "notes/sprachnotizen/dienst/nachbarn.h"
#include "notes/sprachnotizen/dienst/verbrauch_anschluss.h"
#include "notes/verbrauch/verbrauch.h"

#include <any>
#include <set>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>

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
  EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.toast.noch_nicht");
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
  EXPECT_EQ(b.toast().value("schluessel").toString(), "nd.toast.schluessel_entfernt");
  EXPECT_EQ(b.toast().value("symbol").toInt(), 2);
  EXPECT_EQ(b.toast().value("knopf").toString(), "");
}

TEST_F(Schluessel, AStoredKeyIsCheckedOnTheWorkerAndItsAnswerShown) {
  dienst->pruefung = {false, "Der Anbieter lehnt den Schlüssel ab"};
  SprachnotizenBruecke b(nullptr, testhilfe::mit_dienst(dienst, false));
  b.aktivieren();
  QSignalSpy s(&b, &SprachnotizenBruecke::schluesselChanged);
  b.schluessel_setzen("gsk_neu");
  ASSERT_EQ(s.count(), 2);
  EXPECT_EQ(b.schluesselGueltig(), 2);
  ASSERT_TRUE(s.wait(30000));
  EXPECT_EQ(b.schluesselGueltig(), 0);
  EXPECT_EQ(b.schluesselErgebnis(), "Der Anbieter lehnt den Schlüssel ab");
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke

namespace quorvel::sprachnotizen_bruecke {
namespace {

struct EchterRand : testing::DataFolderTest {};

TEST_F(EchterRand, TheRealServiceOffersKeyStorageAndTheSmallModelCheck) {
  testhilfe::app();
  SprachnotizenBruecke::Optionen o;
  o.synchron = true;
  o.daten = work() / "Sprachnotizen";
  o.ordner = work() / "Notizen";
  o.cloud = [](const auto&, auto, auto) -> std::unique_ptr<sprachnotizen::notizen_cloud::CloudAbgleich> {
    return nullptr;
  };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  ASSERT_FALSE(b._ist_notdienst());
  EXPECT_NE(kann<SchluesselAblage>(b._dienst_jetzt()), nullptr);
  EXPECT_NE(kann<KleinesModellAuskunft>(b._dienst_jetzt()), nullptr);
  b.schliessen();
}


// An output that notes what it was asked to play and lets the test wait for it.
struct MerkAusgabe : sprachnotizen::toene::Wiedergabe {
  void abspielen(std::span<const float> werte, int, const std::optional<std::string>&, double) override {
    std::lock_guard l(m);
    proben.push_back(werte.size());
    cv.notify_all();
  }
  bool warten() {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::minutes(1), [this] { return !proben.empty(); });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::size_t> proben;
};

TEST_F(EchterRand, TheTestToneAndTheSignOutBackupReachTheRealService) {
  testhilfe::app();
  auto ausgabe = std::make_shared<MerkAusgabe>();
  sprachnotizen::dienst::Umgebung u;
  u.wiedergabe = ausgabe;
  SprachnotizenBruecke::Optionen o;
  o.synchron = true;
  o.daten = work() / "Sprachnotizen";
  o.ordner = work() / "Notizen";
  o.dienst_optionen["umgebung"] = u;
  o.cloud = [](const auto&, auto, auto) -> std::unique_ptr<sprachnotizen::notizen_cloud::CloudAbgleich> {
    return nullptr;
  };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  ASSERT_FALSE(b._ist_notdienst());
  EXPECT_NE(kann<Sicherung>(b._dienst_jetzt()), nullptr);
  EXPECT_NE(kann<TonTester>(b._dienst_jetzt()), nullptr);

  b.ton_testen();
  EXPECT_NE(b.toast().value("schluessel"), "nd.toast.noch_nicht");
  ASSERT_TRUE(ausgabe->warten());
  EXPECT_GT(ausgabe->proben.front(), 0u);
  // Nothing is being recorded: the sign-out backup finds nothing to write.
  RandZugang::sitzungsende(b);
  b.schliessen();
}

struct StilleQuelle : sprachnotizen::verbrauch::Quelle {
  std::optional<sprachnotizen::verbrauch::ProzessMessung> prozess(sprachnotizen::verbrauch::Pid) override {
    return std::nullopt;
  }
  std::optional<std::int64_t> ram_gesamt() override { return std::nullopt; }
  std::optional<sprachnotizen::verbrauch::GpuAntwort> gpu(const std::set<sprachnotizen::verbrauch::Pid>&) override {
    return std::nullopt;
  }
  void schliessen() override {}
};

// The program hands its one meter to the view and to every service the
// bridge builds; a folder change closes the old service, not the meter.
TEST_F(EchterRand, TheProgramsOneMeterFeedsTheViewAndOutlivesAFolderChange) {
  testhilfe::app();
  sprachnotizen::verbrauch::VerbrauchOptionen vo;
  vo.quelle = std::make_shared<StilleQuelle>();
  const auto messung = std::make_shared<sprachnotizen::verbrauch::Verbrauch>(work() / "Sprachnotizen", vo);
  SprachnotizenBruecke::Optionen o;
  o.synchron = true;
  o.daten = work() / "Sprachnotizen";
  o.ordner = work() / "Notizen";
  o.cloud = [](const auto&, auto, auto) -> std::unique_ptr<sprachnotizen::notizen_cloud::CloudAbgleich> {
    return nullptr;
  };
  verbrauch_teilen(o, messung);
  const auto* bauen = std::any_cast<sprachnotizen::dienst::VerbrauchBauen>(&o.dienst_optionen.at("verbrauch"));
  ASSERT_NE(bauen, nullptr);
  EXPECT_EQ(sprachnotizen::dienst::verbrauch_messung((*bauen)({work(), {}, {}})), messung);

  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  ASSERT_FALSE(b._ist_notdienst());
  b.verbrauch_sichtbar(true);
  EXPECT_TRUE(messung->laeuft());
  const QString anderswo = QString::fromStdString((work() / "Anderswo").string());
  b.pfad_setzen(3, anderswo);
  ASSERT_EQ(b.ordner(), anderswo);
  ASSERT_FALSE(b._ist_notdienst());
  EXPECT_TRUE(messung->laeuft()) << "the old service closed the program's meter";
  b.schliessen();
  EXPECT_FALSE(messung->laeuft());
}

// Without a data folder there is nowhere to keep the history: no meter.
TEST_F(EchterRand, WithoutADataFolderNoMeterIsShared) {
  SprachnotizenBruecke::Optionen o;
  verbrauch_teilen(o);
  EXPECT_EQ(o.verbrauch, nullptr);
  EXPECT_EQ(o.dienst_optionen.count("verbrauch"), 0u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
