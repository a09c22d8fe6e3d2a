#include "dienst_fixture.h"
#include "erkenner_attrappe.h"
#include "notes/sprachnotizen/bereitschaft.h"
#include "notes/sprachnotizen/groq/geheimnis.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvel::sprachnotizen::dienst {
namespace {

using einstellungen::Neuaufbau;
using testdienst::ErkennerAttrappe;

TEST(DienstNeuaufbau, EachFieldRebuildsOnlyItsParts) {
  using F = std::function<void(Einstellungen&)>;
  const std::pair<F, Neuaufbau> faelle[] = {
      {[](Einstellungen&) {}, {}},
      {[](Einstellungen& e) { e.stille_ende_s = 5; }, {}},  // 5 against 5.0
      {[](Einstellungen& e) { e.ruhe_nach_s = 10; }, {}},
      {[](Einstellungen& e) { e.modell_immer_geladen = true; }, {}},
      {[](Einstellungen& e) { e.quorvel_cfg = "cuda"; }, {true, true, true, false}},
      {[](Einstellungen& e) { e.engine_ordner = "/x"; }, {true, true, true, false}},
      {[](Einstellungen& e) { e.modell_weckwort = "tiny"; }, {true, true, false, false}},
      {[](Einstellungen& e) { e.modell_haupt = "large"; }, {false, false, true, false}},
      {[](Einstellungen& e) { e.erkennung = "Groq"; }, {false, false, true, false}},
      {[](Einstellungen& e) { e.groq_erkennung_modell = "m"; }, {false, false, true, false}},
      {[](Einstellungen& e) { e.titel_modell = "m"; }, {false, false, false, true}},
      {[](Einstellungen& e) { e.groq_titel_modell = "m"; }, {false, false, false, true}},
      {[](Einstellungen& e) { e.stille_ende_s = 4.5; }, {true, false, false, false}},
      {[](Einstellungen& e) { e.mikrofon = "USB"; }, {true, false, false, false}},
      {[](Einstellungen& e) { e.weckwort_an = !e.weckwort_an; }, {true, false, false, false}},
  };
  int i = 0;
  for (const auto& [aendern, erwartet] : faelle) {
    Einstellungen neu;
    aendern(neu);
    EXPECT_EQ(einstellungen::neuaufbau(Einstellungen{}, neu), erwartet) << "case " << i++;
  }
}

class Umbau : public Dienst {
 protected:
  std::shared_ptr<SprachnotizDienst> mit_servern() {
    auto o = optionen();
    o.umgebung->titelgeber = nullptr;
    o.umgebung->haupt = [this] {
      haupt = std::make_shared<ErkennerAttrappe>("haupt", &stopps);
      ++gebaut;
      return haupt;
    };
    o.umgebung->weck = [this] {
      weck = std::make_shared<ErkennerAttrappe>("weck", &stopps);
      return weck;
    };
    auto b = bausteine();
    b.pfade = [this](const Einstellungen&) {
      ++gesucht;
      return pfade;
    };
    return SprachnotizDienst::bauen(std::move(o), std::move(b));
  }

