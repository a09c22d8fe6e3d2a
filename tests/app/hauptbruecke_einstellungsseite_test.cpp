#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/fenster/einstellungen_seite.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/config_defaults.h"
#include "dictation/nachbearbeitung_modell/stufen.h"
#include "models/optimizer.h"
#include "ui/widgets/i18n.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class EinstellungsSeite : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    sprache_ = ui::i18n::current();
    b.set_config(&cfg);
  }
  void TearDown() override {
    config::set_save_hook({});
    ui::i18n::set_language(sprache_);
    StartTest::TearDown();
  }
  QVariantMap laden() { return b.loadSettings().toMap(); }
  void speichern(const Json& satz) { b.saveSettings(fenster::Hauptbruecke::_als_qml(satz)); }

  std::string sprache_;
  config::Config cfg;
  fenster::Hauptbruecke b;
};

TEST_F(EinstellungsSeite, LoadingGivesEveryKeyWithTheMachinesStateAndTheDerivedValues) {
  QVariantMap s = laden();
  EXPECT_EQ(s.size(), 49 + 14);
  for (const std::string_view k : fenster::einstellungen_seite::SETTINGS_KEYS) {
    EXPECT_TRUE(s.contains(QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())))) << k;
  }
  EXPECT_EQ(s["input_device"].toString(), "");
  EXPECT_EQ(s["cpu_threads"].toInt(), optimizer::thread_count()) << "automatic shows the count in use";
  EXPECT_EQ(s["sprosse"].toString(), "auto");
  EXPECT_TRUE(s["nachbearbeitung"].toBool());
  EXPECT_FALSE(s["nachbearbeitung_fuellwoerter"].toBool());
  EXPECT_EQ(s["mitlauf_wunsch"].toString(), "");
  EXPECT_FALSE(s["telemetrie_optin"].toBool());
  EXPECT_EQ(s["ptt_key"].toString(), "left windows+left alt");

  cfg.set("input_device", 3);
  cfg.set("cpu_threads", 6);
  cfg.set("mitlauf_wunsch", "aus");
  cfg.set("cleanup", Json{{"sprosse", "regeln"}, {"nachbearbeitung", false}});
  s = laden();
  EXPECT_EQ(s["input_device"].toString(), "3");
  EXPECT_EQ(s["cpu_threads"].toInt(), 6);
  EXPECT_EQ(s["mitlauf_wunsch"].toString(), "aus");
  EXPECT_EQ(s["mitlauf_wunsch_stand"].toString(), "aus");
  EXPECT_EQ(s["sprosse"].toString(), "regeln");
  EXPECT_FALSE(s["nachbearbeitung"].toBool());
  EXPECT_TRUE(s["nachbearbeitung_gruendlich"].toBool());
}

TEST_F(EinstellungsSeite, SavingNormalisesWhatThePageSends) {
  const std::string stufe(nachbearbeitung_modell::SPROSSEN[1].schluessel);
  std::string gross = stufe;
  for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Fall {
    Json satz;
    const char* key;
    Json erwartet;
  };
  const std::vector<Fall> faelle = {
      {{{"toggle_key", "   "}}, "toggle_key", "ctrl+alt+space"},
      {{{"aufnahme_limit_minuten", 2}}, "aufnahme_limit_minuten", 5},
      {{{"aufnahme_limit_minuten", 5000}}, "aufnahme_limit_minuten", 1440},
      {{{"aufnahme_limit_minuten", "abc"}}, "aufnahme_limit_minuten", 120},
      {{{"aufnahme_limit_minuten", "30"}}, "aufnahme_limit_minuten", 30},
      {{{"aufnahme_limit_aktiv", 0}}, "aufnahme_limit_aktiv", false},
      {{{"input_device", " 4 "}}, "input_device", 4},
      {{{"input_device", "abc"}}, "input_device", nullptr},
      {{{"perf_level", "light"}, {"backend", "whispercpp"}}, "beam_size", 2},
      {{{"perf_level", "fast"}}, "model_size", ""},
  };
  for (const Fall& f : faelle) {
    speichern(f.satz);
    EXPECT_EQ(cfg.get(f.key), f.erwartet) << f.satz.dump();
  }
  // Without the key the stored shortcut stays; unknown keys and the live
  // pre-recognition switch are never written.
  speichern(Json{{"beep", false}, {"quatsch", 1}, {"mitlaufen", false}, {"mitlauf_wunsch", "x"}});
  EXPECT_EQ(cfg.get("toggle_key"), "ctrl+alt+space");
  EXPECT_EQ(cfg.get("beep"), false);
  EXPECT_FALSE(cfg.kopie().contains("quatsch"));
  EXPECT_EQ(cfg.get("mitlaufen"), true);
  EXPECT_NE(cfg.get("mitlauf_wunsch"), "x");

  // The rung: unknown gives the automatic value; case and blanks do not
  // matter. The other clean-up keys stay as stored.
  const Json fueller = cfg.get("cleanup")["fillers"];
  for (const auto& [ein, aus] : std::vector<std::pair<std::string, std::string>>{
           {"quatsch", "auto"}, {" AUTO ", "auto"}, {gross, stufe}}) {
    speichern(Json{{"sprosse", ein}, {"nachbearbeitung_fuellwoerter", 1}});
    EXPECT_EQ(cfg.get("cleanup")["sprosse"], aus) << ein;
  }
  EXPECT_EQ(cfg.get("cleanup")["nachbearbeitung_fuellwoerter"], true);
  EXPECT_EQ(cfg.get("cleanup")["fillers"], fueller);
}

