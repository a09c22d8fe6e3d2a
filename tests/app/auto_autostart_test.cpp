#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/verdrahtung/nachbarn.h"
#include "beenden_fixture.h"
#include "core/paths.h"
#include "platform/registry.h"
#include "platform/xdg_autostart.h"
#include "scoped_env.h"
#include "test_files.h"
#include "update/autostart.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

// A controller of a packaged installation whose registry takes writes.
class AutostartAnwenden : public testing_beenden::BeendenFixture {
 protected:
  void SetUp() override {
    BeendenFixture::SetUp();
    verdrahtung::nachbarn::alle().oberflaeche.theme_apply = [this](QApplication&, const std::string& name, const std::string&) {
      themen.push_back(name);
    };
    // Packaged before the controller exists: the engine it builds at start
    // is then the one every save asks for.
    paths::set_frozen_for_tests(true);
    starten();
    platform::clear_registry();
    platform::registry_accept_writes(true);
    const fs::path basis = fs::path(std::getenv("APPDATA")).parent_path() / "Installation";
    exe = basis / "current" / "Quorvel-Daza.exe";
    stub = basis / "Quorvel.exe";
    ::quorvel::testing::write_file(exe, "MZ");
    ::quorvel::testing::write_file(stub, "MZ");
    autostart::set_eigene_exe_fuer_tests([p = exe] { return p; });
  }
  void TearDown() override {
    autostart::set_eigene_exe_fuer_tests({});
    paths::set_frozen_for_tests(std::nullopt);
    platform::clear_registry();
    BeendenFixture::TearDown();
  }
  static std::optional<std::string> run_wert() {
    auto r = platform::registry_read_string(Hive::CurrentUser, autostart::RUN_KEY, "QuorvelTest");
    return r.ok() ? std::optional<std::string>(r.value) : std::nullopt;
  }

  ::quorvel::testing::ScopedEnv name_{"QUORVEL_AUTOSTART_WERT", "QuorvelTest"};
  fs::path exe, stub;
  std::vector<std::string> themen;
};

TEST_F(AutostartAnwenden, ASaveAlignsTheEntryAndItsFailureStopsNothingElse) {
  c->_apply_settings(daten({{"autostart", true}}));
  ASSERT_EQ(c->engine_gen(), 0);  // no exchange defers the later saves
  EXPECT_EQ(run_wert(), '"' + stub.string() + '"');
  EXPECT_NE(log().find("autostart.apply: soll=an ist=an ziel="), std::string::npos) << log();
  EXPECT_NE(log().find("stimmt=ja grund=-"), std::string::npos);

  c->_apply_settings(daten({{"autostart", false}}));
  EXPECT_EQ(run_wert(), std::nullopt);
  EXPECT_NE(log().find("autostart.apply: soll=aus ist=aus"), std::string::npos);

  // The system fails between the check and the write: logged, and the
  // steps after it (the theme) still apply.
  int gefragt = 0;
  autostart::set_eigene_exe_fuer_tests([&, p = exe] {
    if (++gefragt > 1) throw std::runtime_error("weg");
    return p;
  });
  c->_apply_settings(daten({{"autostart", true}, {"theme", "hell-probe"}}));
  EXPECT_EQ(run_wert(), std::nullopt);
  EXPECT_NE(log().find("] autostart.apply: std::runtime_error"), std::string::npos) << log();
  ASSERT_FALSE(themen.empty());
  EXPECT_EQ(themen.back(), "hell-probe");
}

// On a Linux desktop the entry is a file in the session's autostart folder;
// a save that cannot write it says where.
TEST_F(AutostartAnwenden, ASaveThatCannotWriteTheDesktopsEntrySaysWhere) {
  const fs::path konfig = std::getenv("XDG_CONFIG_HOME");
  platform::xdg::set_autostart_entry_in_use_for_tests(true);
  fs::remove_all(konfig / "autostart");
  ::quorvel::testing::write_file(konfig / "autostart", "eine Datei, kein Ordner");
  c->_apply_settings(daten({{"autostart", true}}));
  const std::string satz = verdrahtung::nachbarn::alle().oberflaeche.t("main.autostart.schreibfehler",
                                                           {{"ordner", (konfig / "autostart").string()}});
  EXPECT_EQ(std::count_if(ballons.begin(), ballons.end(), [&](const auto& b) { return b.second == satz; }), 1) << satz;
  EXPECT_NE(log().find("grund=schreibfehler"), std::string::npos) << log();

  fs::remove(konfig / "autostart");
  c->_apply_settings(daten({{"autostart", true}}));
  EXPECT_EQ(platform::xdg::read_autostart_entry("quorvel"), std::optional(std::vector<std::string>{stub.string()}));
  EXPECT_EQ(std::count_if(ballons.begin(), ballons.end(), [&](const auto& b) { return b.second == satz; }), 1);
  platform::xdg::set_autostart_entry_in_use_for_tests(std::nullopt);
}

