#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJSValue>
#include <QSignalSpy>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "../account/konto_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/vitrine_regeln.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "ortszeit_fest.h"
#include "core/config.h"
#include "core/local_time.h"
#include "records/abzeichen.h"
#include "records/stats.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

using testing::utc;

TEST(Vitrine, PiecesAreTrimmedReachedUniqueAndAtMostThree) {
  const std::set<std::string> alle{"a:gold", "b:bronze", "c:silber", "d:gold"};
  const auto gespeichert = fenster::vitrine::zerlegen("a:gold, b:bronze,a:gold,,nichts:gold,c:silber,d:gold");
  EXPECT_EQ(fenster::vitrine::filtern(gespeichert, alle, 3), (std::vector<std::string>{"a:gold", "b:bronze", "c:silber"}));
  // One of them no longer reached: the next one moves up.
  EXPECT_EQ(fenster::vitrine::filtern(gespeichert, {"a:gold", "c:silber", "d:gold"}, 3),
            (std::vector<std::string>{"a:gold", "c:silber", "d:gold"}));
  EXPECT_EQ(fenster::vitrine::zerlegen(""), (std::vector<std::string>{""}));
  EXPECT_TRUE(fenster::vitrine::filtern(fenster::vitrine::zerlegen(""), alle, 3).empty());
  EXPECT_EQ(fenster::vitrine::verbinden({"a:gold", "c:silber"}), "a:gold,c:silber");
}

// The bridge on a fixed local clock in UTC+2 with its own statistics.
class BrueckeRueckblickAbzeichen : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    ortszeit_.emplace(&jetzt_);
    testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    stats::_test_zuruecksetzen();
    stats_ = std::make_shared<stats::Stats>(work() / "stats.json", "anna");
    stats::binden(stats_);
    cfg = std::make_unique<config::Config>();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(cfg.get());
  }
  void TearDown() override {
    b.reset();
    ortszeit_.reset();
    stats::_test_zuruecksetzen();
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }
  // Ten days in a row with three dictations each, ending a month ago.
  void fleissig() {
    for (int tag = 0; tag < 10; ++tag)
      for (int i = 0; i < 3; ++i) stats_->record(500, 400.0, jetzt_ - 86400.0 * (30 + tag) + i * 60);
  }

  // Monday 1 June 2026, 10:00 local.
  double jetzt_ = utc(2026, 6, 1, 8);
  std::optional<testing::OrtszeitFest> ortszeit_;
  std::shared_ptr<stats::Stats> stats_;
  std::unique_ptr<config::Config> cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
};

TEST_F(BrueckeRueckblickAbzeichen, TheWeekKeyIsTheLocalMonday) {
  for (const double t : {utc(2026, 5, 31, 22, 30),   // Monday 00:30 local
                         utc(2026, 6, 1, 8),          // Monday 10:00
                         utc(2026, 6, 7, 21, 30)}) {  // Sunday 23:30
    EXPECT_EQ(fenster::Hauptbruecke::_wochen_schluessel(t), "2026-06-01");
  }
  // Sunday 23:30 local of the week before.
  EXPECT_EQ(fenster::Hauptbruecke::_wochen_schluessel(utc(2026, 5, 31, 21, 30)), "2026-05-25");
}

TEST_F(BrueckeRueckblickAbzeichen, TheReviewIsDueOnMondaysAfterAWeekWithWordsUntilDismissed) {
  // Wednesday and Friday of the past week, and a tie on Thursday.
  stats_->record(40, 30.0, utc(2026, 5, 27, 10));
  stats_->record(40, 30.0, utc(2026, 5, 28, 10));
  stats_->record(10, 30.0, utc(2026, 5, 29, 10));
  EXPECT_TRUE(b->_get_wochenrueckblick_faellig());
  const QVariantMap karte = b->_get_wochenrueckblick();
  EXPECT_EQ(karte.value("von").toString(), "2026-05-25");
  EXPECT_EQ(karte.value("woerter").toInt(), 90);
  EXPECT_EQ(karte.value("bester_tag").toString(), "2026-05-27");
  // The week before had no words: no percentage.
  EXPECT_FALSE(karte.value("delta_pct").isValid() && !karte.value("delta_pct").isNull());
  // Tuesday to Sunday never.
  for (int tag = 2; tag <= 7; ++tag) EXPECT_FALSE(b->_wochenrueckblick_faellig(utc(2026, 6, tag, 8))) << tag;

  QSignalSpy stats(b.get(), &fenster::Hauptbruecke::statsChanged);
  b->wochenrueckblickGesehen();
  EXPECT_EQ(stats.count(), 1);
  EXPECT_FALSE(b->_get_wochenrueckblick_faellig());
  EXPECT_EQ(cfg->get("wochenrueckblick_gesehen", ""), "2026-06-01");
  // The next Monday after a week with words it comes back; after an empty week not.
  stats_->record(5, 3.0, utc(2026, 6, 3, 10));
  EXPECT_TRUE(b->_wochenrueckblick_faellig(utc(2026, 6, 8, 8)));
  EXPECT_FALSE(b->_wochenrueckblick_faellig(utc(2026, 6, 15, 8)));
}

