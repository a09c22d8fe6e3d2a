// The performance card the settings and overview pages draw: this
// process's measurement before the settings' one, an empty card for an
// unreadable one, the measured history from twenty real dictations on, and
// the pages' warm-up started once per process.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/verdrahtung/nachbarn.h"
#include "controller_fixture.h"
#include "core/modul_register.h"
#include "models/optimizer.h"
#include "models/perf_tracker.h"
#include "models/texte.h"
#include "ui/shell/vorwaermen.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
namespace warm = ui_qml::vorwaermen;

class Messbuch : public telemetry::PerfTracker {
 public:
  Messbuch() : PerfTracker(config::appdata_dir() / "perf-karte.json") {}
  Json snapshot() const override { return stand; }
  Json stand = Json::object();
};

std::string t(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
}

class BrueckeLeistung : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    b.verwaltung.telemetrie = [this](const config::Quelle&) { return buch; };
    // The card's texts from the catalogue, as the program wires them.
    modelltexte::set_uebersetzer([](std::string_view key, const modelltexte::Werte& werte) {
      verdrahtung::nachbarn::Texte w;
      for (const auto& [name, wert] : werte) w.emplace(name, wert);
      return t(std::string(key), w);
    });
  }
  void TearDown() override {
    c.reset();
    modelltexte::set_uebersetzer({});
    ControllerFixture::TearDown();
  }
  void starten(const Json& werte = Json::object()) {
    auto cfg = std::make_unique<config::Config>();
    for (const auto& [k, v] : werte.items()) cfg->set(k, v);
    c = bauen(std::move(cfg));
  }
  fenster::Hauptbruecke& bruecke() { return *c->window()->backend(); }
  Json info() {
    const QVariantMap m = bruecke().perfInfo();
    Json j = Json::object();
    for (auto it = m.begin(); it != m.end(); ++it) {
      if (it.value().typeId() == QMetaType::Bool) j[it.key().toStdString()] = it.value().toBool();
      else if (it.value().typeId() == QMetaType::Double) j[it.key().toStdString()] = it.value().toDouble();
      else j[it.key().toStdString()] = it.value().toString().toStdString();
    }
    return j;
  }
  // One re-optimisation of the bridge whose measurement returns `patch`;
  // its values are saved into other settings than the bridge reads.
  void gemessen(const Json& patch) {
    fenster::Hauptbruecke::Optimierung o;
    o.config = &ablage;
    o.messen = [patch](const auto&, std::stop_token) { return patch; };
    o.im_hintergrund = [](std::function<void(std::stop_token)> job) {
      job({});
      return true;
    };
    bruecke().set_optimierung(std::move(o));
    bruecke().reoptimize();
    ASSERT_TRUE(testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return !bruecke().optimizing();
    }));
  }

  std::shared_ptr<Messbuch> buch = std::make_shared<Messbuch>();
  std::unique_ptr<controller::Controller> c;
  config::Config ablage;
};

TEST_F(BrueckeLeistung, WithoutAMeasurementTheCardSaysItCannotBeMeasured) {
  starten();
  const Json erwartet = {{"text", t("optimizer.desc.chosen") + " " + t("perf.nicht_messbar")},
                         {"tempo", t("perf.nicht_messbar")},
                         {"hinweis", ""},
                         {"angebot", false},
                         {"start", ""},
                         {"verlauf", ""},
                         {"tier", ""},
                         {"rating", ""},
                         {"model", "large-v3-turbo"},
                         {"engine_variant", ""},
                         {"t_fenster_s", 0.0},
                         {"perf_klasse", ""},
                         {"bench_status", ""}};
  // The page reads the map by key; its order is QVariantMap's.
  EXPECT_EQ(nlohmann::json::parse(info().dump()), nlohmann::json::parse(erwartet.dump()));
}

TEST_F(BrueckeLeistung, TheSettingsMeasurementUntilOneRunsInThisProcess) {
  starten({{"bench_status", "ok"}, {"t_fenster_s", 8.0}, {"t_laden_s", 12.4}, {"perf_klasse", "D"},
           {"angebot_kleiner", true}, {"tier", "T2"}, {"engine_variant", "cpu"}, {"model_size", ""}});
  Json vorher = info();
  const std::string neutral = t("perf.tempo.neutral", {{"zeit", optimizer::zeit_text(8.0)}});
  EXPECT_EQ(vorher["tempo"], neutral);
  EXPECT_EQ(vorher["text"], t("optimizer.desc.chosen") + " " + neutral) << "one blank, the empty hint left out";
  EXPECT_EQ(vorher["angebot"], false) << "the settings' card carries no offer";
  EXPECT_EQ(vorher["start"], t("perf.startzeit", {{"zeit", optimizer::zeit_text(12.4)}}));
  EXPECT_EQ(vorher["model"], "large-v3-turbo");
  EXPECT_EQ(vorher["rating"], "good");
  EXPECT_EQ(vorher["engine_variant"], "cpu");
  EXPECT_EQ(vorher["t_fenster_s"], 8.0);
  EXPECT_EQ(vorher["perf_klasse"], "D");

  gemessen({{"bench_status", "betrieb"}, {"t_fenster_s", 2.0}, {"perf_klasse", "B"}, {"accuracy_reduced", true}});
  ASSERT_EQ(c->config().get("t_fenster_s"), 8.0) << "the settings keep their own values";
  const Json nachher = info();
  const std::string kleiner = t("perf.kleineres_modell", {{"zeit", optimizer::zeit_text(2.0)}});
  EXPECT_EQ(nachher["tempo"], "");
  EXPECT_EQ(nachher["hinweis"], kleiner);
  EXPECT_EQ(nachher["text"], t("optimizer.desc.chosen") + " " + kleiner);
  EXPECT_EQ(nachher["start"], "");
  EXPECT_EQ(nachher["t_fenster_s"], 2.0);
  EXPECT_EQ(nachher["perf_klasse"], "B");
  EXPECT_EQ(nachher["bench_status"], "betrieb");
  EXPECT_EQ(nachher["model"], "large-v3-turbo") << "the model and tier stay the settings'";
  EXPECT_EQ(nachher["rating"], "good");
}