TEST_F(EinstellungsSeite, ThePerformanceLevelBringsItsPatch) {
  using fenster::einstellungen_seite::stufe_patch;
  EXPECT_EQ(stufe_patch("fast", "parakeet"), (Json{{"model_size", ""}, {"beam_size", 5}}));
  EXPECT_EQ(stufe_patch("light", "whispercpp"), (Json{{"beam_size", 2}}));
  EXPECT_EQ(stufe_patch("light", "parakeet"), (Json{{"model_size", "small"}}));
  for (const Json& sonst : {Json("auto"), Json(), Json(3)}) EXPECT_EQ(stufe_patch(sonst, "whispercpp"), Json::object());
  // "light" without a backend in the record follows the stored one.
  cfg.set("backend", "parakeet");
  speichern(Json{{"perf_level", "light"}});
  EXPECT_EQ(cfg.get("model_size"), "small");
  EXPECT_EQ(cfg.get("perf_level"), "light");
}

TEST_F(EinstellungsSeite, TheAutomaticThreadCountStaysAutomatic) {
  const int automatisch = optimizer::thread_count();
  speichern(Json{{"cpu_threads", automatisch}});
  EXPECT_TRUE(cfg.get("cpu_threads").is_null());
  speichern(Json{{"cpu_threads", automatisch + 1}});
  EXPECT_EQ(cfg.get("cpu_threads"), automatisch + 1);
}

TEST_F(EinstellungsSeite, ASwitchedOnDiscordMuteWithoutProofGoesOffOnAnySave) {
  cfg.set("discord_automute", true);
  speichern(Json{{"beep", false}});
  EXPECT_EQ(cfg.get("discord_automute"), false);
  speichern(Json{{"discord_automute", true}});
  EXPECT_EQ(cfg.get("discord_automute"), false);
}

TEST_F(EinstellungsSeite, ASaveAnnouncesWhatChangedAndAFailedWriteAnnouncesNothing) {
  QSignalSpy thema(&b, &fenster::Hauptbruecke::themeChanged);
  QSignalSpy gespeichert(&b, &fenster::Hauptbruecke::settingsSaved);
  QSignalSpy karten(&b, &fenster::Hauptbruecke::kartenSchalterChanged);
  QSignalSpy balken(&b, &fenster::Hauptbruecke::ladebalkenChanged);
  QSignalSpy avatar(&b, &fenster::Hauptbruecke::avatarAusChanged);
  QSignalSpy boost(&b, &fenster::Hauptbruecke::woerterbuchBoostChanged);
  speichern(Json::object());
  EXPECT_EQ(thema.count(), 1);
  ASSERT_EQ(gespeichert.count(), 1);
  EXPECT_EQ(karten.count() + balken.count() + avatar.count() + boost.count(), 0);

  speichern(Json{{"auto_enter", true}, {"zielrahmen_leuchten", false}, {"ladebalken_aktiv", true}, {"backend", "whispercpp"}});
  EXPECT_EQ(karten.count(), 1);
  EXPECT_EQ(balken.count(), 1);
  EXPECT_EQ(avatar.count(), 0);
  EXPECT_EQ(boost.count(), 1);
  ASSERT_EQ(gespeichert.count(), 2);
  const QVariantMap alles = gespeichert.at(1).at(0).toMap();
  EXPECT_EQ(alles["auto_enter"].toBool(), true) << "the whole configuration after the write";
  EXPECT_TRUE(alles.contains("cleanup"));

  config::set_save_hook([] { throw std::runtime_error("Platte voll"); });
  speichern(Json{{"beep", false}, {"avatar_aus", true}});
  EXPECT_EQ(thema.count(), 2);
  EXPECT_EQ(gespeichert.count(), 2);
  EXPECT_EQ(avatar.count(), 0);
}