// A real run on a Linux desktop: the simulated registry takes no writes,
// and the session's entry is what the switch writes.
TEST_F(AutostartAnwenden, OnTheDesktopTheSwitchWritesTheSessionsEntryWithoutARegistry) {
  platform::clear_registry();  // writes refused, as outside the tests
  platform::xdg::set_autostart_entry_in_use_for_tests(true);
  c->_apply_settings(daten({{"autostart", true}}));
  EXPECT_EQ(platform::xdg::read_autostart_entry("quorvel"), std::optional(std::vector<std::string>{stub.string()}));
  EXPECT_NE(log().find("autostart.apply: soll=an ist=an"), std::string::npos) << log();
  EXPECT_EQ(log().find("grund=schreibfehler"), std::string::npos) << log();
  EXPECT_TRUE(std::none_of(ballons.begin(), ballons.end(), [](const auto& b) {
    return b.second.find(std::getenv("XDG_CONFIG_HOME")) != std::string::npos;
  }));
  c->_apply_settings(daten({{"autostart", false}}));
  EXPECT_EQ(platform::xdg::read_autostart_entry("quorvel"), std::nullopt);
  platform::xdg::set_autostart_entry_in_use_for_tests(std::nullopt);
}

// Every start brings the entry in line with the setting, so a value an
// update left pointing at an old folder is rewritten; a failure costs only
// the entry.
class AutostartStart : public testing_beenden::BeendenFixture {
 protected:
  void SetUp() override {
    BeendenFixture::SetUp();
    paths::set_frozen_for_tests(true);
    platform::clear_registry();
    platform::registry_accept_writes(true);
    const fs::path basis = fs::path(std::getenv("APPDATA")).parent_path() / "Installation";
    stub = basis / "Quorvel.exe";
    ::quorvel::testing::write_file(basis / "current" / "Quorvel-Daza.exe", "MZ");
    ::quorvel::testing::write_file(stub, "MZ");
    autostart::set_eigene_exe_fuer_tests([p = basis / "current" / "Quorvel-Daza.exe"] { return p; });
  }
  void TearDown() override {
    c.reset();
    autostart::set_eigene_exe_fuer_tests({});
    paths::set_frozen_for_tests(std::nullopt);
    platform::clear_registry();
    BeendenFixture::TearDown();
  }
  void mit_autostart() {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("autostart", true);
    starten(std::move(cfg));
  }
  ::quorvel::testing::ScopedEnv name_{"QUORVEL_AUTOSTART_WERT", "QuorvelTest"};
  fs::path stub;
};

TEST_F(AutostartStart, TheStartRewritesAStaleEntryAndAFailureStopsNothing) {
  platform::registry_set_value(Hive::CurrentUser, autostart::RUN_KEY, "QuorvelTest", std::string("\"C:\\alt\\Quorvel.exe\""));
  mit_autostart();
  auto r = platform::registry_read_string(Hive::CurrentUser, autostart::RUN_KEY, "QuorvelTest");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, '"' + stub.string() + '"');
  EXPECT_NE(log().find("autostart.start: soll=an ist=an"), std::string::npos) << log();
  c.reset();

  // The system fails between the check and the write.
  platform::registry_set_value(Hive::CurrentUser, autostart::RUN_KEY, "QuorvelTest", std::string("\"C:\\alt\\Quorvel.exe\""));
  int gefragt = 0;
  autostart::set_eigene_exe_fuer_tests([&, p = stub.parent_path() / "current" / "Quorvel-Daza.exe"] {
    if (++gefragt > 1) throw std::runtime_error("weg");
    return p;
  });
  mit_autostart();
  EXPECT_NE(log().find("] autostart.start: std::runtime_error"), std::string::npos) << log();
  EXPECT_TRUE(c->window());
}

}  // namespace
}  // namespace quorvel::start
