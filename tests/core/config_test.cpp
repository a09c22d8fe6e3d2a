#include "core/config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/config_abgeleitet.h"
#include "core/config_appdata.h"
#include "core/config_ausgabeweg.h"
#include "core/config_defaults.h"
#include "core/kaputt_sicherung.h"
#include "core/logging.h"
#include "core/paths.h"
#include "data_folders.h"
#include "log_fang.h"
#include "test_files.h"

namespace quorvel::config {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

using testing::read_file;
const auto& lesen = read_file;

J json_lesen(const fs::path& p) { return J::parse(lesen(p)); }

// An object of `n` keys that the defaults do not hold.
J mit_schluesseln(int n) {
  J o = J::object();
  for (int i = 0; i < n; ++i) o["k" + std::to_string(i)] = i;
  return o;
}

using testing::LogFang;

class ConfigTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    project_root_festlegen(work());
    config_path_neu_bestimmen();
  }
  void TearDown() override {
    if (fang_) logging::get("config").remove_handler(fang_);
    set_save_hook({});
    atomic_file::set_fault_injector({});
    project_root_festlegen(paths::app_root());
    DataFolderTest::TearDown();
  }
  void config_datei(const std::string& text) { schreiben(CONFIG_PATH(), text); }
  // The bytes that damaged-file safekeeping kept for `meldung`.
  static std::string kopie(const J& meldung) {
    return lesen(CONFIG_PATH().parent_path() / kaputt_sicherung::ORDNER_NAME / meldung["kopie"].get<std::string>());
  }
  // The log lines of the channel "config" since the first call.
  std::vector<std::string> logzeilen() {
    if (!fang_) {
      fang_ = std::make_shared<LogFang>();
      logging::get("config").add_handler(fang_);
    }
    return fang_->zeilen();
  }
  static void schreiben(const fs::path& p, const std::string& text) { testing::write_file(p, text); }
  // Counts the replacements of `ziel`, or makes them fail with `fehler`.
  void beobachten(const fs::path& ziel, int& zaehler, std::error_code fehler = {}) {
    atomic_file::set_fault_injector([ziel, &zaehler, fehler](atomic_file::Step s, const fs::path& t) {
      if (t != ziel) return std::error_code();
      if (s == atomic_file::Step::Rename && !fehler) ++zaehler;
      return s == atomic_file::Step::Write ? fehler : std::error_code();
    });
  }
  std::shared_ptr<LogFang> fang_;
};

TEST_F(ConfigTest, ErsterStart) {
  auto cfg = Config::load();
  EXPECT_EQ(cfg->get("bewegung"), "ruhig");
  EXPECT_EQ(cfg->get("reduced_motion"), false);
  EXPECT_EQ(cfg->get("asr_profile"), "legacy");
  EXPECT_EQ(cfg->get("ausgabeweg"), "einfuegen");
  EXPECT_EQ(cfg->get("stream_inject"), "off");

  const std::string text = lesen(CONFIG_PATH());
  EXPECT_EQ(text.substr(0, 20), "{\n  \"skin\": \"pC\",\n  ");
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\"äh\""), std::string::npos);  // non-ASCII stays raw
  J datei = J::parse(text);
  // The version comes on top; the factory "auto" of perf_level is the
  // adaptive level's switch and stays, so nothing is recorded as replaced.
  EXPECT_EQ(datei.size(), DEFAULTS().size() - ASR_DEVICE_KEYS.size() + 1);
  EXPECT_EQ(datei["perf_level"], "auto");
  EXPECT_FALSE(datei.contains("settings_replaced"));
  for (auto it = DEFAULTS().begin(); it != DEFAULTS().end(); ++it) {
    EXPECT_EQ(datei.contains(it.key()), !ist_geraeteschluessel(it.key())) << it.key();
  }
  EXPECT_EQ(datei["settings_version"], 1);
  J geraet = json_lesen(asr_device_path());
  ASSERT_EQ(geraet.size(), 10u);
  std::size_t i = 0;
  for (auto it = geraet.begin(); it != geraet.end(); ++it) EXPECT_EQ(it.key(), ASR_DEVICE_KEYS[i++]);
}