  erkennung::Pfade pfade{"/engine/whisper-server", "/modelle/haupt.bin", "/modelle/weck.bin"};
  std::shared_ptr<ErkennerAttrappe> haupt, weck;
  std::vector<std::string> stopps;
  int gebaut = 0;
  int gesucht = 0;
};

TEST_F(Umbau, OnlyTheWakeSwitchChangedRebuildsNothing) {
  auto d = mit_servern();
  d->pfade_holen();
  auto h = d->haupt();
  Einstellungen neu = *d->einstellungen();
  neu.weckwort_an = true;
  d->einstellungen_setzen(neu);
  EXPECT_TRUE(d->einstellungen()->weckwort_an);
  EXPECT_EQ(d->haupt(), h);
  EXPECT_TRUE(stopps.empty());
  EXPECT_EQ(d->zustand(), "aus");
}

TEST_F(Umbau, MissingPathsAreLookedUpAgainOnAnyChange) {
  pfade.haupt.reset();
  auto b = bausteine();
  b.pfade = [this](const Einstellungen&) {
    ++gesucht;
    return pfade;
  };
  auto d = SprachnotizDienst::bauen(optionen(), std::move(b));
  EXPECT_EQ(d->hoeren_grund(), "modell");
  EXPECT_EQ(d->server_lage("haupt"), "nicht_eingerichtet");
  pfade.haupt = "/m/haupt.bin";  // the model arrived meanwhile
  d->einstellungen_setzen(*d->einstellungen());
  EXPECT_EQ(d->hoeren_grund(), "");
  EXPECT_EQ(gesucht, 2);
}

TEST_F(Umbau, AWakeModelChangeWhileIdleStopsBothServersAndBuildsAfresh) {
  auto d = mit_servern();
  auto alt_haupt = d->haupt();
  d->weck();
  haupt->stopp_scheitert = true;  // one refusing never keeps the other up
  Einstellungen neu = *d->einstellungen();
  neu.modell_weckwort = "ggml-tiny.bin";
  d->einstellungen_setzen(neu);
  EXPECT_EQ(stopps, (std::vector<std::string>{"stopp weck", "stopp haupt"}));
  EXPECT_NE(d->haupt(), alt_haupt);
  EXPECT_EQ(gebaut, 2);
  EXPECT_EQ(gesucht, 0);  // stand-ins need no paths
}

TEST_F(Umbau, ServersThatNeitherRunNorStartAreNotStopped) {
  auto d = mit_servern();
  d->haupt();
  haupt->laeuft_wert = false;
  Einstellungen neu = *d->einstellungen();
  neu.erkennung = "Groq";
  d->einstellungen_setzen(neu);
  EXPECT_TRUE(stopps.empty());
  EXPECT_EQ(gebaut, 1);
  d->haupt();
  EXPECT_EQ(gebaut, 2);
}

TEST_F(Umbau, ATitleChangeReplacesTheTitleGiverAtOnce) {
  auto d = mit_servern();
  auto alt = d->titelgeber();
  Einstellungen neu = *d->einstellungen();
  neu.titel_modell = "llama3.2:3b";
  d->einstellungen_setzen(neu);
  auto* o = dynamic_cast<titelgeber::OllamaTitelgeber*>(d->titelgeber().get());
  ASSERT_NE(o, nullptr);
  EXPECT_NE(d->titelgeber(), alt);
  EXPECT_EQ(o->modell(), "llama3.2:3b");
  // Now the measurement exists and hears of the model.
  EXPECT_EQ(verbrauch->eingestellt.back(), (std::pair<std::string, std::string>{"http://127.0.0.1:11434", "llama3.2:3b"}));
}

TEST_F(Umbau, AGivenTitleGiverIsNeverReplaced) {
  auto eigener = std::make_shared<titelgeber::OhneKi>();
  auto o = optionen();
  o.umgebung->titelgeber = eigener;
  auto d = bauen(std::move(o));
  Einstellungen neu = *d->einstellungen();
  neu.titel_ki = "Groq";
  d->einstellungen_setzen(neu);
  EXPECT_EQ(d->titelgeber(), eigener);
}

TEST_F(Umbau, KeepingTheModelLoadedLoadsItWhenSwitchedOn) {
  auto o = optionen();
  o.umgebung->titelgeber = std::make_shared<titelgeber::OhneKi>();
  auto h = std::make_shared<ErkennerAttrappe>("haupt");
  h->laden_scheitert = true;  // a failed background load stays silent
  h->laeuft_wert = false;
  o.umgebung->haupt = [h] { return h; };
  auto d = bauen(std::move(o));
  auto geladen = h->geladen.get_future();
  Einstellungen an = *d->einstellungen();
  an.modell_immer_geladen = true;
  d->einstellungen_setzen(an);
  EXPECT_EQ(geladen.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  d.reset();  // joins the job
  EXPECT_TRUE(meldungen.empty());
  EXPECT_EQ(log().find("abgebrochen"), std::string::npos);
}

TEST_F(Umbau, WhyListeningIsImpossible) {
  auto d = mit_servern();
  EXPECT_EQ(d->hoeren_grund(), "");
  EXPECT_TRUE(d->hoeren_verfuegbar());

  auto o = optionen();
  o.umgebung->haupt = [] { return std::shared_ptr<Erkenner>(); };
  EXPECT_EQ(bauen(std::move(o))->hoeren_grund(), "engine");

  const std::pair<erkennung::Pfade, std::string> faelle[] = {
      {{std::nullopt, "/m/haupt.bin", std::nullopt}, "engine"},
      {{"/e/whisper-server", std::nullopt, "/m/weck.bin"}, "modell"},
      {{"/e/whisper-server", "/m/haupt.bin", std::nullopt}, ""},
  };
  for (const auto& [p, grund] : faelle) {
    auto b = bausteine();
    b.pfade = [p](const Einstellungen&) { return p; };
    EXPECT_EQ(SprachnotizDienst::bauen(optionen(), std::move(b))->hoeren_grund(), grund);
  }
}

TEST_F(Umbau, TheCloudNeedsNoLocalEngine) {
  auto o = optionen();
  o.einstellungen = mit([](Einstellungen& e) { e.erkennung = "Groq"; });
  o.umgebung->schluessel = std::make_shared<groq::SpeicherAttrappe>("gsk_testschluessel");
  EXPECT_EQ(bauen(std::move(o))->hoeren_grund(), "");
}

TEST_F(Umbau, NoModelPutsTheServiceIntoTheErrorState) {
  auto b = bausteine();
  b.pfade = [](const Einstellungen&) { return erkennung::Pfade{"/e/whisper-server", std::nullopt, std::nullopt}; };
  auto d = SprachnotizDienst::bauen(optionen(), std::move(b));
  EXPECT_TRUE(d->nicht_hoeren_koennen());
  EXPECT_EQ(d->zustand(), "fehler");
  EXPECT_EQ(meldungen, (std::vector<std::pair<std::string, std::string>>{
                           {"fehler", "Das Sprachmodell des Diktats fehlt. Notizen tippen geht trotzdem."}}));
  EXPECT_EQ(spur.back(), "zustand fehler");
  EXPECT_EQ(d->pegel(), 0.0);
}

TEST_F(Umbau, ServerStates) {
  auto d = mit_servern();
  EXPECT_EQ(d->server_lage("haupt"), "bereit");
  haupt->startet_wert = true;
  EXPECT_EQ(d->server_lage("haupt"), "startet");
  haupt->fehlen_wert = true;
  EXPECT_EQ(d->server_lage("haupt"), "fehlt");
  EXPECT_EQ(d->server_lage("weck"), "bereit");

  auto b = bausteine();
  b.pfade = [](const Einstellungen&) { return erkennung::Pfade{"/e/whisper-server", "/m/haupt.bin", std::nullopt}; };
  auto ohne = SprachnotizDienst::bauen(optionen(), std::move(b));
  EXPECT_EQ(ohne->server_lage("weck"), "nicht_eingerichtet");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
