// How much the interface moves and which optional elements it shows: the
// chosen motion level under Windows' animation switch, the level made
// consistent with the older switch, the tool-button form and the card
// switches, all read from the settings at every read.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "bruecke_konto_fixture.h"
#include "core/json_wert.h"
#include "platform/system_parameters.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeBewegung : public testing_bruecke::BrueckeKontoTest {
 protected:
  void SetUp() override {
    BrueckeKontoTest::SetUp();
    neu();
  }
  void TearDown() override {
    platform::sim_reset_system_parameters();
    BrueckeKontoTest::TearDown();
  }
  // A new bridge asks Windows afresh.
  void neu() {
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(&cfg_);
  }
  static void windows_animationen(bool an) {
    platform::sim_set_system_parameter(platform::SPI_GETCLIENTAREAANIMATION, an ? 1u : 0u);
  }
  config::Config cfg_;
};

TEST_F(BrueckeBewegung, WindowsWinsOverTheChosenLevelWhichStaysVisible) {
  struct Fall {
    const char* name;
    bool windows_an;
    Json gespeichert;
    bool schalter;
    const char* gewaehlt;
    const char* wirksam;
    bool reduziert;
  };
  const std::vector<Fall> faelle{
      {"Windows off, calm", false, "ruhig", false, "ruhig", "aus", true},
      {"capitals and blanks", true, " RuHig ", false, "ruhig", "ruhig", false},
      {"no level, switch on", true, "schnell", true, "aus", "aus", true},
      {"no level, switch off", true, "schnell", false, "voll", "voll", false},
      {"nothing stored", true, nullptr, false, "voll", "voll", false},
      {"full under Windows off", false, "voll", false, "voll", "aus", true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    windows_animationen(f.windows_an);
    cfg_.set("bewegung", f.gespeichert);
    cfg_.set("reduced_motion", f.schalter);
    neu();
    EXPECT_EQ(b_->_get_bewegung_gewaehlt().toStdString(), f.gewaehlt);
    EXPECT_EQ(b_->_get_bewegung().toStdString(), f.wirksam);
    EXPECT_EQ(b_->_get_reduced_motion(), f.reduziert);
    EXPECT_EQ(b_->_get_windows_bewegung_aus(), !f.windows_an);
    EXPECT_EQ(cfg_.get("bewegung"), f.gespeichert) << "reading corrects nothing";
  }
}

TEST_F(BrueckeBewegung, TheLevelAndTheOlderSwitchAreMadeConsistent) {
  struct Fall {
    Json stufe;
    bool schalter;
    const char* stufe_danach;
    bool schalter_danach;
  };
  const std::vector<Fall> faelle{
      {"ruhig", true, "aus", true}, {"aus", false, "voll", false}, {nullptr, true, "aus", true},
      {"voll", false, "voll", false}, {"ruhig", false, "ruhig", false}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.stufe.dump() + (f.schalter ? " on" : " off"));
    cfg_.set("bewegung", f.stufe);
    cfg_.set("reduced_motion", f.schalter);
    b_->_bewegung_abgleichen();
    EXPECT_EQ(cfg_.get("bewegung"), Json(f.stufe_danach));
    EXPECT_EQ(json_wert::wahr(cfg_.get("reduced_motion")), f.schalter_danach);
    EXPECT_EQ(b_->_get_reduced_motion(), f.schalter_danach);
  }
}

TEST_F(BrueckeBewegung, SettingALevelStoresBothKeysAndAnnouncesIt) {
  windows_animationen(true);
  neu();
  QSignalSpy bewegung(b_.get(), &fenster::Hauptbruecke::motionChanged);
  b_->setBewegung(QStringLiteral("schnell"));
  b_->setBewegung(QVariant());
  EXPECT_EQ(bewegung.count(), 0);
  b_->setBewegung(QStringLiteral(" AUS "));
  EXPECT_EQ(bewegung.count(), 1);
  EXPECT_EQ(cfg_.get("bewegung"), "aus");
  EXPECT_EQ(cfg_.get("reduced_motion"), true);
  EXPECT_TRUE(b_->_get_reduced_motion());
  b_->setBewegung(QStringLiteral("ruhig"));
  EXPECT_EQ(cfg_.get("reduced_motion"), false);
  EXPECT_FALSE(b_->_get_reduced_motion()) << "calm is not reduced";
  b_->setBewegung(QStringLiteral("ruhig"));
  EXPECT_EQ(bewegung.count(), 3) << "the same level is announced again";

  // Windows is asked again only on request, and only a change is announced.
  b_->bewegungNeuLesen();
  EXPECT_EQ(bewegung.count(), 3);
  windows_animationen(false);
  EXPECT_FALSE(b_->_get_windows_bewegung_aus());
  b_->bewegungNeuLesen();
  EXPECT_EQ(bewegung.count(), 4);
  EXPECT_EQ(b_->_get_bewegung(), "aus");
  EXPECT_EQ(b_->_get_bewegung_gewaehlt(), "ruhig");
}