// A calibration of a digitally silent room stores an infinite ratio: it
// goes to the file and comes back, and the file is not set aside.
TEST_F(ConfigTest, AnInfiniteCalibrationRatioSavesAndLoadsBack) {
  auto cfg = Config::load();
  cfg->set("mikro_einmessung", J{{"mic", J{{"schwelle", 0.004}, {"abstand", std::numeric_limits<double>::infinity()}}}});
  ASSERT_FALSE(cfg->save());
  EXPECT_NE(lesen(CONFIG_PATH()).find("Infinity"), std::string::npos);
  auto wieder = Config::load();
  const J e = wieder->get("mikro_einmessung")["mic"];
  EXPECT_TRUE(std::isinf(e["abstand"].get<double>()));
  EXPECT_FALSE(fs::exists(CONFIG_PATH().parent_path() / kaputt_sicherung::ORDNER_NAME));
}

// Only a machine without any settings has never been set up; settings of
// an earlier build that lack the key belong to a user past the set-up.
TEST_F(ConfigTest, NurEinRechnerOhneEinstellungenBeginntMitDerEinrichtung) {
  struct Fall {
    const char* name;
    std::optional<std::string> datei;
    bool eingerichtet;
  };
  for (const Fall& f : {Fall{"no settings", std::nullopt, false}, Fall{"without the key", R"({"language": "fr"})", true},
                        Fall{"stored false", R"({"onboarded": false})", false},
                        Fall{"stored true", R"({"onboarded": true})", true}}) {
    SCOPED_TRACE(f.name);
    fs::remove(CONFIG_PATH());
    fs::remove(backup_path());
    if (f.datei) config_datei(*f.datei);
    EXPECT_EQ(Config::load()->get("onboarded"), f.eingerichtet);
    EXPECT_EQ(Config::load()->get("onboarded"), f.eingerichtet) << "the next start reads the same";
  }
}

TEST_F(ConfigTest, NurGeraeteschluesselGiltAlsNeu) {
  for (const char* text : {R"({"asr_profile": "full_v3", "asr_previous": {"x": 1}})", "{}"}) {
    config_datei(text);
    auto cfg = Config::load();
    EXPECT_EQ(cfg->get("bewegung"), "ruhig") << text;
    EXPECT_EQ(cfg->get("asr_profile"), "legacy") << text;
    EXPECT_EQ(cfg->get("asr_previous"), J::object()) << text;
  }
}

TEST_F(ConfigTest, UnlesbareDateiWirdBeiseiteGelegt) {
  // Nesting that deep would overflow the stack of every walk over it.
  const std::string zu_tief = "{\"skin\": \"x\", \"tief\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  for (const std::string& text : {std::string("[1, 2]"), std::string("\"nur text\""), std::string("{\"skin\": "),
                                  std::string("\xEF\xBB\xBF{\"skin\": \"x\"}"), std::string("{\"skin\": \"\xff\"}"),
                                  zu_tief}) {
    fs::remove_all(CONFIG_PATH().parent_path());
    config_datei(text);
    auto cfg = Config::load();
    EXPECT_EQ(cfg->get("skin"), "pC") << text;
    J meldungen = kaputt_sicherung::offene_meldungen();
    ASSERT_EQ(meldungen.size(), 1u) << text;
    EXPECT_EQ(meldungen[0]["grund"], "config.json nicht lesbar");
    EXPECT_EQ(kopie(meldungen[0]), text);
    EXPECT_EQ(json_lesen(CONFIG_PATH())["skin"], "pC");  // rewritten at once
  }
}

TEST_F(ConfigTest, KaputteDateiMitBackup) {
  J backup = mit_schluesseln(12);
  backup["skin"] = "aus-dem-backup";
  schreiben(backup_path(), backup.dump());
  config_datei("{kaputt");
  int backups = 0;
  beobachten(backup_path(), backups);
  auto cfg = Config::load();
  EXPECT_EQ(cfg->get("skin"), "aus-dem-backup");
  EXPECT_EQ(json_lesen(CONFIG_PATH())["skin"], "aus-dem-backup");
  // The first save found the damaged file, which fails the backup's checks;
  // only the second one copied the rebuilt file.
  EXPECT_EQ(backups, 1);
  EXPECT_EQ(json_lesen(backup_path())["k11"], 11);
}

