#include "update/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/config_appdata.h"
#include "core/paths.h"
#include "platform/registry.h"
#include "platform/xdg_autostart.h"
#include "data_folders.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::autostart {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

constexpr const char *WERT = "QuorvelTest";

std::string quoted(const fs::path &p) { return '"' + p.string() + '"'; }

// A packaged installation below a folder with a blank in its name: the
// framework's stub in the install root and the program in `current`.
class Autostart : public ::testing::Test {
protected:
  void SetUp() override {
    platform::clear_registry();
    platform::registry_accept_writes(true);
    basis_ = fs::path(std::getenv("APPDATA")).parent_path() / "Quorvel Install";
    fs::create_directories(basis_ / "current");
    exe_ = basis_ / "current" / "Quorvel-Daza.exe";
    stub_ = basis_ / "Quorvel.exe";
    testing::write_file(exe_, "MZ");
    testing::write_file(stub_, "MZ");
    paths::set_frozen_for_tests(true);
    set_eigene_exe_fuer_tests([p = exe_] { return p; });
    fs::remove(log_pfad());
  }
  void TearDown() override {
    set_eigene_exe_fuer_tests({});
    paths::set_frozen_for_tests(std::nullopt);
    platform::clear_registry();
    fs::remove_all(basis_);
  }

  static fs::path log_pfad() { return config::appdata_dir() / "quorvel.log"; }

  // The module's lines, without prefix and time.
  static std::vector<std::string> log_zeilen() {
    std::vector<std::string> zeilen;
    std::istringstream log(
        fs::exists(log_pfad()) ? testing::read_file(log_pfad()) : "");
    for (std::string z; std::getline(log, z);) {
      const std::string prefix = "[----] autostart: ";
      if (z.rfind(prefix, 0) != 0)
        continue;
      const auto zeit = z.rfind(" zeit=");
      EXPECT_NE(zeit, std::string::npos) << z;
      EXPECT_EQ(z.size() - zeit,
                std::string(" zeit=2026-03-01T07:45:12").size())
          << z;
      zeilen.push_back(z.substr(prefix.size(), zeit - prefix.size()));
    }
    return zeilen;
  }

  static void run_wert(const std::string &text) {
    platform::registry_set_value(Hive::CurrentUser, RUN_KEY, WERT, text);
  }
  static std::optional<std::string> run_wert() {
    auto r = platform::registry_read_string(Hive::CurrentUser, RUN_KEY, WERT);
    return r.ok() ? std::optional<std::string>(r.value) : std::nullopt;
  }

  testing::ScopedEnv name_{"QUORVEL_AUTOSTART_WERT", WERT};
  fs::path basis_, exe_, stub_;
};

TEST_F(Autostart, AbgleichenBringsTheEntryInLineWithTheWish) {
  struct Fall {
    const char *name;
    bool soll;
    std::optional<std::string> vorher;
    bool nachher_steht; // our command line stands afterwards
    const char *log_anfang;
  };
  const fs::path fremd = basis_ / "Fremd.exe";
  testing::write_file(fremd, "MZ");
  const std::vector<Fall> faelle{
      {"on, missing", true, std::nullopt, true, "enable "},
      {"on, ours", true, quoted(stub_), true, "abgleich "},
      {"on, ours with dot steps", true,
       quoted(basis_ / "current" / ".." / "Quorvel.exe"), false, "abgleich "},
      {"on, blank", true, std::string("   "), true, "enable "},
      {"on, stale path", true, quoted(basis_ / "alt" / "Quorvel.exe"), true,
       "enable "},
      {"on, unquoted path with a blank", true, stub_.string(), true, "enable "},
      {"on, foreign program", true, quoted(fremd), true, "enable "},
      {"on, added argument", true, quoted(stub_) + " --minimiert", true,
       "enable "},
      {"off, missing", false, std::nullopt, false, "abgleich "},
      {"off, ours", false, quoted(stub_), false, "disable "},
      {"off, foreign program", false, quoted(fremd), false, "disable "},
  };
  for (const auto &f : faelle) {
    SCOPED_TRACE(f.name);
    platform::clear_registry();
    platform::registry_accept_writes(true);
    fs::remove(log_pfad());
    const auto &vorher = f.vorher;
    if (vorher)
      run_wert(*vorher);

    const Befund b = abgleichen(f.soll);

    EXPECT_TRUE(b.stimmt) << b.zeile();
    EXPECT_TRUE(static_cast<bool>(b));
    EXPECT_EQ(b.grund, "");
    EXPECT_EQ(b.soll, f.soll);
    EXPECT_EQ(b.soll_wert, quoted(stub_));
    if (f.nachher_steht) {
      EXPECT_EQ(run_wert(), quoted(stub_));
      EXPECT_EQ(b.ziel, stub_);
    } else if (f.soll) {
      EXPECT_EQ(run_wert(), vorher); // matched as it stood: not rewritten
    } else {
      EXPECT_EQ(run_wert(), std::nullopt);
    }
    const auto zeilen = log_zeilen();
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_EQ(zeilen[0], f.log_anfang + b.zeile());
  }
}

