// The preferences that follow the account: the rules alone, then the
// bridge's settings writer with its upload and memos.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <mutex>
#include <condition_variable>

#include "prozesszustand.h"
#include "../account/konto_fixture.h"
#include "account/konto_stand.h"
#include "app/fenster/einstellungen_sync.h"
#include "app/fenster/hauptbruecke.h"
#include "core/config.h"
#include "core/config_defaults.h"
#include "records/stats.h"
#include "ui/widgets/i18n.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
namespace sync = fenster::einstellungen_sync;

TEST(EinstellungenSync, TheBindingStateTellsWhoseTheLocalCopyIs) {
  struct Fall {
    const char* name;
    std::string key;
    bool angemeldet;
    Json besitzer;
    std::string_view zustand;
  };
  const std::vector<Fall> faelle{
      {"empty key against an empty owner", "", true, "", sync::ST_UNBOUND},
      {"signed out", "k1", false, "k1", sync::ST_UNBOUND},
      {"another account's copy", "k1", true, "k2", sync::ST_PENDING},
      {"nobody's copy", "k1", true, nullptr, sync::ST_PENDING},
      {"this account's copy", "k1", true, "k1", sync::ST_BOUND},
  };
  for (const auto& f : faelle) EXPECT_EQ(sync::bindungs_zustand(f.key, f.angemeldet, f.besitzer), f.zustand) << f.name;
}

TEST(EinstellungenSync, MemosPerChangedSyncedKey) {
  struct Fall {
    Json geaendert;
    std::vector<std::string> merker;
  };
  const std::vector<Fall> faelle{
      {{{"sound_theme", "  klick "}}, {"einstellung", "ton", "ton:klick"}},
      {{{"ton_modus", "aus"}}, {"einstellung"}},
      {{{"ton_modus", ""}}, {"einstellung"}},
      {{{"ton_modus", "leiser"}}, {"einstellung", "waechter"}},
      {{{"language", "en"}, {"toggle_key", "f9"}}, {"einstellung", "sprache", "einstellung", "kuerzel_selbst"}},
      {{{"input_device", "mic"}, {"battle_in_uebersicht", true}}, {}},
  };
  for (const auto& f : faelle) EXPECT_EQ(sync::merker_fuer(f.geaendert), f.merker) << f.geaendert.dump();
}

TEST(EinstellungenSync, AServerCopyIsAdoptedWhenNewerOrForced) {
  const Json defaults{{"theme", "dark"}, {"beep", true}, {"input_device", "x"}};
  const Json kopie{{"beep", false}, {"theme", Json::array({"dark"})}, {"fremd", 1}};
  struct Fall {
    const char* name;
    Json settings;
    Json stamp;
    bool force;
    std::optional<Json> patch;
  };
  const std::vector<Fall> faelle{
      {"older", kopie, 90, false, std::nullopt},
      {"equal", kopie, 100, false, std::nullopt},
      {"newer: only scalar synced keys", kopie, 101, false,
       Json{{"beep", false}, {"settings_updated_at", 101}, {"settings_account", "k"}}},
      {"stamp as text", kopie, "150", false,
       Json{{"beep", false}, {"settings_updated_at", 150}, {"settings_account", "k"}}},
      {"forced: missing keys fall back to defaults", kopie, 50, true,
       Json{{"beep", false}, {"theme", "dark"}, {"settings_updated_at", 50}, {"settings_account", "k"}}},
      {"empty copy", Json::object(), 500, true, std::nullopt},
      {"no map", Json::array(), 500, true, std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(sync::server_patch(f.settings, f.stamp, 100, f.force, defaults, "k"), f.patch);
  }
}

TEST(EinstellungenSync, TheDefaultSetHasOnlySyncedKeysWithADefault) {
  const Json defaults = config::load_defaults();
  const Json satz = sync::default_prefs(defaults);
  EXPECT_EQ(satz.value("theme", Json()), "dark");
  EXPECT_FALSE(satz.contains("accent_eigen"));
  EXPECT_FALSE(satz.contains("input_device"));
  for (const auto& [key, _] : satz.items()) EXPECT_TRUE(sync::ist_sync_key(key)) << key;
  EXPECT_EQ(sync::ui_sprache("PT-br"), "pt");
  EXPECT_EQ(sync::ui_sprache(nullptr), "");
}

// -- through the bridge

class SetPrefs : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    stats::_test_zuruecksetzen();
    b.set_config(&cfg);
    b.set_settings_upload([this](const Json& settings, long long stamp) {
      std::lock_guard lock(m_);
      uploads_.emplace_back(settings, stamp);
      cv_.notify_all();
      return true;
    });
  }
  void TearDown() override {
    b.arbeit_beenden(std::chrono::seconds(10));
    KontoTest::TearDown();
  }
  void binden() {
    account::save_state(angemeldet("anna"));
    cfg.set("settings_account", account::account_key("anna@example.org"));
  }
  std::vector<std::pair<Json, long long>> warte_uploads(std::size_t n) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return uploads_.size() >= n; });
    return uploads_;
  }
  std::size_t uploads() {
    std::lock_guard lock(m_);
    return uploads_.size();
  }
  config::Config cfg;
  fenster::Hauptbruecke b;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<Json, long long>> uploads_;
};