TEST_F(ConfigTest, AusDemBackupZweimalGespeichert) {
  J backup = mit_schluesseln(3);
  schreiben(backup_path(), backup.dump());
  int saves = 0;
  beobachten(CONFIG_PATH(), saves);
  auto cfg = Config::load();
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(cfg->get("k2"), 2);
  schreiben(backup_path(), "{}");
  fs::remove(CONFIG_PATH());
  saves = 0;
  auto leer = Config::load();  // an empty backup counts as none
  EXPECT_EQ(saves, 1);
}

TEST_F(ConfigTest, BackupRegeln) {
  struct Fall {
    int datei, backup;
    bool ersetzt;
  };
  const Fall faelle[] = {{9, 0, false}, {14, 30, false}, {15, 30, true}, {10, 0, true}, {12, -1, true}};
  for (const auto& f : faelle) {
    const J alt = f.backup > 0 ? mit_schluesseln(f.backup) : J::object();
    if (f.backup >= 0) schreiben(backup_path(), alt.dump());
    else fs::remove(backup_path());
    J datei = mit_schluesseln(f.datei - 1);
    datei["marke"] = f.datei;
    config_datei(datei.dump());
    Config cfg;
    cfg.save();
    bool ersetzt = fs::exists(backup_path()) && json_lesen(backup_path()) == datei;
    EXPECT_EQ(ersetzt, f.ersetzt) << f.datei << " gegen " << f.backup;
  }
}

// A measurement that came out as NaN or infinite is written as the bare word;
// the next start must read the file back instead of setting it aside.
TEST_F(ConfigTest, NichtEndlicheZahlenUeberstehenDenNeustart) {
  auto cfg = Config::load();
  cfg->set("skin", "eigen");
  cfg->set("measured_rtf", std::numeric_limits<double>::quiet_NaN());
  cfg->set("t_laden_s", std::numeric_limits<double>::infinity());
  cfg->save();
  cfg->save();  // the backup now holds the same form
  int saves = 0;
  beobachten(CONFIG_PATH(), saves);
  auto neu = Config::load();
  EXPECT_EQ(saves, 0);  // an unchanged file is not rewritten, NaN or not
  EXPECT_EQ(neu->get("skin"), "eigen");
  EXPECT_TRUE(std::isnan(neu->get("measured_rtf").get<double>()));
  EXPECT_EQ(neu->get("t_laden_s"), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(kaputt_sicherung::offene_meldungen().empty());
}

TEST_F(ConfigTest, SetAendertNurDenSpeicher) {
  auto cfg = Config::load();
  const std::string vorher = lesen(CONFIG_PATH());
  cfg->set("stream_inject", "on");
  EXPECT_EQ(cfg->get("ausgabeweg"), "fliessend");
  EXPECT_EQ(cfg->get("inject_method"), "paste");
  cfg->set("inject_method", "type");
  EXPECT_EQ(cfg->get("ausgabeweg"), "tippen");
  EXPECT_EQ(cfg->get("stream_inject"), "off");
  cfg->set("beep", false);
  EXPECT_EQ(cfg->get("beep"), false);
  EXPECT_EQ(lesen(CONFIG_PATH()), vorher);
  cfg->save();
  EXPECT_EQ(json_lesen(CONFIG_PATH())["ausgabeweg"], "tippen");
}

TEST_F(ConfigTest, TiefeMischungUndFremdeSchluessel) {
  config_datei(R"({"cleanup": {"enabled": false, "fillers": []}, "sample_rate": {"x": 1}, "eigen": [1],
                   "skin_colors": 5})");
  auto cfg = Config::load();
  J cleanup = cfg->get("cleanup");
  EXPECT_EQ(cleanup["enabled"], false);
  EXPECT_EQ(cleanup["fillers"], J::array());
  EXPECT_EQ(cleanup["capitalize"], true);
  EXPECT_EQ(cleanup.size(), 21u);
  EXPECT_EQ(cfg->get("skin_colors"), 5);
  EXPECT_EQ(cfg->get("sample_rate"), (J{{"x", 1}}));
  EXPECT_EQ(json_lesen(CONFIG_PATH())["eigen"], J({1}));
}

