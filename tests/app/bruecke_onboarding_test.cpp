#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../account/konto_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "core/config.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeOnboarding : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::widget_app();
    config::config_path_neu_bestimmen();
    nachbarn::zuruecksetzen();
    cfg_ = std::make_unique<config::Config>();
    b_ = std::make_unique<Hauptbruecke>();
    b_->set_config(cfg_.get());
    b_->set_onboarded_melden([this] {
      if (melden_wirft_) throw std::runtime_error("offline");
      return melden_ok_;
    });
  }
  void TearDown() override {
    b_.reset();
    cfg_.reset();
    nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }
  // Finishes and waits for the server mark's worker.
  void fertig(const QVariantMap& satz) {
    b_->onboardingFinish(satz);
    ASSERT_TRUE(b_->arbeit_beenden(std::chrono::seconds(10)));
  }
  static Json gespeichert(const char* key) { return config::Config().get(key); }

  bool melden_ok_ = true;
  bool melden_wirft_ = false;
  std::unique_ptr<config::Config> cfg_;
  std::unique_ptr<Hauptbruecke> b_;
};

TEST_F(BrueckeOnboarding, AnEmptyRecordKeepsTheLanguageAndHandsOverInOrder) {
  cfg_->set("language", "en");
  cfg_->set("ptt_key", "f9");
  cfg_->set("input_device", 4);
  cfg_->set("onboarded", false);
  b_->show_onboarding();
  ASSERT_TRUE(b_->_get_onb_visible());
  std::vector<std::string> folge;
  QVariantMap werte;
  QObject::connect(b_.get(), &Hauptbruecke::settingsSaved, [&](const QVariantMap& w) {
    folge.push_back("settingsSaved");
    werte = w;
  });
  QObject::connect(b_.get(), &Hauptbruecke::onboardingChanged, [&] { folge.push_back("onboardingChanged"); });
  QObject::connect(b_.get(), &Hauptbruecke::welcomeFinished, [&] { folge.push_back("welcomeFinished"); });
  fertig({});
  EXPECT_EQ(folge, (std::vector<std::string>{"settingsSaved", "onboardingChanged", "welcomeFinished"}));
  EXPECT_FALSE(b_->_get_onb_visible());
  EXPECT_EQ(werte.value("language").toString(), "en");
  // Stored and saved: the file holds it.
  EXPECT_EQ(gespeichert("language"), "en");
  EXPECT_EQ(gespeichert("ui_language"), "en");
  EXPECT_EQ(gespeichert("ptt_key"), "f9");
  EXPECT_TRUE(gespeichert("input_device").is_null());
  EXPECT_EQ(gespeichert("onboarded"), true);
  EXPECT_TRUE(b_->_is_onboarded_here());
  EXPECT_TRUE(b_->server_onboarded());
  EXPECT_TRUE(gespeichert("onboarded_server_offen").is_null()) << "a delivered mark leaves nothing";

  // Nothing configured: German.
  cfg_->set("language", "");
  fertig({{"language", "  "}, {"pttKey", " ctrl+space "}});
  EXPECT_EQ(gespeichert("language"), "de");
  EXPECT_EQ(gespeichert("ptt_key"), "ctrl+space");
}

TEST_F(BrueckeOnboarding, AnUndeliveredServerMarkIsKeptForLater) {
  for (const bool wirft : {false, true}) {
    SCOPED_TRACE(wirft ? "raises" : "not 200");
    cfg_->set("onboarded_server_offen", false);
    cfg_->save();
    melden_ok_ = false;
    melden_wirft_ = wirft;
    b_ = std::make_unique<Hauptbruecke>();
    b_->set_config(cfg_.get());
    b_->set_onboarded_melden([this] {
      if (melden_wirft_) throw std::runtime_error("offline");
      return melden_ok_;
    });
    fertig({{"language", "fr"}});
    EXPECT_EQ(gespeichert("onboarded_server_offen"), true);
    EXPECT_EQ(gespeichert("language"), "fr");
  }
}

TEST_F(BrueckeOnboarding, TheMicrophoneIsAnIndexOrTheDefault) {
  struct Fall {
    QVariant mic;
    Json erwartet;
  };
  for (const Fall& f : {Fall{"undefined", nullptr}, {"None", nullptr}, {"abc", nullptr}, {"", nullptr},
                        {" null ", nullptr}, {"2.5", nullptr}, {-1, nullptr}, {"2", 2}, {2.0, 2}, {" 3 ", 3},
                        {QVariant(), nullptr}}) {
    SCOPED_TRACE(f.mic.toString().toStdString());
    cfg_->set("input_device", 9);
    fertig({{"mic", f.mic}});
    EXPECT_EQ(gespeichert("input_device"), f.erwartet);
  }
}

TEST_F(BrueckeOnboarding, AGuestGetsNoNameOnTheRanking) {
  QSignalSpy name(b_.get(), &Hauptbruecke::handleSaved);
  auto gast = angemeldet("g1");
  gast.email = std::string("g1") + account::GAST_MAIL_ENDUNG;
  account::save_state(gast);
  fertig({{"handle", "x"}});
  EXPECT_EQ(name.count(), 0);
  // Signed in, the name goes to the check (this one is refused at once).
  account::save_state(angemeldet("anna"));
  fertig({{"handle", "x"}});
  EXPECT_EQ(name.count(), 1);
}

TEST_F(BrueckeOnboarding, EqualReportsAreSilentAndAShowStartsTheTrialAfresh) {
  QSignalSpy geaendert(b_.get(), &Hauptbruecke::onboardingChanged);
  QSignalSpy welcome(b_.get(), &Hauptbruecke::welcomeOffenChanged);
  b_->set_engine_ready(false);
  b_->setze_welcome_offen(false);
  EXPECT_EQ(geaendert.count(), 0);
  EXPECT_EQ(welcome.count(), 0);
  b_->set_engine_ready(true);
  b_->setze_welcome_offen(true);
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_TRUE(b_->_get_onb_engine_ready());
  EXPECT_TRUE(b_->_get_welcome_offen());

  b_->show_onboarding();
  b_->set_onboarding_test_text(" erster Satz ");
  ASSERT_EQ(b_->onboarding_test_text(), "erster Satz");
  b_->_set_onb_download(0.4, "Modell", false);
  b_->show_onboarding();
  EXPECT_EQ(b_->onboarding_test_text(), "");
  EXPECT_DOUBLE_EQ(b_->_get_onb_progress(), 0.4) << "the download line stays";
  EXPECT_EQ(b_->_get_onb_label(), "Modell");
}

}  // namespace
}  // namespace quorvel::start