TEST_F(BrueckeRueckblickAbzeichen, ANewAccountShowsTheWholeCatalogueWithNothingReached) {
  const QVariantMap stand = b->_get_abzeichen_stand();
  EXPECT_EQ(stand.value("erreicht").toInt(), 0);
  EXPECT_EQ(stand.value("gesamt").toInt(), static_cast<int>(abzeichen::KATALOG().size()));
  EXPECT_EQ(b->_get_abzeichen_liste().size(), static_cast<int>(abzeichen::KATALOG().size()));
  EXPECT_TRUE(b->_get_abzeichen_familien().toMap().contains("woerter"));
  EXPECT_TRUE(b->_get_abzeichen_vitrine().empty());
}

TEST_F(BrueckeRueckblickAbzeichen, TheShowcaseKeepsReachedBadgesAndWritesOnlyAChange) {
  fleissig();
  const auto erreicht = b->_abzeichen_erreichte_kennungen();
  ASSERT_GE(erreicht.size(), 4u);
  EXPECT_EQ(b->_get_abzeichen_stand().value("erreicht").toInt(), static_cast<int>(erreicht.size()));
  const std::string &a = erreicht[0], &bb = erreicht[1], &c = erreicht[2], &d = erreicht[3];
  const std::string gespeichert = a + ", " + bb + "," + a + ",,keins:gold," + c + "," + d;
  cfg->set("abzeichen_vitrine", gespeichert);
  EXPECT_EQ(b->_get_abzeichen_vitrine(), (std::vector<std::string>{a, bb, c}));
  EXPECT_EQ(cfg->get("abzeichen_vitrine", ""), gespeichert);

  int hochladen = 0;
  b->set_vitrine_geaendert([&] { ++hochladen; });
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::abzeichenChanged);
  // The same choice after filtering: nothing written, nothing sent.
  cfg->set("abzeichen_vitrine", a + "," + bb);
  b->abzeichenVitrineSetzen(QVariantList{QString::fromStdString(a), QString::fromStdString(" " + bb), "keins:gold"});
  EXPECT_EQ(geaendert.count(), 0);
  EXPECT_EQ(hochladen, 0);
  // A script array from QML, cut after the third.
  QJSEngine js;
  QJSValue liste = js.newArray(4);
  for (int i = 0; i < 4; ++i) liste.setProperty(i, QString::fromStdString(erreicht[3 - i]));
  b->abzeichenVitrineSetzen(QVariant::fromValue(liste));
  EXPECT_EQ(cfg->get("abzeichen_vitrine", ""), d + "," + c + "," + bb);
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(hochladen, 1);
  // Not a list: ignored. An empty list empties the showcase.
  b->abzeichenVitrineSetzen(QString::fromStdString(a));
  EXPECT_EQ(geaendert.count(), 1);
  b->abzeichenVitrineSetzen(QVariantList{});
  EXPECT_EQ(cfg->get("abzeichen_vitrine", "x"), "");
  EXPECT_EQ(geaendert.count(), 2);
  EXPECT_EQ(hochladen, 2);
}

TEST_F(BrueckeRueckblickAbzeichen, AMarkerIsNewOnceAndAnEmptyOneIsNone) {
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::abzeichenChanged);
  EXPECT_TRUE(b->merkeVerlaufGeoeffnet());
  EXPECT_FALSE(b->merkeVerlaufGeoeffnet());
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_TRUE(b->merkeVerlaufKopiert());
  EXPECT_FALSE(b->merkerSetzen("verlauf_kopiert"));
  EXPECT_FALSE(b->merkerSetzen(""));
  EXPECT_EQ(geaendert.count(), 2);
}

}  // namespace
}  // namespace quorvel::start