TEST_F(ConfigTest, ThemeJeNachVersion) {
  config_datei(R"({"settings_version": 7, "theme": "light"})");
  EXPECT_EQ(Config::load()->get("theme"), "light");
  config_datei(R"({"settings_version": 1, "theme": "light"})");
  EXPECT_EQ(Config::load()->get("theme"), "dark");
}

TEST_F(ConfigTest, AusgabewegDerDatei) {
  struct Fall {
    const char* datei;
    const char* weg;
  };
  const Fall faelle[] = {
      {R"({"inject_method": "paste", "stream_inject": "on"})", "einfuegen"},
      {R"({"inject_method": "SendInput"})", "tippen"},
      {R"({"ausgabeweg": "tippen", "inject_method": "paste", "stream_inject": "on"})", "fliessend"},
      {R"({"ausgabeweg": "tippen", "inject_method": "type", "stream_inject": "on"})", "tippen"},
      {R"({"ausgabeweg": "fliessend", "inject_method": "paste", "stream_inject": "on"})", "fliessend"},
  };
  for (const auto& f : faelle) {
    Config cfg(J::parse(f.datei));
    EXPECT_EQ(cfg.get("ausgabeweg"), f.weg) << f.datei;
    EXPECT_EQ(J(weg_spiegel(f.weg)), (J{{"ausgabeweg", cfg.get("ausgabeweg")},
                                        {"inject_method", cfg.get("inject_method")},
                                        {"stream_inject", cfg.get("stream_inject")}}));
  }
}

TEST_F(ConfigTest, BewegungAusDerDatei) {
  struct Fall {
    const char* datei;
    const char* stufe;
    bool reduziert;
  };
  const Fall faelle[] = {{R"({"skin": "x"})", "voll", false},
                         {R"({"reduced_motion": true})", "aus", true},
                         {R"({"bewegung": "voll", "reduced_motion": true})", "aus", true},
                         {R"({"bewegung": "aus", "reduced_motion": false})", "voll", false},
                         {R"({"bewegung": "ruhig"})", "ruhig", false}};
  for (const auto& f : faelle) {
    Config cfg(J::parse(f.datei));
    EXPECT_EQ(cfg.get("bewegung"), f.stufe) << f.datei;
    EXPECT_EQ(cfg.get("reduced_motion"), f.reduziert) << f.datei;
  }
}

TEST_F(ConfigTest, Geraetedatei) {
  schreiben(asr_device_path(), R"({"asr_profile": "full_v3", "asr_upgrade_approved": "u1"})");
  config_datei(R"({"skin": "x", "asr_upgrade_approved": "aus-config"})");
  auto cfg = Config::load();
  EXPECT_EQ(cfg->get("asr_profile"), "full_v3");
  EXPECT_EQ(cfg->get("asr_upgrade_approved"), "u1");
  EXPECT_FALSE(json_lesen(CONFIG_PATH()).contains("asr_upgrade_approved"));

  schreiben(asr_device_path(), "[kaputt");
  EXPECT_EQ(Config::load()->get("asr_profile"), "legacy");
  J meldungen = kaputt_sicherung::offene_meldungen();
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_EQ(meldungen[0]["grund"], "asr-device.json nicht lesbar");
  EXPECT_EQ(kopie(meldungen[0]), "[kaputt");  // kept before the save rewrote it
  EXPECT_EQ(json_lesen(asr_device_path())["asr_profile"], "legacy");
}

TEST_F(ConfigTest, UnterbrocheneUmschaltungWirdZurueckgenommen) {
  schreiben(asr_device_path(), R"({"asr_profile": "full_v3",
                                   "asr_activation_pending": {"asr_profile": "legacy", "model": "alt"}})");
  config_datei(R"({"model": "neu"})");
  auto cfg = Config::load();
  EXPECT_EQ(cfg->get("asr_profile"), "legacy");
  EXPECT_EQ(cfg->get("model"), "alt");
  EXPECT_EQ(cfg->get("asr_activation_pending"), J::object());
}