TEST_F(EinstellungsSeite, TheInterfaceLanguageSwitchesOnlyWhenItChanged) {
  cfg.set("ui_language", "de");
  ui::i18n::set_language("de");
  speichern(Json{{"ui_language", "en"}});
  EXPECT_EQ(ui::i18n::current(), "en");
  ui::i18n::set_language("de");
  speichern(Json{{"ui_language", "en"}});
  EXPECT_EQ(ui::i18n::current(), "de") << "unchanged: no switch";
  speichern(Json{{"ui_language", ""}});
  const std::string nach_leer = ui::i18n::current();
  b.setLanguage(QString::fromStdString(ui::i18n::system_lang()));
  EXPECT_EQ(nach_leer, ui::i18n::current()) << "empty means the system language";
}

TEST_F(EinstellungsSeite, AResetKeepsTheMachineTheAccountAndTheUsersFillers) {
  const Json werk = config::load_defaults();
  cfg.set("ptt_key", "f9");
  cfg.set("sound_volume", 40);
  cfg.set("backend", "parakeet");
  cfg.set("model_size", "gross");
  cfg.set("beam_size", 3);
  cfg.set("mikro_einmessung", Json{{"headset", Json{{"schwelle", 0.05}}}});
  cfg.set("autostart", true);
  cfg.set("autostart_gefragt", true);
  cfg.set("eigenes_profil", "bleibt");
  Json cleanup = cfg.get("cleanup");
  cleanup["fillers"] = Json::array({"äh", "sozusagen"});
  cleanup["nachbearbeitung"] = false;
  cfg.set("cleanup", cleanup);
  cfg.set("ui_language", "");

  std::vector<std::string> folge;
  for (auto signal : {&fenster::Hauptbruecke::motionChanged, &fenster::Hauptbruecke::themeChanged, &fenster::Hauptbruecke::updateChanged}) {
    QObject::connect(&b, signal, &b, [&folge, signal] {
      folge.push_back(signal == &fenster::Hauptbruecke::motionChanged ? "motion" : signal == &fenster::Hauptbruecke::themeChanged ? "theme" : "update");
    });
  }
  QObject::connect(&b, &fenster::Hauptbruecke::settingsSaved, &b, [&folge] { folge.push_back("saved"); });
  ui::i18n::set_language("de");
  b.resetSettings();
  EXPECT_EQ(folge, (std::vector<std::string>{"motion", "theme", "update", "saved"}));
  EXPECT_EQ(ui::i18n::current(), "de") << "the language was empty before and after";

  EXPECT_EQ(cfg.get("ptt_key"), werk["ptt_key"]);
  EXPECT_EQ(cfg.get("sound_volume"), 100);
  EXPECT_EQ(cfg.get("autostart"), false);
  EXPECT_EQ(cfg.get("autostart_gefragt"), true);
  for (const char* k : {"backend", "model_size", "beam_size", "mikro_einmessung", "eigenes_profil"}) {
    EXPECT_NE(cfg.get(k), werk.value(k, Json())) << k << " was kept";
  }
  EXPECT_EQ(cfg.get("cleanup")["fillers"], Json::array({"äh", "sozusagen"}));
  EXPECT_EQ(cfg.get("cleanup")["nachbearbeitung"], werk["cleanup"].value("nachbearbeitung", Json()));

  // An empty own list gets the factory list back; a stored language that
  // the factory value clears switches to the system language.
  cleanup = cfg.get("cleanup");
  cleanup["fillers"] = Json::array();
  cfg.set("cleanup", cleanup);
  cfg.set("ui_language", "en");
  b.resetSettings();
  EXPECT_EQ(cfg.get("cleanup")["fillers"], werk["cleanup"]["fillers"]);
  EXPECT_EQ(cfg.get("ui_language"), "");
  const std::string nach_reset = ui::i18n::current();
  b.setLanguage(QString::fromStdString(ui::i18n::system_lang()));
  EXPECT_EQ(nach_reset, ui::i18n::current());
}

TEST_F(EinstellungsSeite, TheFirstRunGuideStartsAgainEachTime) {
  cfg.set("onboarded", true);
  cfg.set("onboarded_accounts", Json::array({"a"}));
  // A measurement step left running starts over as well.
  b.set_onboarding_visible(true);
  b.startOnbOptimize();
  ASSERT_EQ(b._get_onb_opt_phase(), "running");
  QSignalSpy onb(&b, &fenster::Hauptbruecke::onboardingChanged);
  const long long vorher = b.onb_dl_seq();
  b.restartOnboarding();
  b.restartOnboarding();
  EXPECT_EQ(b.onb_dl_seq(), vorher + 2);
  EXPECT_GE(onb.count(), 4) << "the reset and the guide's own, each time";
  EXPECT_TRUE(b._get_onb_visible());
  EXPECT_EQ(b._get_onb_progress(), 0.0);
  EXPECT_FALSE(b._get_onb_error());
  EXPECT_EQ(b._get_onb_opt_phase(), "ready");
  EXPECT_EQ(cfg.get("onboarded"), false);
  EXPECT_EQ(cfg.get("onboarded_accounts"), Json::array());
}

}  // namespace
}  // namespace quorvel::start