TEST_F(Autostart, TaskManagerSwitchIsReportedNeverWritten) {
  struct Fall {
    std::uint8_t erstes;
    bool abgeschaltet;
  };
  for (const Fall f : {Fall{0x02, false}, Fall{0x06, false}, Fall{0x01, true},
                       Fall{0x03, true}, Fall{0x07, true}}) {
    SCOPED_TRACE(int(f.erstes));
    run_wert(quoted(stub_));
    const std::vector<std::uint8_t> schalter{f.erstes, 0, 0, 0};
    platform::registry_set_value(Hive::CurrentUser, APPROVED_KEY, WERT,
                                 schalter);
    const Befund b = abgleichen(true);
    EXPECT_EQ(b.abgeschaltet, f.abgeschaltet);
    EXPECT_EQ(b.stimmt, !f.abgeschaltet);
    EXPECT_EQ(b.grund, f.abgeschaltet ? GRUND_ABGESCHALTET : GRUND_OK);
    EXPECT_EQ(run_wert(), quoted(stub_));
    EXPECT_EQ(
        platform::registry_read_binary(Hive::CurrentUser, APPROVED_KEY, WERT)
            .value,
        schalter);
  }
  // Switched off in Task Manager and the wish is off: the value goes, the
  // user's switch stays.
  EXPECT_TRUE(abgleichen(false).stimmt);
  EXPECT_EQ(run_wert(), std::nullopt);
  EXPECT_TRUE(
      platform::registry_read_binary(Hive::CurrentUser, APPROVED_KEY, WERT)
          .ok());

  // A switch without a Run value is not reported.
  platform::registry_deny(Hive::CurrentUser, RUN_KEY, false, true);
  const Befund ohne = abgleichen(true);
  EXPECT_FALSE(ohne.abgeschaltet);
  EXPECT_EQ(ohne.grund, GRUND_SCHREIBFEHLER);
  EXPECT_EQ(pruefe(true).grund, GRUND_NICHT_GESETZT);
}