TEST_F(ConfigTest, GetUndIndexLesen) {
  Config cfg(J{{"leer", nullptr}});
  EXPECT_EQ(cfg.get("fehlt", 7), 7);
  EXPECT_EQ(cfg.get("leer", 7), nullptr);
  EXPECT_THROW(cfg["fehlt"], std::out_of_range);
  EXPECT_EQ(cfg["skin"], "pC");
  cfg.data()->erase("skin");
  EXPECT_EQ(cfg.get("skin", "weg"), "weg");
  *cfg.data() = J::array();
  EXPECT_THROW(cfg.save(), std::invalid_argument);
  EXPECT_FALSE(fs::exists(CONFIG_PATH()));
}

TEST_F(ConfigTest, TransaktionMitFehler) {
  Config cfg;
  try {
    auto t = cfg.transaction();
    t->set("beep", false);
    throw std::runtime_error("Abbruch");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(cfg.get("beep"), false);
  EXPECT_FALSE(fs::exists(CONFIG_PATH()));
  std::thread anderer([&] { cfg.set("beep", true); });  // the lock was released
  anderer.join();
  EXPECT_EQ(cfg.get("beep"), true);
}

TEST_F(ConfigTest, TransaktionHaeltAndereAuf) {
  Config cfg;
  std::atomic<bool> gesetzt{false};
  std::thread anderer;
  {
    auto t = cfg.transaction();
    t->set("a", 1);
    anderer = std::thread([&] {
      cfg.set("a", 99);
      gesetzt = true;
    });
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(gesetzt);
    EXPECT_EQ(cfg.get("a"), 1);  // reads are not held up
    t->set("b", 2);
    auto innen = cfg.transaction();  // nested on one thread
    innen->save();
  }
  anderer.join();
  EXPECT_EQ(cfg.get("a"), 99);
  EXPECT_EQ(json_lesen(CONFIG_PATH())["a"], 1);
  EXPECT_EQ(json_lesen(CONFIG_PATH())["b"], 2);
}

TEST_F(ConfigTest, GleichzeitigesLesenUndSetzen) {
  Config cfg;
  std::atomic<bool> fertig{false};
  std::thread schreiber([&] {
    for (int i = 0; i < 2000; ++i) cfg.set("zaehler", J{{"n", i}, {"text", std::string(64, 'x')}});
    fertig = true;
  });
  int gelesen = 0;
  while (!fertig) {
    J wert = cfg.get("zaehler");
    if (wert.is_object()) {
      EXPECT_EQ(wert["text"].get<std::string>().size(), 64u);
      ++gelesen;
    }
  }
  schreiber.join();
  EXPECT_EQ(cfg.get("zaehler")["n"], 1999);
}

TEST_F(ConfigTest, SchreibfehlerLaesstDieAlteDatei) {
  auto cfg = Config::load();
  const std::string vorher = lesen(CONFIG_PATH());
  int zaehler = 0;
  beobachten(CONFIG_PATH(), zaehler, std::make_error_code(std::errc::read_only_file_system));
  cfg->set("skin", "neu");
  logzeilen();
  EXPECT_EQ(cfg->save(), std::errc::read_only_file_system);
  ASSERT_EQ(logzeilen().size(), 1u);
  EXPECT_NE(logzeilen()[0].find("[config]"), std::string::npos);
  EXPECT_NE(logzeilen()[0].find("EROFS"), std::string::npos);
  EXPECT_EQ(lesen(CONFIG_PATH()), vorher);
  for (const auto& e : fs::directory_iterator(CONFIG_PATH().parent_path())) {
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
  }
  EXPECT_EQ(json_lesen(asr_device_path()).size(), 10u);
}

TEST_F(ConfigTest, GeraetedateiNichtSchreibbar) {
  auto cfg = Config::load();
  int zaehler = 0;
  beobachten(asr_device_path(), zaehler, std::make_error_code(std::errc::no_space_on_device));
  cfg->set("skin", "neu");
  logzeilen();
  EXPECT_EQ(cfg->save(), std::errc::no_space_on_device);
  ASSERT_EQ(logzeilen().size(), 1u);
  EXPECT_NE(logzeilen()[0].find("ENOSPC"), std::string::npos);
  EXPECT_EQ(json_lesen(CONFIG_PATH())["skin"], "neu");
  atomic_file::set_fault_injector({});
  EXPECT_FALSE(cfg->save());
  EXPECT_EQ(logzeilen().size(), 1u);
}

}  // namespace
}  // namespace quorvel::config

