#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdlib>
#include <filesystem>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "ui/widgets/i18n.h"
#include "core/config.h"
#include "core/paths.h"
#include "platform/registry.h"
#include "scoped_env.h"
#include "test_files.h"
#include "update/autostart.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using platform::Hive;

// An installed program whose per-user registry takes writes.
class AutostartFrage : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    paths::set_frozen_for_tests(true);
    platform::clear_registry();
    platform::registry_accept_writes(true);
    const fs::path basis = fs::path(std::getenv("APPDATA")).parent_path() / "Installation";
    const fs::path exe = basis / "current" / "Quorvel-Daza.exe";
    ::quorvel::testing::write_file(exe, "MZ");
    ::quorvel::testing::write_file(basis / "Quorvel.exe", "MZ");
    autostart::set_eigene_exe_fuer_tests([exe] { return exe; });
    b.set_config(&cfg);
  }
  void TearDown() override {
    autostart::set_eigene_exe_fuer_tests({});
    paths::set_frozen_for_tests(std::nullopt);
    platform::clear_registry();
    StartTest::TearDown();
  }
  static bool eintrag_da() {
    return platform::registry_read_string(Hive::CurrentUser, autostart::RUN_KEY, "QuorvelTest").ok();
  }

  ::quorvel::testing::ScopedEnv name_{"QUORVEL_AUTOSTART_WERT", "QuorvelTest"};
  config::Config cfg;
  fenster::Hauptbruecke b;
};

TEST_F(AutostartFrage, TheQuestionIsAskedOnceAndOnlyWhileAutostartDoesNotWork) {
  EXPECT_FALSE(b.autostartAktiv());
  EXPECT_TRUE(b.autostartFrageNoetig());
  b.autostartFrageBeantworten(false);
  EXPECT_EQ(b._cfg("autostart_gefragt"), Json(true));
  EXPECT_EQ(b._cfg("autostart", false), Json(false)) << "a no keeps the wish";
  EXPECT_FALSE(eintrag_da()) << "and writes nothing in the system";
  EXPECT_FALSE(b.autostartFrageNoetig());

  // Not asked yet, but the entry already works: no question either.
  b._cfg_set("autostart_gefragt", false);
  ASSERT_TRUE(autostart::abgleichen(true).stimmt);
  EXPECT_TRUE(b.autostartAktiv());
  EXPECT_FALSE(b.autostartFrageNoetig());
}

TEST_F(AutostartFrage, AYesStoresBothAndWritesTheEntry) {
  QSignalSpy problem(&b, &fenster::Hauptbruecke::autostartProblem);
  b.autostartFrageBeantworten(true);
  EXPECT_EQ(b._cfg("autostart_gefragt"), Json(true));
  EXPECT_EQ(b._cfg("autostart"), Json(true));
  EXPECT_TRUE(eintrag_da());
  EXPECT_TRUE(b.autostartAktiv());
  EXPECT_EQ(problem.count(), 0);
}

TEST_F(AutostartFrage, AnEntryThatCannotBeWrittenIsOneSentenceAndTheWishStays) {
  platform::registry_accept_writes(false);
  QSignalSpy problem(&b, &fenster::Hauptbruecke::autostartProblem);
  b.autostartFrageBeantworten(true);
  ASSERT_EQ(problem.count(), 1);
  EXPECT_FALSE(problem.at(0).at(0).toString().isEmpty());
  EXPECT_EQ(b._cfg("autostart"), Json(true));
  EXPECT_FALSE(b.autostartAktiv());

  // Each named reason has its catalogue sentence; a reason the catalogue
  // does not know keeps the module's own, an unnamed one the general one.
  for (const char* grund : {"abgeschaltet", "schreibfehler"}) {
    autostart::Befund befund;
    befund.grund = grund;
    EXPECT_EQ(fenster::Hauptbruecke::_autostart_text(befund).toStdString(), ui::i18n::t(std::string("set.autostart.err.") + grund))
        << grund;
  }
  autostart::Befund neu;
  neu.grund = "noch_ohne_satz";
  EXPECT_EQ(fenster::Hauptbruecke::_autostart_text(neu).toStdString(), autostart::klartext(neu));
  EXPECT_EQ(fenster::Hauptbruecke::_autostart_text(autostart::Befund{}).toStdString(),
            ui::i18n::t("set.autostart.err.unbekannt"));
}

}  // namespace
}  // namespace quorvel::start