TEST_F(SetPrefs, ABoundChangeIsStampedUploadedAndRemembered) {
  binden();
  QSignalSpy abzeichen(&b, &fenster::Hauptbruecke::abzeichenChanged);
  int saves = 0;
  config::set_save_hook([&] { ++saves; });
  EXPECT_TRUE(b._set_prefs({{"sound_theme", " klick "}, {"input_device", "mic"}}));
  config::set_save_hook({});
  EXPECT_EQ(saves, 2) << "the patch, then the stamp";
  const auto hoch = warte_uploads(1);
  EXPECT_EQ(hoch[0].first.value("sound_theme", ""), " klick ");
  EXPECT_FALSE(hoch[0].first.contains("input_device"));
  EXPECT_EQ(hoch[0].second, cfg.get("settings_updated_at"));
  EXPECT_GT(hoch[0].second, 0);
  EXPECT_TRUE(stats::get()->merker_hat("ton:klick"));
  EXPECT_GE(abzeichen.count(), 1);
}

TEST_F(SetPrefs, NothingUploadsUnlessABoundSyncedKeyChangedWithPush) {
  struct Fall {
    const char* name;
    bool gebunden;
    Json patch;
    bool push;
    bool changed;
  };
  const Json gleich{{"theme", config::Config().get("theme")}};
  const std::vector<Fall> faelle{
      {"equal values", true, gleich, true, false},
      {"device keys only", true, {{"input_device", "mic2"}}, true, false},
      {"push false", true, {{"theme", "light"}}, false, true},
      {"pending account", false, {{"beep", false}}, true, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    account::save_state(angemeldet("anna"));
    cfg.set("settings_account", f.gebunden ? account::account_key("anna@example.org") : "anderer");
    cfg.set("settings_updated_at", 7);
    int saves = 0;
    config::set_save_hook([&] { ++saves; });
    EXPECT_EQ(b._set_prefs(f.patch, f.push), f.changed);
    config::set_save_hook({});
    EXPECT_EQ(saves, 1) << "saved once, also when nothing changed";
    EXPECT_EQ(cfg.get("settings_updated_at"), 7) << "not stamped";
    for (const auto& [k, v] : f.patch.items()) EXPECT_EQ(cfg.get(k), v) << k;
  }
  b.arbeit_beenden(std::chrono::seconds(10));
  EXPECT_EQ(uploads(), 0u);
}

TEST_F(SetPrefs, AForcedServerCopyReplacesTheLocalOneAndBindsIt) {
  account::save_state(angemeldet("anna"));
  cfg.set("theme", "light");
  cfg.set("accent_eigen", "#123456");
  cfg.set("settings_updated_at", 100);
  EXPECT_FALSE(b._apply_server_settings({{"beep", true}}, 100)) << "equal stamps keep the local copy";
  EXPECT_EQ(b._settings_state(), "pending");
  EXPECT_TRUE(b._apply_server_settings({{"beep", false}, {"skin", Json::object()}}, 90, true));
  EXPECT_EQ(cfg.get("theme"), "dark");
  EXPECT_EQ(cfg.get("accent_eigen"), "#123456") << "no default, so the local value stays";
  EXPECT_EQ(cfg.get("beep"), false);
  EXPECT_EQ(cfg.get("skin"), config::Config().get("skin"));
  EXPECT_EQ(cfg.get("settings_updated_at"), 90);
  EXPECT_EQ(b._settings_state(), "bound");
  b.arbeit_beenden(std::chrono::seconds(10));
  EXPECT_EQ(uploads(), 0u) << "adopting never uploads";
}

TEST_F(SetPrefs, LiveSettingsReconcileMotionAndSwitchTheLanguage) {
  const testing::Sprache sprache("en");
  cfg.set("bewegung", "voll");
  cfg.set("reduced_motion", true);
  cfg.set("ui_language", "fr-CA");
  QSignalSpy gespeichert(&b, &fenster::Hauptbruecke::settingsSaved);
  QSignalSpy bewegung(&b, &fenster::Hauptbruecke::motionChanged);
  b._apply_live_settings();
  EXPECT_EQ(cfg.get("bewegung"), "aus");
  EXPECT_TRUE(b.reduced_motion());
  EXPECT_EQ(bewegung.count(), 1);
  ASSERT_EQ(gespeichert.count(), 1);
  EXPECT_EQ(gespeichert.at(0).at(0).toMap().value("bewegung").toString(), "aus");
  EXPECT_EQ(ui::i18n::current(), "fr");
}

}  // namespace
}  // namespace quorvel::start