namespace quorvel::config {
namespace {

// One save is held between its snapshot and its writes while a later change
// is saved; the held one must not put the older state back.
TEST_F(ConfigTest, AeltererSchnappschussUeberschreibtDenNeuerenNicht) {
  auto cfg = Config::load();
  cfg->set("skin", "alt");
  cfg->set("asr_rueckkehr", "alt");
  std::promise<void> angehalten, weiter;
  std::shared_future<void> los = weiter.get_future().share();
  std::atomic<int> aufrufe{0};
  set_save_hook([&] {
    if (aufrufe++ > 0) return;
    angehalten.set_value();
    los.wait();
  });
  std::error_code alt_ergebnis;
  std::thread alt([&] { alt_ergebnis = cfg->save(); });
  angehalten.get_future().wait();
  cfg->set("skin", "neu");
  cfg->set("asr_rueckkehr", "neu");
  EXPECT_FALSE(cfg->save());
  weiter.set_value();
  alt.join();
  EXPECT_FALSE(alt_ergebnis);  // its changes are on disk, within the newer state
  EXPECT_EQ(json_lesen(CONFIG_PATH())["skin"], "neu");
  EXPECT_EQ(json_lesen(asr_device_path())["asr_rueckkehr"], "neu");
}

TEST_F(ConfigTest, MehrereInstanzenSpeichernNacheinander) {
  Config a, b;
  auto schleife = [](Config& cfg, const char* wert) {
    for (int i = 0; i < 8; ++i) {
      cfg.set("skin", wert);
      cfg.save();
    }
  };
  std::thread ta(schleife, std::ref(a), "a");
  std::thread tb(schleife, std::ref(b), "b");
  ta.join();
  tb.join();
  J datei = json_lesen(CONFIG_PATH());
  EXPECT_TRUE(datei["skin"] == "a" || datei["skin"] == "b");
  EXPECT_EQ(json_lesen(asr_device_path()).size(), 10u);
}

// The start's checks save one after another; gathered, their changes reach
// the disk in one save, handed to whoever the caller names, while a save of
// another thread is never held back.
TEST_F(ConfigTest, GatheredSavesReachTheDiskOnceAtTheEndAndOtherThreadsSaveAtOnce) {
  auto cfg = Config::load();
  int ersetzt = 0;
  beobachten(CONFIG_PATH(), ersetzt);
  int uebergeben = 0;
  {
    const auto sammlung = cfg->sammeln([&] {
      ++uebergeben;
      EXPECT_FALSE(cfg->save()) << "the handed-over save writes";
    });
    const auto innen = cfg->sammeln([&] { ADD_FAILURE() << "a guard inside another hands nothing over"; });
    cfg->set("theme", "blue");
    EXPECT_FALSE(cfg->save());
    cfg->set("sound_theme", "tropfen");
    EXPECT_FALSE(cfg->save());
    EXPECT_EQ(ersetzt, 0);
    EXPECT_EQ(json_lesen(CONFIG_PATH()).value("theme", ""), "dark");
    std::async(std::launch::async, [&] { EXPECT_FALSE(cfg->save()); }).get();
    EXPECT_EQ(ersetzt, 1) << "another thread's save is not gathered";
    EXPECT_EQ(json_lesen(CONFIG_PATH()).value("theme", ""), "blue");
    cfg->set("theme", "light");
    EXPECT_FALSE(cfg->save());
  }
  EXPECT_EQ(uebergeben, 1);
  EXPECT_EQ(ersetzt, 2);
  const J datei = json_lesen(CONFIG_PATH());
  EXPECT_EQ(datei.value("theme", ""), "light");
  EXPECT_EQ(datei.value("sound_theme", ""), "tropfen");
  {
    const auto ohne = cfg->sammeln([&] { ++uebergeben; });
  }
  EXPECT_EQ(uebergeben, 1) << "nothing gathered, nothing handed over";
  cfg->set("theme", "dark");
  EXPECT_FALSE(cfg->save());
  EXPECT_EQ(ersetzt, 3) << "after the guard saves write again";
}

}  // namespace
}  // namespace quorvel::config
