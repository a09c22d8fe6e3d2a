#include <gtest/gtest.h>

#include <QVariantMap>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../account/konto_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "ortszeit_fest.h"
#include "core/config.h"
#include "core/local_time.h"
#include "records/stats.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

using testing::utc;

// Statistics that count their day-series queries and may keep no day map.
class ZaehlendeStats : public stats::Stats {
 public:
  using Stats::Stats;
  Json tagesreihe(std::string_view von, std::string_view bis) const override {
    ++abfragen;
    return Stats::tagesreihe(von, bis);
  }
  std::optional<stats::TagesAbdruck> tage_abdruck(const std::unordered_map<std::string, std::size_t>& fenster,
                                                  std::size_t anzahl) const override {
    if (ohne_karte) return std::nullopt;
    return Stats::tage_abdruck(fenster, anzahl);
  }
  mutable int abfragen = 0;
  bool ohne_karte = false;
};

// On a fixed clock in UTC+2 (no summer time).
class BrueckeAktivitaet : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    ortszeit_.emplace(&jetzt_);
    testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    stats::_test_zuruecksetzen();
    stats_ = std::make_shared<ZaehlendeStats>(work() / "stats.json", "");
    stats::binden(stats_);
    cfg_ = std::make_unique<config::Config>();
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(cfg_.get());
  }
  void TearDown() override {
    b_.reset();
    cfg_.reset();
    ortszeit_.reset();
    stats::_test_zuruecksetzen();
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }
  // The day map with `aendern` applied, as a sync would bring it back.
  void tage_aendern(const std::function<void(Json&)>& aendern) {
    Json tage = stats_->raw_days();
    aendern(tage);
    stats_->set_raw_days(tage);
  }

  double jetzt_ = utc(2026, 6, 3, 10);  // Wednesday 12:00 local
  std::optional<testing::OrtszeitFest> ortszeit_;
  std::shared_ptr<ZaehlendeStats> stats_;
  std::unique_ptr<config::Config> cfg_;
  std::unique_ptr<fenster::Hauptbruecke> b_;
};

TEST_F(BrueckeAktivitaet, TheSeriesIsAskedForAgainOnlyWhenItsFingerprintChanges) {
  stats_->record(30, 10.0, utc(2026, 6, 2, 8));
  stats_->record(12, 4.0, utc(2026, 6, 3, 7));
  const QVariantMap erst = b_->_get_aktivitaet();
  ASSERT_EQ(stats_->abfragen, 1);
  const QVariantList tage = erst.value("tage").toList();
  ASSERT_EQ(tage.size(), 371);
  EXPECT_EQ(tage.first().toMap().value("tag").toString(), "2025-05-29") << "370 days back";
  EXPECT_EQ(tage.last().toMap().value("tag").toString(), "2026-06-03");
  EXPECT_EQ(tage.last().toMap().value("w").toInt(), 12);
  EXPECT_EQ(tage[369].toMap().value("d").toInt(), 1);
  EXPECT_EQ(erst.value("ersterTag").toString(), "2026-06-02");
  EXPECT_EQ(b_->_get_aktivitaet(), erst);
  EXPECT_EQ(stats_->abfragen, 1) << "an unchanged day map is not queried again";

  struct Fall {
    const char* was;
    std::function<void()> aendern;
    std::function<void(const QVariantMap&)> pruefen;
  };
  const Fall faelle[] = {
      {"a booking today", [&] { stats_->record(5, 2.0, utc(2026, 6, 3, 9)); },
       [](const QVariantMap& m) { EXPECT_EQ(m.value("tage").toList().last().toMap().value("w").toInt(), 17); }},
      {"only the seconds of a day",
       [&] { tage_aendern([](Json& t) { t["2026-06-02"] = Json{{"w", 30}, {"d", 1}, {"s", 25.5}}; }); },
       [](const QVariantMap& m) { EXPECT_DOUBLE_EQ(m.value("tage").toList()[369].toMap().value("s").toDouble(), 25.5); }},
      {"an earlier first day outside the window",
       [&] { tage_aendern([](Json& t) { t["2019-04-01"] = Json{{"w", 3}, {"d", 1}, {"s", 1.0}}; }); },
       [](const QVariantMap& m) { EXPECT_EQ(m.value("ersterTag").toString(), "2019-04-01"); }},
      {"one more day outside the window", [&] {
         tage_aendern([](Json& t) { t["2020-01-01"] = Json{{"w", 3}, {"d", 1}, {"s", 1.0}}; });
       }, [](const QVariantMap&) {}},
      {"the same number of days with an earlier first one",
       [&] {
         tage_aendern([](Json& t) {
           t.erase("2020-01-01");
           t["2018-02-02"] = Json{{"w", 1}, {"d", 1}, {"s", 1.0}};
         });
       },
       [](const QVariantMap& m) { EXPECT_EQ(m.value("ersterTag").toString(), "2018-02-02"); }},
      {"the window moves at midnight", [&] { jetzt_ = utc(2026, 6, 3, 22); },
       [](const QVariantMap& m) {
         EXPECT_EQ(m.value("tage").toList().last().toMap().value("tag").toString(), "2026-06-04");
         EXPECT_EQ(m.value("tage").toList().size(), 371);
       }},
  };
  for (const auto& f : faelle) {
    const int vorher = stats_->abfragen;
    f.aendern();
    const QVariantMap neu = b_->_get_aktivitaet();
    EXPECT_EQ(stats_->abfragen, vorher + 1) << f.was;
    f.pruefen(neu);
    EXPECT_EQ(b_->_get_aktivitaet(), neu) << f.was;
    EXPECT_EQ(stats_->abfragen, vorher + 1) << f.was << ": the second read is remembered";
  }
}