TEST_F(BrueckeLeistung, AnUnreadableWaitGivesAnEmptyCardWithItsRawValues) {
  starten({{"bench_status", "ok"}, {"t_fenster_s", "schnell"}, {"perf_klasse", "A"}});
  const Json j = info();
  for (const char* key : {"text", "tempo", "hinweis", "start"}) EXPECT_EQ(j[key], "") << key;
  EXPECT_EQ(j["angebot"], false);
  EXPECT_EQ(j["t_fenster_s"], 0.0);
  EXPECT_EQ(j["perf_klasse"], "A");
  EXPECT_EQ(j["bench_status"], "ok");
}

TEST_F(BrueckeLeistung, TheHistoryNamesTwentyDictationsWithMedianAndNinetiethPercentile) {
  starten();
  const auto satz = [](const char* n, double median, double p90) {
    return t("perf.verlauf",
             {{"n", n}, {"median", optimizer::zeit_text(median)}, {"p90", optimizer::zeit_text(p90)}});
  };
  struct Fall {
    Json stand;
    std::string erwartet;
  };
  const std::vector<Fall> faelle = {
      {{{"n_samples", 19}, {"t_fenster_median", 2.0}, {"t_fenster_p90", 4.0}}, ""},
      {{{"n_samples", 20}, {"t_fenster_median", 2.0}, {"t_fenster_p90", 4.0}}, satz("20", 2.0, 4.0)},
      {{{"n_samples", 357}, {"t_fenster_median", 1.2}, {"t_fenster_p90", 9.0}}, satz("20", 1.2, 9.0)},
      {{{"n_samples", 40}, {"t_fenster_median", 3.0}}, satz("20", 3.0, 3.0)},
      {{{"n_samples", 40}, {"t_fenster_median", 3.0}, {"t_fenster_p90", ""}}, satz("20", 3.0, 3.0)},
      {{{"n_samples", 80}, {"t_fenster_median", 0.0}, {"t_fenster_p90", 4.0}}, ""},
      {{{"n_samples", 80}, {"t_fenster_median", "viel"}}, ""},
      {{{"t_fenster_median", 2.0}}, ""},
      {Json::array(), ""},
  };
  for (const auto& fall : faelle) {
    buch->stand = fall.stand;
    EXPECT_EQ(info()["verlauf"], fall.erwartet) << fall.stand.dump();
  }
  EXPECT_NE(satz("20", 2.0, 4.0), "perf.verlauf") << "the catalogue has the sentence";
}

TEST_F(BrueckeLeistung, WithoutARunningControllerTheHistoryIsEmpty) {
  testing::widget_app();
  fenster::Hauptbruecke allein;
  config::Config cfg;
  allein.set_config(&cfg);
  ASSERT_EQ(controller::Controller::laufend(), nullptr);
  EXPECT_EQ(allein.perfInfo().value("verlauf").toString(), "");
  EXPECT_EQ(allein.perfInfo().size(), 13);
}

class BrueckeVorwaermen : public BrueckeLeistung {
 protected:
  void SetUp() override {
    BrueckeLeistung::SetUp();
    warm::_zuruecksetzen();
    for (const char* name : {"optimizer", "parakeet_provision"}) {
      // The registry is the process's and outlives the test.
      modul_register::prozess().lader_anmelden(
          name, modul_register::Lader([] { return modul_register::als_modul(std::make_shared<int>(1)); }));
    }
  }
  void TearDown() override {
    warm::beenden(30);
    warm::_zuruecksetzen();
    BrueckeLeistung::TearDown();
  }
};

TEST_F(BrueckeVorwaermen, TheConfiguredRecogniserChoosesTheModulesAndASecondCallStartsNothing) {
  starten({{"backend", " Parakeet "}});
  bruecke().vorwaermen();
  // The run of this process is the bridge's: a later start hands it back.
  const warm::Faden lauf = warm::starten({"anders"});
  ASSERT_NE(lauf, nullptr);
  ASSERT_TRUE(warm::warte(lauf, 60));
  EXPECT_EQ(warm::geladen(), (std::vector<std::string>{"optimizer", "parakeet_provision"}));

  bruecke().vorwaermen();
  EXPECT_EQ(warm::starten({"anders"}), lauf);
  EXPECT_EQ(warm::geladen(), (std::vector<std::string>{"optimizer", "parakeet_provision"}));
}

}  // namespace
}  // namespace quorvel::start