TEST_F(Autostart, ARegistryThatRefusesIsNeverReportedAsSuccess) {
  // This system's own registry: nothing takes a write.
  platform::registry_accept_writes(false);
  Befund b = abgleichen(true);
  EXPECT_FALSE(b.stimmt);
  EXPECT_EQ(b.grund, GRUND_SCHREIBFEHLER);
  EXPECT_EQ(b.detail.rfind("std::runtime_error: WinError 120: ", 0), 0u)
      << b.detail;
  EXPECT_EQ(log_zeilen().back(), "enable fehlgeschlagen " + b.zeile());
  EXPECT_TRUE(abgleichen(false).stimmt);

  // A Run key the user may not write: the older ways are left alone too.
  platform::registry_accept_writes(true);
  platform::registry_deny(Hive::CurrentUser, RUN_KEY, false, true);
  const fs::path skript = fs::path(std::getenv("APPDATA")) / "Microsoft" /
                          "Windows" / "Start Menu" / "Programs" / "Startup" /
                          "Quorvel.cmd";
  testing::write_file(skript, "start");
  b = abgleichen(true);
  EXPECT_EQ(b.grund, GRUND_SCHREIBFEHLER);
  EXPECT_EQ(b.detail.rfind("std::runtime_error: WinError 5: ", 0), 0u)
      << b.detail;
  EXPECT_TRUE(fs::exists(skript));
  run_wert(quoted(stub_));
  b = abgleichen(false);
  EXPECT_FALSE(b.stimmt);
  EXPECT_EQ(b.grund, GRUND_STEHT_NOCH);
  EXPECT_EQ(run_wert(), quoted(stub_));

  // A Run key that cannot be read: the write goes through, the read-back
  // still does not see it, so the answer is no.
  platform::clear_registry();
  platform::registry_accept_writes(true);
  platform::registry_deny(Hive::CurrentUser, RUN_KEY, true, false);
  b = abgleichen(true);
  EXPECT_FALSE(b.stimmt);
  EXPECT_EQ(b.grund, GRUND_NICHT_GESETZT);
}

TEST_F(Autostart, TargetPrefersTheStubThatSurvivesUpdates) {
  // Stub and version-folder program both there: the stub.
  testing::write_file(basis_ / "current" / "Quorvel.exe", "MZ");
  EXPECT_EQ(pruefe().soll_wert, quoted(stub_));
  // Older layout without a stub: the program in the version folder.
  fs::remove(stub_);
  EXPECT_EQ(pruefe().soll_wert, quoted(basis_ / "current" / "Quorvel.exe"));
  // Nothing startable: no entry, an existing one stays untouched.
  fs::remove(basis_ / "current" / "Quorvel.exe");
  run_wert("\"C:\\irgendwo\\Quorvel.exe\"");
  const Befund b = abgleichen(true);
  EXPECT_EQ(b.grund, GRUND_KEIN_ZIEL);
  EXPECT_EQ(b.detail, "keine startbare Quorvel.exe neben " + exe_.string());
  EXPECT_EQ(b.soll_wert, "");
  EXPECT_EQ(run_wert(), "\"C:\\irgendwo\\Quorvel.exe\"");
  // Wished off, the missing target is still recorded, only the value counts.
  platform::clear_registry();
  const Befund aus = pruefe(false);
  EXPECT_TRUE(aus.stimmt);
  EXPECT_EQ(aus.detail, b.detail);

  // A running program of the application's name (any case) is its own target;
  // it also proves the packaged build without the start-up's marker.
  paths::set_frozen_for_tests(false);
  const fs::path eigen = basis_ / "alleine" / "QUORVEL.EXE";
  testing::write_file(eigen, "MZ");
  set_eigene_exe_fuer_tests([p = eigen] { return p; });
  EXPECT_EQ(pruefe().soll_wert, quoted(eigen));

  // A development run started through the branded executable starts
  // through it.
  const fs::path marke = basis_ / "dev bin" / "Quorvel-Live.exe";
  testing::write_file(marke, "MZ");
  set_eigene_exe_fuer_tests([p = marke] { return p; });
  EXPECT_EQ(pruefe().soll_wert, quoted(marke));
}

TEST_F(Autostart, ValueNameFromTheEnvironment) {
  testing::ScopedEnv leer("QUORVEL_AUTOSTART_WERT", "");
  ASSERT_TRUE(abgleichen(true).stimmt);
  EXPECT_EQ(
      platform::registry_read_string(Hive::CurrentUser, RUN_KEY, "Quorvel")
          .value,
      quoted(stub_));
  EXPECT_EQ(run_wert(), std::nullopt);
}