TEST_F(BrueckeAktivitaet, WithoutADayMapEveryReadAsksAndNothingIsRemembered) {
  stats_->ohne_karte = true;
  stats_->record(8, 3.0, utc(2026, 6, 3, 7));
  EXPECT_EQ(b_->_get_aktivitaet().value("tage").toList().last().toMap().value("w").toInt(), 8);
  EXPECT_EQ(b_->_get_aktivitaet().value("ersterTag").toString(), "2026-06-03");
  EXPECT_EQ(stats_->abfragen, 2);
  EXPECT_EQ(b_->_aktivitaet_fingerabdruck("2026-06-01", "2026-06-03"), nullptr);
  stats_->ohne_karte = false;
  EXPECT_EQ(b_->_aktivitaet_fingerabdruck("2026-06-31", "2026-07-03"), nullptr) << "no such date";
  EXPECT_NE(b_->_aktivitaet_fingerabdruck("2026-06-01", "2026-06-03"), nullptr);
}

TEST_F(BrueckeAktivitaet, TheStartCardsReadTheRememberedDays) {
  stats_->record(130, 60.0, utc(2026, 6, 2, 8));
  (void)b_->_get_aktivitaet();
  QVariantMap karten = b_->_get_start_karten();
  EXPECT_EQ(stats_->abfragen, 1) << "the cards use the remembered series";
  EXPECT_EQ(karten.value("ziel").toInt(), 150) << "the goal follows the last days";
  EXPECT_TRUE(karten.value("zielEigen").toBool());
  const QVariantList tage = karten.value("tage").toList();
  ASSERT_EQ(tage.size(), 7);
  EXPECT_EQ(karten.keys(), (QStringList{"tage", "zeitDiese", "zeitVorher", "ziel", "zielEigen"}));

  struct Fall {
    Json ziel;
    int erwartet;
    bool eigen;
  };
  for (const Fall& f : {Fall{300, 300, true}, Fall{"250", 250, true}, Fall{"", 150, true}, Fall{"abc", 500, false}}) {
    cfg_->set("tagesziel_woerter", f.ziel);
    karten = b_->_get_start_karten();
    EXPECT_EQ(karten.value("ziel").toInt(), f.erwartet) << f.ziel.dump();
    EXPECT_EQ(karten.value("zielEigen").toBool(), f.eigen) << f.ziel.dump();
  }
  EXPECT_TRUE(karten.value("tage").toList().isEmpty()) << "a goal that is no number gives the fixed cards";
}

}  // namespace
}  // namespace quorvel::start
