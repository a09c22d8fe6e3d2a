#include "notes/sprachnotizen/mikrofon/verwaltung.h"

#include "notes/sprachnotizen/hoeren/pruefer.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::mikrofon {
namespace {

// A stream the test controls: it may refuse to start, and records whether
// it is open.
struct FakeStrom final : hoeren::Audioquelle {
  explicit FakeStrom(std::string n, std::map<std::string, int>* offene, bool scheitert)
      : n_(std::move(n)), offene_(offene), scheitert_(scheitert) {}
  std::string name() const override { return n_; }
  void starten(std::function<void(hoeren::Audio)> b, std::function<void(const std::string&)> e) override {
    if (scheitert_) throw std::runtime_error("belegt");
    bei_block = std::move(b);
    bei_ende = std::move(e);
    ++(*offene_)[n_];
  }
  void stoppen() override { --(*offene_)[n_]; }
  std::string n_;
  std::map<std::string, int>* offene_;
  bool scheitert_;
  std::function<void(hoeren::Audio)> bei_block;
  std::function<void(const std::string&)> bei_ende;
};

class NotizVerwaltung : public ::testing::Test {
 protected:
  void bauen(std::vector<GeraeteInfo> geraete, int maximal = 2) {
    liste = std::move(geraete);
    Rueckrufe_setzen();
    VerwaltungOptionen o;
    o.modus = "Bestes";
    o.maximal = maximal;
    o.liste = [this] { return liste; };
    o.oeffnen = [this](const std::string& n) {
      return std::make_unique<FakeStrom>(n, &offene, scheitert.count(n) > 0);
    };
    o.uhr = [this] { return jetzt; };
    v = std::make_unique<Geraeteverwaltung>(o);
    v->starten(*l, [this](hoeren::Einreihung e) { eingereiht.push_back(std::move(e)); });
  }
  void Rueckrufe_setzen() {
    hoeren::Rueckrufe r;
    r.bei_fehler = [this](const std::string& t) { meldungen.push_back(t); };
    l = std::make_unique<hoeren::Lauscher>(hoeren::LauschKonfig{}, pruefer, [this] { return jetzt; }, r);
  }
  // Every active track gets one block, as its stream would deliver it.
  void liefern() {
    for (std::size_t i = 0; i < l->anzahl_mikros(); ++i) {
      if (l->mikro(i).aktiv()) l->block(hoeren::Audio(320, 0.01f), i);
    }
  }
  std::vector<std::string> aktive() {
    std::vector<std::string> n;
    for (std::size_t i = 0; i < l->anzahl_mikros(); ++i) {
      if (l->mikro(i).aktiv()) n.push_back(l->mikro(i).name);
    }
    return n;
  }

