// The usage view: read once a second while a view is visible, the details
// only with the tab open, and announced only when something changed.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>

#include "notes/bruecke/konstanten.h"
#include "core/qt/zeitgeber.h"
#include "platform/clock.h"
#include "rand_hilfe.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testhilfe::app;

struct Zaehler final : VerbrauchsMesser, VerbrauchsLeser {
  void sichtbar(bool an) override { gesagt.push_back(an); }
  void schliessen() override {}
  json oben() override {
    ++gelesen;
    if (oben_wirft) throw std::runtime_error("weg");
    return oben_w;
  }
  json kacheln() override { return kacheln_w; }
  json graph(int g, int z) override {
    graph_fragen.emplace_back(g, z);
    if (graph_wirft) throw std::runtime_error("weg");
    return graph_w;
  }
  json teile(int g, const std::optional<TeileWahl>& wahl) override {
    teile_fragen.emplace_back(g, wahl.has_value());
    if (wahl && teile_ohne_wahl) throw std::invalid_argument("unbekannte Argumente");
    if (wahl) letzte_wahl = *wahl;
    return teile_w;
  }
  json diktate(bool alle) override {
    alle_gefragt.push_back(alle);
    return diktate_w;
  }

  static json wert(const char* name, double zahl) {
    json w = leer_wert(name);
    w["zahl"] = zahl;
    return w;
  }
  json oben_w = json::array({wert("RAM", 512.0), wert("CPU", 3.0), wert("GPU", 0.0)});
  json kacheln_w = json::array({wert("RAM genutzt", 1.0), wert("RAM reserviert", 2.0), wert("Prozessor", 3.0),
                                wert("Grafik", 4.0), wert("Grafikspeicher", 5.0)});
  json graph_w = json{{"titel", "RAM genutzt, letzte Minute"}};
  json teile_w = json::array({{{"name", "App"}, {"hinweis", ""}, {"wert", "1 MB"}, {"anteil", 1.0}, {"aktiv", true}}});
  json diktate_w = json::array({json::array({{{"wann", "heute"}}}), 7});
  bool oben_wirft = false;
  bool graph_wirft = false;
  bool teile_ohne_wahl = false;
  int gelesen = 0;
  std::vector<bool> gesagt;
  std::vector<std::pair<int, int>> graph_fragen;
  std::vector<std::pair<int, bool>> teile_fragen;
  std::vector<bool> alle_gefragt;
  TeileWahl letzte_wahl;
};

struct Verbrauch_ : ::testing::Test {
  void SetUp() override { app(); }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<Zaehler> messer = std::make_shared<Zaehler>();
  SprachnotizenBruecke::Optionen optionen(bool mit_messer = true) {
    auto o = testhilfe::synchron();
    if (mit_messer) o.verbrauch = messer;
    o.uhrwerk = [u = uhr](QObject&) { return zeitgeber::uhr_zeitgeber(u); };
    return o;
  }
};

TEST_F(Verbrauch_, WhileVisibleTheHeadlineIsReadEverySecondAndAnnouncedOnlyOnChange) {
  SprachnotizenBruecke b(nullptr, optionen());
  QSignalSpy changed(&b, &SprachnotizenBruecke::verbrauchChanged);
  b.verbrauch_sichtbar(true);
  EXPECT_TRUE(b._uhr_aktiv("verbrauch"));
  EXPECT_EQ(messer->gelesen, 1);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(b.verbrauchOben()[0].toMap().value("zahl").toDouble(), 512.0);
  uhr->advance(999ms);
  EXPECT_EQ(messer->gelesen, 1);
  uhr->advance(1ms);
  EXPECT_EQ(messer->gelesen, 2);
  EXPECT_EQ(changed.count(), 1);  // the same values again
  messer->oben_w[0]["zahl"] = 600.0;
  uhr->advance(1000ms);
  EXPECT_EQ(changed.count(), 2);
  // The details wait for the tab.
  EXPECT_TRUE(messer->graph_fragen.empty());
  b.verbrauch_sichtbar(false);
  EXPECT_FALSE(b._uhr_aktiv("verbrauch"));
  uhr->advance(10s);
  EXPECT_EQ(messer->gelesen, 3);
  EXPECT_EQ(messer->gesagt, (std::vector<bool>{true, false}));
}

