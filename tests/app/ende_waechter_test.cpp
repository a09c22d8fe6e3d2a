#include <gtest/gtest.h>

#include "app_test_support.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/aufnahme_grenze.h"
#include "ende_fixture.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


using testing_ende::EndeFixture;
using testing_ende::nullen;
using testing_ende::ton;
using Ballon = std::pair<std::string, std::string>;

std::unique_ptr<config::Config> einstellungen(const Json& werte) {
  auto cfg = std::make_unique<config::Config>();
  for (const auto& [key, wert] : werte.items()) cfg->set(key, wert);
  return cfg;
}

class EndeWaechterTest : public EndeFixture {
 protected:
  // The guards of a take, armed as a recording start arms them: each holds
  // its take weakly and names it when it fires.
  void waechter_stellen(const std::shared_ptr<audio::AudioRecorder>& rec) {
    const std::weak_ptr<audio::AudioRecorder> diese = rec;
    const auto [stopp_s, vorlauf_s] = audio::aufnahme_grenze([this](const std::string& key, const nlohmann::json& v) {
      return nlohmann::json(c->config().get(key, nlohmann::ordered_json(v)));
    });
    auto spaeter = [this, diese](int ms, auto waechter) {
      uhr->schedule_after(std::chrono::milliseconds(ms), [diese, waechter] {
        if (auto r = diese.lock()) waechter(r);
      });
    };
    spaeter(3000, [this](const auto& r) { c->_check_mute(r); });
    spaeter((stopp_s - vorlauf_s) * 1000, [this, v = vorlauf_s](const auto& r) { c->_aufnahme_grenze_hinweis(r, v); });
    spaeter(stopp_s * 1000, [this](const auto& r) { c->_aufnahme_grenze_stopp(r); });
  }
};

struct Grenzfall {
  Json werte;
  int hinweis_s;
  int vorlauf_s;
};

class GrenzHinweis : public EndeWaechterTest, public ::testing::WithParamInterface<Grenzfall> {};

TEST_P(GrenzHinweis, ComesAtTheLimitLessItsLeadTime) {
  starten(einstellungen(GetParam().werte));
  auto rec = aufnehmen(ton(0.5));
  sprechen(0.5);
  waechter_stellen(rec);
  vor(GetParam().hinweis_s * 1000 - 1);
  EXPECT_TRUE(tray->ballons.empty()) << "a take with voice gets no mute warning either";
  vor(1);
  const std::string sekunden = "sekunden=" + std::to_string(GetParam().vorlauf_s);
  EXPECT_EQ(tray->ballons, (std::vector<Ballon>{{"main.aufnahme.grenze_titel", "main.aufnahme.grenze_body " + sekunden}}));
}

INSTANTIATE_TEST_SUITE_P(Grenzen, GrenzHinweis,
                         ::testing::Values(Grenzfall{{{"aufnahme_limit_minuten", 5}}, 225, 75},
                                           Grenzfall{{{"aufnahme_limit_minuten", 3}}, 7110, 90},
                                           Grenzfall{{{"aufnahme_limit_aktiv", false}}, 86310, 90}));

TEST_F(EndeWaechterTest, TheStopAtTheLimitFinishesLikeARelease) {
  starten(einstellungen({{"aufnahme_limit_minuten", 5}}));
  auto rec = aufnehmen(testing_ende::sprache());
  sprechen(1.0);
  waechter_stellen(rec);
  vor(299999);
  EXPECT_EQ(c->recorder(), rec);
  vor(1);
  EXPECT_EQ(c->recorder(), nullptr);
  EXPECT_FALSE(rec->recording);
  EXPECT_FALSE(c->lage().diktat_schliesst);
  EXPECT_TRUE(lauf_gestartet()) << "the text takes the normal road\n" << flug()->bericht();
}

// A take released early, then a new silent one: neither the first take's
// mute check nor its limit timers touch the second.
TEST_F(EndeWaechterTest, TimersOfAnEarlierTakeLeaveALaterOneAlone) {
  starten(einstellungen({{"aufnahme_limit_minuten", 5}}));
  auto erste = aufnehmen(nullen());
  sprechen(0.2);
  waechter_stellen(erste);
  vor(1000);
  c->_finish_recording();
  EXPECT_EQ(ende_abwarten(), "D-100");
  vor(1000);
  auto zweite = aufnehmen(nullen(), "Zweites");
  sprechen(0.2);
  waechter_stellen(zweite);
  vor(1000);
  EXPECT_TRUE(tray->ballons.empty()) << "the first take's check fired at 3 s";
  vor(2000);
  EXPECT_EQ(tray->ballons, (std::vector<Ballon>{{"main.mute.title", "main.mute.body"}}));
  vor(220000);
  EXPECT_EQ(tray->ballons.size(), 1u) << "the first take's notice at 225 s";
  vor(2000);
  EXPECT_EQ(tray->ballons.size(), 2u) << "the second take's own notice at 227 s";
  vor(73000);
  EXPECT_EQ(c->recorder(), zweite) << "the first take's stop at 300 s";
  EXPECT_TRUE(zweite->recording);
}

TEST_F(EndeWaechterTest, ALostDeviceIsReportedOnceTheTakeIsFinished) {
  for (const std::string name : {"USB Mikro", ""}) {
    SCOPED_TRACE(name);
    verdrahtung::nachbarn::alle().oberflaeche.t = [](const std::string& key, const verdrahtung::nachbarn::Texte& werte) {
      return key == "mikro.lage.weg_im_diktat" ? std::string("{fehlt} fehlt, {fehlt} ist weg")
                                               : testing_ende::text_von(key, werte);
    };
    starten();
    auto rec = aufnehmen(ton(0.5), name, [](auto& g, auto&) { g.weg_nach_bloecken = 20; });
    sprechen(0.5);
    c->_finish_recording();
    EXPECT_TRUE(rec->geraet_weg_wahrend_aufnahme);
    const auto lage = audio_wahl::laufend();
    EXPECT_TRUE(lage.fehlt);
    EXPECT_EQ(lage.erwartet, name);
    EXPECT_EQ(lage.name, "");
    if (name.empty()) {
      EXPECT_TRUE(tray->ballons.empty());
      EXPECT_NE(c->banner_quelle(), "mikrofon");
    } else {
      EXPECT_EQ(tray->ballons, (std::vector<Ballon>{{"Quorvel", "USB Mikro fehlt, USB Mikro ist weg"}}));
      EXPECT_EQ(c->banner_quelle(), "mikrofon");
    }
    c.reset();
  }
}

}  // namespace
}  // namespace quorvel::start