TEST_F(Autostart, ZerlegeSplitsLikeALogon) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> faelle{
      {"", {}},
      {" \t ", {}},
      {"\"C:\\Program Files\\Quorvel\\Quorvel.exe\"",
       {"C:\\Program Files\\Quorvel\\Quorvel.exe"}},
      {"C:\\Program Files\\Quorvel\\Quorvel.exe",
       {"C:\\Program", "Files\\Quorvel\\Quorvel.exe"}},
      {"  \"a b\"   -x\t\"c\"  ", {"a b", "-x", "c"}},
      {"'a b' c", {"'a b'", "c"}},
      {"a\"b c", {"a\"b", "c"}},
      {"\"a b c", {"a b c"}},
  };
  for (const auto &[wert, teile] : faelle)
    EXPECT_EQ(zerlege(wert), teile) << wert;
}

TEST_F(Autostart, ZeileHasFixedKeysAndOrder) {
  EXPECT_EQ(Befund{}.zeile(), "soll=aus ist=aus ziel=- vorhanden=nein "
                              "abgeschaltet=nein stimmt=nein grund=-");
  run_wert(quoted(stub_) + " -x");
  EXPECT_EQ(pruefe().zeile(), "soll=an ist=an ziel=" + stub_.string() +
                                  " vorhanden=ja abgeschaltet=nein stimmt=nein "
                                  "grund=falscher_pfad detail=" +
                                  quoted(stub_) + " -x");
}

TEST_F(Autostart, EnableRemovesOnlyTheProgramsOlderWays) {
  const fs::path startup = fs::path(std::getenv("APPDATA")) / "Microsoft" /
                           "Windows" / "Start Menu" / "Programs" / "Startup";
  testing::write_file(startup / "Quorvel.cmd", "irgendwas");
  testing::write_file(startup / "Quorvel.lnk",
                      std::string("L\0\0\0Q\0u\0o\0r\0v\0e\0l\0", 18));
  platform::registry_set_value(Hive::CurrentUser, RUN_KEY, "Ostrivan",
                               std::string("\"C:\\weg\\Ostrivan.exe\""));
  ASSERT_TRUE(abgleichen(true).stimmt);
  EXPECT_FALSE(fs::exists(startup / "Quorvel.cmd"));
  EXPECT_FALSE(fs::exists(startup / "Quorvel.lnk"));
  EXPECT_FALSE(
      platform::registry_read_string(Hive::CurrentUser, RUN_KEY, "Ostrivan")
          .ok());
  const auto zeilen = log_zeilen();
  EXPECT_EQ(zeilen.size(), 4u);
  EXPECT_EQ(zeilen[2], "aufgeraeumt run-wert=Ostrivan");

  // Foreign things of the same names stay.
  platform::registry_delete_value(Hive::CurrentUser, RUN_KEY, WERT);
  testing::write_file(startup / "Quorvel.lnk", "fremde Verknuepfung");
  // (A program outside every folder that carries the product's name.)
  const fs::path fremd = "/bin/sh";
  platform::registry_set_value(Hive::CurrentUser, RUN_KEY, "Ostrivan",
                               quoted(fremd));
  ASSERT_TRUE(abgleichen(true).stimmt);
  EXPECT_TRUE(fs::exists(startup / "Quorvel.lnk"));
  EXPECT_EQ(
      platform::registry_read_string(Hive::CurrentUser, RUN_KEY, "Ostrivan")
          .value,
      quoted(fremd));
  platform::registry_set_value(Hive::CurrentUser, RUN_KEY, "Ostrivan",
                               std::string());
  ASSERT_TRUE(abgleichen(false).stimmt);
  EXPECT_TRUE(
      platform::registry_read_string(Hive::CurrentUser, RUN_KEY, "Ostrivan")
          .ok());
}