TEST_F(BrueckeBewegung, TheToolButtonTakesOnlyItsTwoForms) {
  const std::vector<std::pair<Json, const char*>> gelesen{
      {"SAEULE", "saeule"}, {" pille ", "pille"}, {"rund", "pille"}, {false, "pille"}, {"", "pille"}, {nullptr, "pille"}};
  for (const auto& [wert, form] : gelesen) {
    cfg_.set("werkzeug_knopf", wert);
    EXPECT_EQ(b_->_get_werkzeug_knopf_form().toStdString(), form) << wert.dump();
    EXPECT_EQ(cfg_.get("werkzeug_knopf"), wert);
  }
  QSignalSpy form(b_.get(), &fenster::Hauptbruecke::werkzeugKnopfFormChanged);
  cfg_.set("werkzeug_knopf", "pille");
  b_->setWerkzeugKnopfForm(QStringLiteral("rund"));
  b_->setWerkzeugKnopfForm(false);
  EXPECT_EQ(form.count(), 0);
  b_->setWerkzeugKnopfForm(QStringLiteral("pille"));
  EXPECT_EQ(form.count(), 1) << "announced also when nothing changed";
  b_->setWerkzeugKnopfForm(QStringLiteral(" Saeule "));
  EXPECT_EQ(cfg_.get("werkzeug_knopf"), "saeule");
  EXPECT_EQ(form.count(), 2);
}

TEST_F(BrueckeBewegung, TheCardSwitchesAndTheDisplaySwitchesReadTheSettings) {
  std::vector<std::string> folge;
  QObject::connect(b_.get(), &fenster::Hauptbruecke::kartenSchalterChanged, [&] { folge.push_back("karten"); });
  QObject::connect(b_.get(), &fenster::Hauptbruecke::settingsSaved, [&](const QVariantMap& werte) {
    folge.push_back("saved:" + werte.value("auto_enter").toString().toStdString());
  });
  b_->setzeKartenSchalter(QStringLiteral("untertitel"), false);
  b_->setzeKartenSchalter(QVariant(), true);
  EXPECT_TRUE(folge.empty());
  b_->setzeKartenSchalter(QStringLiteral("auto_enter"), true);
  EXPECT_EQ(folge, (std::vector<std::string>{"karten", "saved:true"}));
  EXPECT_TRUE(b_->_get_enter_danach());
  folge.clear();
  b_->setzeKartenSchalter(QStringLiteral("zielrahmen_leuchten"), false);
  b_->setzeKartenSchalter(QStringLiteral("diktat_in_zwischenablage"), true);
  EXPECT_EQ(folge, (std::vector<std::string>{"karten", "karten"}));
  EXPECT_FALSE(b_->_get_zielrahmen_an());
  EXPECT_TRUE(b_->_get_diktat_in_ablage());

  struct Schalter {
    const char* key;
    bool (fenster::Hauptbruecke::*lesen)() const;
  };
  const std::vector<Schalter> schalter{{"ladebalken_aktiv", &fenster::Hauptbruecke::_get_ladebalken_aktiv},
                                       {"untertitel", &fenster::Hauptbruecke::_get_untertitel_aktiv},
                                       {"auslastung_anzeige", &fenster::Hauptbruecke::_get_auslastung_anzeige_an},
                                       {"avatar_still", &fenster::Hauptbruecke::_get_avatar_still},
                                       {"avatar_aus", &fenster::Hauptbruecke::_get_avatar_aus}};
  for (const auto& s : schalter) {
    for (const auto& [wert, an] : std::vector<std::pair<Json, bool>>{{true, true}, {0, false}, {"1", true}, {"", false}}) {
      cfg_.set(s.key, wert);
      EXPECT_EQ((b_.get()->*s.lesen)(), an) << s.key << " " << wert.dump();
    }
  }
}

}  // namespace
}  // namespace quorvel::start