  double jetzt = 10.0;
  hoeren::SofortPruefer pruefer{[](const hoeren::Audio&) { return std::string(); }};
  std::vector<GeraeteInfo> liste;
  std::map<std::string, int> offene;
  std::set<std::string> scheitert;
  std::vector<hoeren::Einreihung> eingereiht;
  std::vector<std::string> meldungen;
  // Last: the manager closes its streams as it goes, and they count in
  // `offene`; the listener reports into `meldungen`.
  std::unique_ptr<hoeren::Lauscher> l;
  std::unique_ptr<Geraeteverwaltung> v;
};

TEST_F(NotizVerwaltung, MaximumIsClamped) {
  for (auto [ein, aus] : {std::pair{0.0, 1}, {-2.0, 1}, {7.0, 6}, {2.7, 2}}) {
    VerwaltungOptionen o;
    o.maximal = ein;
    o.liste = [] { return std::vector<GeraeteInfo>{}; };
    EXPECT_EQ(Geraeteverwaltung(o).maximal(), aus) << ein;
  }
}

TEST_F(NotizVerwaltung, ABrokenDeviceGivesItsPlaceAndIsRetriedQuietly) {
  scheitert = {"A"};
  bauen({GeraeteInfo("A"), GeraeteInfo("B"), GeraeteInfo("C")});
  EXPECT_EQ(meldungen, std::vector<std::string>{"Mikrofon „A“ lässt sich nicht öffnen: belegt"});
  v->pflegen(*l);  // the failure asked for a plan: B and C
  EXPECT_EQ(aktive(), (std::vector<std::string>{"B", "C"}));
  liefern();
  scheitert.clear();
  jetzt += 120.0;
  v->pflegen(*l);  // quiet retry: A is wanted again, C gives way
  EXPECT_EQ(aktive(), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(offene["C"], 0);
  EXPECT_EQ(meldungen.size(), 1u);
  v->stoppen();
  EXPECT_FALSE(v->offen());
  EXPECT_EQ(offene["A"] + offene["B"] + offene["C"], 0);
  v->stoppen();
}

TEST_F(NotizVerwaltung, ASilentDeviceIsReplacedOnceAndReportedOnce) {
  bauen({GeraeteInfo("A"), GeraeteInfo("B"), GeraeteInfo("C")}, 1);
  EXPECT_EQ(aktive(), std::vector<std::string>{"A"});
  jetzt += 2.9;
  v->pflegen(*l);
  EXPECT_EQ(aktive(), std::vector<std::string>{"A"});
  jetzt += 0.1;
  v->pflegen(*l);
  EXPECT_EQ(aktive(), std::vector<std::string>{"B"});
  EXPECT_EQ(meldungen,
            std::vector<std::string>{"Mikrofon „A“ liefert keine Daten (vielleicht von anderer Software belegt)"});
  EXPECT_EQ(offene["A"], 0);
  EXPECT_FALSE(v->ohne_mikro());
  // B delivers, then is unplugged: the short form, and C takes over.
  eingereiht.clear();
  l->block(hoeren::Audio(320, 0.01f), 1);
  v->weg(*l, 1, "Mikrofon getrennt");
  v->weg(*l, 1, "Mikrofon getrennt");  // already handled
  v->weg(*l, 99, "x");
  EXPECT_EQ(meldungen.back(), "Mikrofon „B“: Mikrofon getrennt");
  v->pflegen(*l);
  EXPECT_EQ(aktive(), std::vector<std::string>{"C"});
}

TEST_F(NotizVerwaltung, NoReplanDuringARecordingAndNoMicrophoneOpensAfterStop) {
  bauen({GeraeteInfo("A"), GeraeteInfo("B"), GeraeteInfo("C")}, 2);
  for (std::size_t slot : {0u, 1u}) l->block(hoeren::Audio(320, 0.01f), slot);
  l->manuell_starten();
  ASSERT_EQ(l->phase(), hoeren::HOERT_ZU);
  v->weg(*l, 0, "Mikrofon getrennt");
  v->pflegen(*l);
  EXPECT_EQ(aktive(), std::vector<std::string>{"B"});  // C waits for the recording to end
  EXPECT_FALSE(v->ohne_mikro());
  v->stoppen();
  l->aufnahme_beenden();
  l->auswertung_fertig();
  v->pflegen(*l);
  // A plan after the stop registers C but keeps no stream of it open.
  EXPECT_EQ(offene["C"], 0);
  EXPECT_FALSE(v->offen());
}

TEST_F(NotizVerwaltung, PlanningErrorsAreReportedOncePerText) {
  bauen({});
  EXPECT_EQ(meldungen, std::vector<std::string>{"Mikrofon: kein Mikrofon gefunden"});
  v->neu_versuchen();
  v->pflegen(*l);
  EXPECT_EQ(meldungen.size(), 1u);
  liste = {GeraeteInfo("A")};
  v->neu_versuchen();
  v->pflegen(*l);
  EXPECT_EQ(aktive(), std::vector<std::string>{"A"});
  EXPECT_EQ(v->alle(), (std::vector<std::pair<std::string, std::string>>{{"A", "mikrofon"}}));
  liste = {};
  v->neu_versuchen();
  v->pflegen(*l);
  EXPECT_EQ(meldungen.size(), 2u);
  EXPECT_TRUE(aktive().empty());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::mikrofon