// At uninstall time the program folder is often gone already; every trace
// still goes, and a Task Manager entry that cannot be removed is reported.
TEST_F(Autostart, UninstallRemovesEveryTraceWithoutTheProgram) {
  run_wert(quoted(stub_));
  const std::vector<std::uint8_t> schalter{0x03, 0, 0, 0};
  platform::registry_set_value(Hive::CurrentUser, APPROVED_KEY, WERT, schalter);
  fs::remove_all(basis_);
  set_eigene_exe_fuer_tests([]() -> fs::path { throw std::runtime_error("no executable"); });

  const Befund weg = aufraeumen();
  EXPECT_TRUE(weg.stimmt);
  EXPECT_EQ(weg.grund, GRUND_OK);
  EXPECT_EQ(run_wert(), std::nullopt);
  EXPECT_FALSE(platform::registry_read_binary(Hive::CurrentUser, APPROVED_KEY, WERT).ok());
  ASSERT_FALSE(log_zeilen().empty());
  EXPECT_EQ(log_zeilen().back().rfind("aufraeumen ", 0), 0u) << log_zeilen().back();

  platform::registry_set_value(Hive::CurrentUser, APPROVED_KEY, WERT, schalter);
  platform::registry_deny(Hive::CurrentUser, APPROVED_KEY, false, true);
  const Befund steht = aufraeumen();
  EXPECT_FALSE(steht.stimmt);
  EXPECT_EQ(steht.grund, GRUND_STEHT_NOCH);
  EXPECT_EQ(steht.detail, "StartupApproved");
}

TEST_F(Autostart, TheRealStateAndTheUsersSentence) {
  EXPECT_FALSE(ist_aktiv());
  run_wert("irgendwas");
  EXPECT_FALSE(ist_aktiv());
  EXPECT_FALSE(is_enabled());
  const Befund an = apply(true);
  EXPECT_TRUE(an.stimmt);
  EXPECT_TRUE(ist_aktiv());
  EXPECT_TRUE(is_enabled());
  EXPECT_EQ(apply(true).zeile(), abgleichen(true).zeile());
  // Switched off in Task Manager: not active, and the sentence says where.
  platform::registry_set_value(Hive::CurrentUser, APPROVED_KEY, WERT, std::vector<std::uint8_t>{0x03, 0, 0, 0});
  EXPECT_FALSE(ist_aktiv());
  EXPECT_EQ(klartext(abgleichen(true)),
            "Windows hat den Autostart von Quorvel abgeschaltet. Im Task-Manager unter „Autostart“ wieder "
            "aktivieren.");

  const std::vector<std::pair<std::string_view, std::string>> saetze = {
      {GRUND_KEIN_ZIEL, "Autostart nicht moeglich: Quorvel findet seine eigene Programmdatei nicht. Bitte die App "
                        "neu installieren."},
      {GRUND_NICHT_GESETZT, "Autostart konnte nicht eingetragen werden. Windows hat den Eintrag nicht uebernommen."},
      {GRUND_FALSCHER_PFAD, "Autostart wurde eingetragen, steht danach aber anders in der Registry."},
      {GRUND_ZIEL_FEHLT, "Autostart-Eintrag zeigt auf eine Datei, die es nicht gibt."},
      {GRUND_STEHT_NOCH, "Der Autostart-Eintrag liess sich nicht entfernen."},
      {GRUND_SCHREIBFEHLER, "Autostart liess sich nicht speichern: kein Schreibzugriff auf die Registry."},
      {"anders", "Autostart liess sich nicht einrichten."},
      {GRUND_OK, "Autostart liess sich nicht einrichten."},
  };
  for (const auto& [grund, satz] : saetze) {
    Befund b;
    b.grund = std::string(grund);
    EXPECT_EQ(klartext(b), satz) << grund;
    b.stimmt = true;
    EXPECT_EQ(klartext(b), "") << grund;
  }
}

} // namespace
} // namespace quorvel::autostart

namespace quorvel::autostart {
namespace {

// On a Linux desktop the session's autostart entry is what starts the
// program: switching on writes it, the reconcile reads it back, switching
// off and the uninstall remove it.
class AutostartEntry : public Autostart {
 protected:
  void SetUp() override {
    Autostart::SetUp();
    konfig_ = testing::fresh_directory("autostart-konfig");
    fs::create_directories(konfig_);
    ::setenv("XDG_CONFIG_HOME", konfig_.c_str(), 1);
    platform::xdg::set_autostart_entry_in_use_for_tests(true);
  }
  void TearDown() override {
    platform::xdg::set_autostart_entry_in_use_for_tests(std::nullopt);
    Autostart::TearDown();
  }
  fs::path eintrag() const { return konfig_ / "autostart" / "quorvel.desktop"; }

