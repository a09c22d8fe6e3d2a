// A freshly built bridge, its constants and empty tables, its options.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>

#include "bruecke_fixture.h"
#include "notes/bruecke/arbeiter.h"
#include "notes/bruecke/konstanten.h"
#include "core/qt/zeitgeber.h"
#include "platform/clock.h"
#include "test_files.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace fs = std::filesystem;
using testhilfe::app;

class MitKonto : public QObject {
  Q_OBJECT
 public:
  bool verbunden() const { return isSignalConnected(QMetaMethod::fromSignal(&MitKonto::accountChanged)); }
 Q_SIGNALS:
  void accountChanged();
};

TEST(Bau, AFreshBridgeShowsAnEmptyQuietDashboard) {
  app();
  SprachnotizenBruecke b;
  EXPECT_TRUE(b.notizen().isEmpty());
  EXPECT_EQ(b.anzahl(), 0);
  EXPECT_EQ(b.wichtig(), 0);
  EXPECT_EQ(b.erledigtAnzahl(), 0);
  EXPECT_FALSE(b.bereit());
  EXPECT_FALSE(b.hoerenVerfuegbar());
  EXPECT_EQ(b.hoerenGrund(), "");
  EXPECT_EQ(b.zustand(), "aus");
  EXPECT_EQ(b.lausch(), "aus");
  EXPECT_FALSE(b.mikrofonOffen());
  EXPECT_EQ(b.wellen(), QVariantList(WELLEN_BALKEN, 0.0));
  EXPECT_EQ(b.laufzeit(), "0:00");
  EXPECT_TRUE(b.toast().isEmpty());
  EXPECT_EQ(b.neuId(), "");
  EXPECT_EQ(b.sprungNr(), 0);
  EXPECT_EQ(b.schluesselGueltig(), -1);
  EXPECT_EQ(b.kleinAnteil(), -1.0);
  EXPECT_EQ(b.verbrauchZeitraum(), 1);
  EXPECT_EQ(b.zoomProzent(), 100);
  EXPECT_TRUE(b.bewegungAn());
  EXPECT_TRUE(b.willkommen());
  EXPECT_EQ(b.fortschrittAnteil(), -1.0);
  for (const char* u : {"lesen", "pegel", "lauf", "toast", "neu", "text", "verbrauch", "geraete", "alte"}) {
    EXPECT_FALSE(b._uhr_aktiv(u)) << u;
  }
  ASSERT_NE(b._job_pool(), nullptr);
  EXPECT_EQ(b._job_pool()->name(), "sprachnotizen");
  EXPECT_EQ(b._hoer_pool()->name(), "sprachnotizen_steuerung");
  // The usage view starts from copies of the empty tables.
  EXPECT_EQ(b.verbrauchGraph().value("mittel").toString(), "-");
  EXPECT_TRUE(b.verbrauchGraph().value("leer").toBool());
  EXPECT_EQ(b.verbrauchKacheln().size(), 5);
}

TEST(Bau, ASynchronousBridgeHasNoWorkersAndTheLoadingPoolIsMadeOnFirstUse) {
  app();
  SprachnotizenBruecke sync(nullptr, testhilfe::synchron());
  EXPECT_EQ(sync._job_pool(), nullptr);
  EXPECT_EQ(sync._hoer_pool(), nullptr);
  EXPECT_EQ(sync._laden_pool(), nullptr);

  SprachnotizenBruecke b;
  Arbeiter* laden = b._laden_pool();
  ASSERT_NE(laden, nullptr);
  EXPECT_EQ(laden->name(), "sprachnotizen_laden");
  EXPECT_EQ(b._laden_pool(), laden);
  b.schliessen();
  EXPECT_EQ(b._laden_pool(), nullptr);
}

TEST(Bau, TheParentsAccountSignalReachesTheBridgeWhenItHasOne) {
  app();
  MitKonto mit;
  auto* b = new SprachnotizenBruecke(&mit);
  EXPECT_TRUE(mit.verbunden());
  QObject ohne;
  auto* c = new SprachnotizenBruecke(&ohne);  // no such signal: built all the same
  EXPECT_EQ(c->parent(), &ohne);
  (void)b;
}

TEST(Bau, ClosingStopsEverythingOnceAndClosesTheService) {
  app();
  auto spur = std::make_shared<testhilfe::Spur>();
  SprachnotizenBruecke::Optionen o;
  o.fabrik = [spur](const auto&, Rueckrufe) { return std::make_shared<testhilfe::Kern>(spur); };
  SprachnotizenBruecke b(nullptr, o);
  b.aktivieren();
  ASSERT_NE(b._dienst_jetzt(), nullptr);
  b.schliessen();
  b.schliessen();
  EXPECT_TRUE(b._geschlossen());
  EXPECT_EQ(b._dienst_jetzt(), nullptr);
  EXPECT_EQ(spur->alle(), std::vector<std::string>{"schliessen"});
  b.aktivieren();
  EXPECT_EQ(b._dienst_jetzt(), nullptr);
  EXPECT_FALSE(b._job_pool()->submit([] {}));
}

TEST(Konstanten, StatesCadenceAndQuietCloudStates) {
  struct Fall {
    const char* zustand;
    const char* gezeigt;
    bool offen;
    int takt_ms;
  };
  for (const Fall& f : {Fall{"aus", "aus", false, 2000}, Fall{"laedt", "laedt", true, 250},
                        Fall{"lauscht", "lauscht", true, 250}, Fall{"nimmt_auf", "nimmt_auf", true, 250},
                        Fall{"wertet_aus", "wertet_aus", true, 250}, Fall{"fehler", "fehler", false, 2000},
                        Fall{"spricht", "aus", false, 2000}, Fall{"", "aus", false, 2000}}) {
    EXPECT_EQ(zustand_oder_aus(f.zustand), f.gezeigt) << f.zustand;
    EXPECT_EQ(mikrofon_offen(f.zustand), f.offen) << f.zustand;
    EXPECT_EQ(geraete_takt_ms(f.zustand), f.takt_ms) << f.zustand;
  }
  for (const char* leise : {"", "nicht_gekoppelt", "bereit", "aus", "offline"}) EXPECT_TRUE(cloud_leise(leise));
  for (const char* laut : {"gast", "stoerung", "cloud_voll"}) EXPECT_FALSE(cloud_leise(laut));
}

TEST(Konstanten, EmptyUsageTablesAndTheirCopies) {
  const auto& kacheln = VERBRAUCH_KACHELN_LEER();
  ASSERT_EQ(kacheln.size(), 5u);
  const bool speicher[] = {true, true, false, false, false};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(kacheln[i]["speicher"], speicher[i]) << kacheln[i]["name"];
  EXPECT_EQ(kacheln[4]["name"], "Grafikspeicher");
  EXPECT_EQ(leer_wert("RAM"), nlohmann::ordered_json::parse(
                                  R"({"name":"RAM","zahl":-1.0,"speicher":true,"ganz":false,"stufe":-1,"tipp":"","beschreibung":"RAM"})"));
  auto v = verbrauch_leer();
  v["graph"]["mittel"] = "12 %";
  v["oben"][0]["zahl"] = 3.0;
  EXPECT_EQ(VERBRAUCH_GRAPH_LEER()["mittel"], "-");
  EXPECT_EQ(VERBRAUCH_OBEN_LEER()[0]["zahl"], -1.0);
  EXPECT_EQ(verbrauch_leer()["graph"], VERBRAUCH_GRAPH_LEER());
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke

#include "bau_test.moc"