TEST_F(Verbrauch_, TheChoiceIsClampedAndOpensTheTabWithEveryDetail) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.verbrauch_wahl(9, -3);
  EXPECT_EQ(b.verbrauchGroesse(), 4);
  EXPECT_EQ(b.verbrauchZeitraum(), 0);
  EXPECT_EQ(messer->graph_fragen, (std::vector<std::pair<int, int>>{{4, 0}}));
  EXPECT_EQ(b.verbrauchKacheln().size(), 5);
  EXPECT_EQ(b.verbrauchKacheln()[4].toMap().value("zahl").toDouble(), 5.0);
  // A graph answer with the title only keeps every other field empty.
  const QVariantMap g = b.verbrauchGraph();
  EXPECT_EQ(g.value("titel").toString(), "RAM genutzt, letzte Minute");
  EXPECT_EQ(g.value("mittel").toString(), "-");
  EXPECT_TRUE(g.value("leer").toBool());
  EXPECT_EQ(g.size(), static_cast<qsizetype>(VERBRAUCH_GRAPH_LEER().size()));
  EXPECT_EQ(b.verbrauchTeile().size(), 1);
  EXPECT_EQ(b.verbrauchDiktate().size(), 1);
  EXPECT_EQ(b.verbrauchDiktateSumme(), 7);
  // Local titles and local recognition by default.
  EXPECT_TRUE(messer->letzte_wahl.titel_lokal);
  EXPECT_FALSE(messer->letzte_wahl.erkennung_groq);
  b.verbrauch_diktate_mehr();
  EXPECT_TRUE(b.verbrauchDiktateAlle());
  EXPECT_EQ(messer->alle_gefragt.back(), true);
  // Leaving the tab refreshes only the headline.
  b.verbrauch_reiter(false);
  const auto fragen = messer->graph_fragen.size();
  b._verbrauch_messen();
  EXPECT_EQ(messer->graph_fragen.size(), fragen);
}

TEST_F(Verbrauch_, AnswersOfTheWrongShapeLeaveTheirFieldAsItWas) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.verbrauch_reiter(true);
  const QVariantList oben = b.verbrauchOben();
  const QVariantList kacheln = b.verbrauchKacheln();
  messer->oben_w = json::array();
  messer->kacheln_w = json::array({Zaehler::wert("RAM genutzt", 9.0)});
  messer->diktate_w = json::array({json::array()});
  b._verbrauch_messen();
  EXPECT_EQ(b.verbrauchOben(), oben);
  EXPECT_EQ(b.verbrauchKacheln(), kacheln);
  EXPECT_EQ(b.verbrauchDiktateSumme(), 7);
}

TEST_F(Verbrauch_, AFailingGraphKeepsWhatWasReadBeforeIt) {
  SprachnotizenBruecke b(nullptr, optionen());
  b.verbrauch_reiter(true);
  const QVariantMap graph = b.verbrauchGraph();
  messer->oben_w[1]["zahl"] = 42.0;
  messer->kacheln_w[0]["zahl"] = 11.0;
  messer->graph_wirft = true;
  messer->teile_w = json::array();
  b._verbrauch_messen();
  EXPECT_EQ(b.verbrauchOben()[1].toMap().value("zahl").toDouble(), 42.0);
  EXPECT_EQ(b.verbrauchKacheln()[0].toMap().value("zahl").toDouble(), 11.0);
  EXPECT_EQ(b.verbrauchGraph(), graph);
  EXPECT_EQ(b.verbrauchTeile().size(), 1);
}

TEST_F(Verbrauch_, AMeterThatKnowsNoPartChoicesIsAskedWithTheMeasureAlone) {
  messer->teile_ohne_wahl = true;
  SprachnotizenBruecke b(nullptr, optionen());
  b.verbrauch_wahl(2, 1);
  EXPECT_EQ(messer->teile_fragen, (std::vector<std::pair<int, bool>>{{2, true}, {2, false}}));
  EXPECT_EQ(b.verbrauchTeile().size(), 1);
}

TEST_F(Verbrauch_, WithoutAMeterTheChoicesChangeButNothingIsAnnounced) {
  SprachnotizenBruecke b(nullptr, optionen(false));
  QSignalSpy changed(&b, &SprachnotizenBruecke::verbrauchChanged);
  b.verbrauch_wahl(3, 5);
  b.verbrauch_reiter(true);
  b.verbrauch_diktate_mehr();
  b.verbrauch_sichtbar(true);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(b._uhr_aktiv("verbrauch"));
  EXPECT_EQ(b.verbrauchGroesse(), 3);
  EXPECT_EQ(b.verbrauchZeitraum(), 5);
  EXPECT_EQ(b.verbrauchOben().size(), 3);
}

// A service that measures itself stands in when no meter was handed in.
struct Messend final : testhilfe::Kern, VerbrauchsAnbieter {
  Messend(std::shared_ptr<testhilfe::Spur> s, std::shared_ptr<VerbrauchsMesser> m) : Kern(std::move(s)), m_(std::move(m)) {}
  std::shared_ptr<VerbrauchsMesser> verbrauch() override { return m_; }
  std::shared_ptr<VerbrauchsMesser> m_;
};

TEST_F(Verbrauch_, TheServicesOwnMeterIsReadOnceTheServiceIsBuilt) {
  auto o = optionen(false);
  o.fabrik = [this](const auto&, Rueckrufe) {
    return std::make_shared<Messend>(std::make_shared<testhilfe::Spur>(), messer);
  };
  SprachnotizenBruecke b(nullptr, o);
  b.verbrauch_sichtbar(true);
  EXPECT_FALSE(b._uhr_aktiv("verbrauch"));
  b.aktivieren();
  EXPECT_TRUE(b._uhr_aktiv("verbrauch"));
  EXPECT_EQ(b._sichtbar_zahl(), 1);
  EXPECT_EQ(messer->gelesen, 1);
  EXPECT_EQ(messer->gesagt, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