  testing::EnvRestore zurueck_{{"XDG_CONFIG_HOME"}};
  fs::path konfig_;
};

TEST_F(AutostartEntry, TheEntryIsWrittenReadBackAndRemoved) {
  const Befund an = enable();
  EXPECT_TRUE(an.stimmt) << an.zeile();
  EXPECT_EQ(platform::xdg::read_autostart_entry("quorvel"), std::optional(std::vector<std::string>{stub_.string()}));
  EXPECT_TRUE(pruefe(true).stimmt);

  // An entry the user or another program changed is put right.
  platform::xdg::write_autostart_entry("quorvel", "Quorvel", "quorvel", {"/anderswo/Quorvel"});
  EXPECT_EQ(pruefe(true).grund, GRUND_ZIEL_FEHLT);
  EXPECT_TRUE(abgleichen(true).stimmt);
  EXPECT_EQ(platform::xdg::read_autostart_entry("quorvel"), std::optional(std::vector<std::string>{stub_.string()}));

  EXPECT_TRUE(disable().stimmt);
  EXPECT_FALSE(fs::exists(eintrag()));
  ASSERT_TRUE(enable().stimmt);
  set_eigene_exe_fuer_tests([]() -> fs::path { throw std::runtime_error("no executable"); });
  EXPECT_TRUE(aufraeumen().stimmt);
  EXPECT_FALSE(fs::exists(eintrag()));
}

// The entry is the write of record here, the simulated registry plays no
// part; its arguments go over as they are, and a path is the path with its
// case.
TEST_F(AutostartEntry, TheEntryCarriesEveryPathAsItIsWithoutTheRegistry) {
  platform::registry_accept_writes(false);
  const fs::path ort = basis_ / "Er sagte \"Hallo\" 'da'";
  fs::create_directories(ort / "current");
  const fs::path stub = ort / "Quorvel.exe";
  testing::write_file(ort / "current" / "Quorvel-Daza.exe", "MZ");
  testing::write_file(stub, "MZ");
  set_eigene_exe_fuer_tests([p = ort / "current" / "Quorvel-Daza.exe"] { return p; });
  const Befund an = enable();
  EXPECT_TRUE(an.stimmt) << an.zeile();
  EXPECT_EQ(platform::xdg::read_autostart_entry("quorvel"), std::optional(std::vector<std::string>{stub.string()}));
  EXPECT_EQ(run_wert(), std::nullopt);
  EXPECT_TRUE(pruefe(true).stimmt);

  // Another file that differs only in case is another program.
  const fs::path klein = ort / "quorvel.exe";
  testing::write_file(klein, "MZ");
  platform::xdg::write_autostart_entry("quorvel", "Quorvel", "quorvel", {klein.string()});
  EXPECT_EQ(pruefe(true).grund, GRUND_FALSCHER_PFAD);
  EXPECT_TRUE(abgleichen(true).stimmt);
  EXPECT_EQ(platform::xdg::read_autostart_entry("quorvel"), std::optional(std::vector<std::string>{stub.string()}));
}

TEST_F(AutostartEntry, AnEntryThatCannotBeWrittenIsAWriteError) {
  testing::write_file(konfig_ / "autostart", "eine Datei, kein Ordner");
  const Befund b = enable();
  EXPECT_FALSE(b.stimmt);
  EXPECT_EQ(b.grund, GRUND_SCHREIBFEHLER);
  EXPECT_NE(b.detail.find((konfig_ / "autostart").string()), std::string::npos) << b.detail;
  EXPECT_EQ(klartext(b).find("Registry"), std::string::npos) << klartext(b);
}

}  // namespace
}  // namespace quorvel::autostart
