#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <thread>

#include "core/local_time.h"
#include "core/paths.h"
#include "core/text/utf.h"
#include "platform/application_restart.h"
#include "platform/registry.h"
#include "data_folders.h"
#include "helper_process.h"
#include "scoped_env.h"
#include "test_files.h"
#include "watch/absturz.h"
#include "watch/fehlermelder.h"

namespace quorvel::absturz {
namespace {

// Run as a helper process: arms the handler, starts two more threads that
// wait, and dies of an access violation in a function of its own.
int* volatile nichts = nullptr;
[[gnu::noinline]] void zugriff_ins_leere() { *nichts = 1; }

const bool helfer = [] {
  const char* ziel = std::getenv("QUORVEL_ABSTURZ_HELFER");
  if (!ziel) return false;
  faulthandler_einschalten(ziel);
  for (int i = 0; i < 2; ++i) std::thread([] { ::pause(); }).detach();
  zugriff_ins_leere();
  return true;
}();

const std::string TRENNER(60, '=');

std::string block(const std::string& zeit, const std::string& bericht) {
  return "\n" + TRENNER + "\n" + zeit + "\n" + bericht + "\n";
}

double utc(int jahr, int monat, int tag, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = jahr - 1900;
  tm.tm_mon = monat - 1;
  tm.tm_mday = tag;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  return static_cast<double>(timegm(&tm));
}

class AbsturzDateienTest : public testing::DataFolderTest {
 protected:
  testing::UtcZone zone;
  std::filesystem::path crash_log() const { return work() / "crash.log"; }
};

TEST(AbsturzCodes, ExceptionCodesMapAsTheTableSays) {
  const std::pair<const char*, const char*> faelle[] = {
      {" 0XC0000005 ", "A-101"}, {"0xe06d7363", "A-103"}, {"0XE06D7363", "A-103"}, {"0xc0000017", "A-106"},
      {"0xc00000fd", "A-102"},   {"0xc0000135", "A-104"}, {"c0000005", "A-107"},   {"0x0c0000005", "A-107"},
      {"", "A-107"},             {"0xdeadbeef", "A-107"},
  };
  for (const auto& [ein, code] : faelle) EXPECT_EQ(code_fuer(ein), code) << ein;
}

TEST(AbsturzCodes, TheRestartFlagIsFoundTrimmedAndInAnyCase) {
  const std::pair<std::vector<std::string>, bool> faelle[] = {
      {{"C:\\Quorvel\\Quorvel-Daza.exe", "--NACH-ABSTURZ "}, true},
      {{"prog", "--nach-absturz=1"}, false},
      {{}, false},
      {{"--nach-absturz", "x"}, true},
  };
  for (const auto& [argv, soll] : faelle) EXPECT_EQ(nach_absturz_flag(argv), soll) << argv.size();
}

TEST(AbsturzCodes, AnEntryIsOpenUntilAnExactEndState) {
  EXPECT_FALSE(eintrag_offen({"losgelassen", "zugestellt"}));
  EXPECT_FALSE(eintrag_offen({"gemeldet", "losgelassen"}));
  EXPECT_TRUE(eintrag_offen({"losgelassen", "Zugestellt"}));
  EXPECT_TRUE(eintrag_offen({}));
}

TEST_F(AbsturzDateienTest, TheNewestBlockWithinTheWindowIsFound) {
  const double zehn = utc(2026, 12, 1, 10, 0, 0);
  const std::string log = "Vorlauf ohne Block\n" + block("2026-12-01 09:00:00", "Traceback alt") +
                          block("2026-12-01 10:00:00", "Traceback zehn") +
                          block("2026-12-01 10:30:00", "Traceback halb\n" + TRENNER + "\nnoch im Bericht") +
                          block("2026-13-01 11:00:00", "kaputte Zeit") + "Current thread 1 (most recent call first):\n";
  testing::write_file(crash_log(), log);
  struct Fall {
    double von;
    std::optional<double> bis;
    std::optional<std::string> teil;  // a piece of the block expected, none for no block
  };
  const Fall faelle[] = {
      {zehn, std::nullopt, "Traceback halb"},
      {zehn, zehn + 1800.5, "Traceback zehn"},  // the bound is cut to whole seconds
      {zehn + 0.9, zehn + 1800, "Traceback zehn"},
      {zehn + 1, zehn + 1800, std::nullopt},  // the newest before the bound is too old
      {0, zehn, "Traceback alt"},
      {zehn + 3600, std::nullopt, std::nullopt},
  };
  for (const auto& f : faelle) {
    auto b = _crash_log_block(crash_log(), f.von, f.bis);
    ASSERT_EQ(b.has_value(), f.teil.has_value()) << f.von;
    if (f.teil) { EXPECT_NE(b->find(*f.teil), std::string::npos) << *b; }
    EXPECT_EQ(_crash_log_neuer_als(crash_log(), f.von, f.bis), f.teil.has_value());
  }
  // The 60 "=" inside the report split it; the piece after them has no time
  // line and the dump after the last block belongs to that block.
  auto halb = _crash_log_block(crash_log(), zehn, std::nullopt);
  EXPECT_EQ(halb->find("noch im Bericht"), std::string::npos);
  testing::write_file(crash_log(), block("2026-12-01 10:00:00", "Traceback") + "Fatal Python error\n  File \"x\"\n");
  EXPECT_NE(_crash_log_block(crash_log(), zehn)->find("Fatal Python error"), std::string::npos);
}

TEST_F(AbsturzDateienTest, NoFileOrNoSeparatorGivesNoBlock) {
  EXPECT_FALSE(_crash_log_block(crash_log(), 0));
  testing::write_file(crash_log(), "2026-12-01 10:00:00\nTraceback\n");
  EXPECT_FALSE(_crash_log_block(crash_log(), 0));
}

TEST_F(AbsturzDateienTest, TheLastMemoryLineOfTheNewestBlockIsTakenMasked) {
  const double zehn = utc(2026, 12, 1, 10, 0, 0);
  const std::string lang(200, 'x');
  struct Fall {
    std::string bericht;
    std::string soll;
  };
  const Fall faelle[] = {
      {"MemoryError\nfoo\n  std::bad_alloc was thrown here", "std::bad_alloc"},
      {"RuntimeError: [enforce fail] DefaultCPUAllocator: not enough memory: you tried", "RuntimeError: [enforce fail] DefaultCPUAllocator: not enough memory"},
      {"OSError: [WinError 1455] in C:\\Users\\ann\\model.bin ist weg", "OSError: [WinError 1455"},
      {"Fehler bei C:\\Users\\ann\\x.dll: paging file is too small", "Fehler bei <Pfad> paging file is too small"},
      {"numpy: Unable to allocate 1.5 GiB for an array", "numpy: Unable to allocate 1.5 GiB"},
      {"  x MemoryError", ""},  // only right at the line start
      {lang + " bad_alloc", std::string(120, 'x')},
      {"nichts dergleichen", ""},
  };
  for (const auto& f : faelle) {
    testing::write_file(crash_log(), block("2026-12-01 09:00:00", "MemoryError alt") + block("2026-12-01 10:00:00", f.bericht));
    EXPECT_EQ(_crash_log_speicher(crash_log(), zehn), f.soll) << f.bericht;
  }
  // A marker only in an older block counts for nothing.
  testing::write_file(crash_log(), block("2026-12-01 09:00:00", "MemoryError") + block("2026-12-01 10:00:00", "x"));
  EXPECT_EQ(_crash_log_speicher(crash_log(), zehn - 3600), "");
}

TEST_F(AbsturzDateienTest, NotesAreOneLineEachWithRawNonAscii) {
  local_time::set_clock([] { return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(utc(2026, 11, 20, 22, 45, 59))); });
  auto ordner = work() / "neu" / "appdata";
  nlohmann::ordered_json notiz;
  notiz["hartes_ende"] = "Übergabe\nzweite Zeile";
  notiz["n"] = 1;
  _absturz_log_zeile(ordner, notiz);
  neustart_vermerken(ordner);
  local_time::set_clock({});
  EXPECT_EQ(testing::read_file(ordner / "absturz.log"),
            "2026-11-20 22:45:59\t{\"hartes_ende\": \"Übergabe\\nzweite Zeile\", \"n\": 1}\n"
            "2026-11-20 22:45:59\t{\"neustart\": true}\n");
  // A folder that cannot be made: nothing, no error.
  testing::write_file(work() / "datei", "x");
  _absturz_log_zeile(work() / "datei" / "unter", notiz);
  EXPECT_FALSE(std::filesystem::exists(work() / "datei" / "unter"));
}

TEST_F(AbsturzDateienTest, TheLatchHoldsForTenMinutesAfterARestartNote) {
  const double stempel = utc(2026, 11, 20, 22, 45, 59);
  struct Fall {
    std::string log;
    double jetzt;
    bool erlaubt;
  };
  const std::string zeile = "2026-11-20 22:45:59\t{\"neustart\": true}\n";
  const Fall faelle[] = {
      {zeile, stempel + 599, false},
      {zeile, stempel + 600, true},
      {zeile, stempel - 3600, false},  // a stamp in the future
      {"2026-11-20 22:45:59\t{\"neustart\": false}\n", stempel + 1, true},
      {"2026-11-20 22:45:59\t{\"code\": \"A-100\", \"nach_neustart\": true}\n", stempel + 1, true},
      {"kaputt\t{\"neustart\": true}\n" + std::string("2026-11-20 22:45:59 {\"neustart\": true}\n"), stempel + 1, true},
      {"", stempel, true},
  };
  for (const auto& f : faelle) {
    testing::write_file(appdata() / "absturz.log", f.log);
    EXPECT_EQ(neustart_erlaubt(appdata(), f.jetzt), f.erlaubt) << f.log << f.jetzt;
  }
  std::filesystem::remove(appdata() / "absturz.log");
  EXPECT_TRUE(neustart_erlaubt(appdata(), stempel));
  // Unreadable (a folder in its place): never blocks.
  std::filesystem::create_directories(appdata() / "absturz.log");
  EXPECT_TRUE(neustart_erlaubt(appdata(), stempel));
}

TEST_F(AbsturzDateienTest, TheRestartIsRegisteredOnlyInThePackagedProgramOutsideTests) {
  testing::EnvRestore env({"QUORVEL_SCHREIBSPERRE", "QUORVEL_TESTMODUS"});
  ::unsetenv("QUORVEL_SCHREIBSPERRE");
  ::setenv("QUORVEL_TESTMODUS", "0", 1);
  platform::clear_registered_restart();
  paths::set_frozen_for_tests(false);
  EXPECT_FALSE(neustart_registrieren());
  EXPECT_FALSE(platform::registered_restart());
  paths::set_frozen_for_tests(true);
  EXPECT_TRUE(neustart_registrieren());
  ASSERT_TRUE(platform::registered_restart());
  EXPECT_EQ(platform::registered_restart()->command_line, u"--nach-absturz");
  EXPECT_EQ(platform::registered_restart()->flags, 14u);
  // Characters are counted, not bytes.
  EXPECT_TRUE(neustart_registrieren(std::string(1022, 'a') + "ü"));
  EXPECT_FALSE(neustart_registrieren(std::string(1025, 'a')));
  ::setenv("QUORVEL_TESTMODUS", "1", 1);
  EXPECT_FALSE(neustart_registrieren());
  ::unsetenv("QUORVEL_TESTMODUS");
  ::setenv("QUORVEL_SCHREIBSPERRE", "1", 1);
  EXPECT_FALSE(neustart_registrieren());
  paths::set_frozen_for_tests(std::nullopt);
  platform::clear_registered_restart();
}

TEST_F(AbsturzDateienTest, DumpSettingsAreWrittenOnlyInThePackagedProgramOutsideTests) {
  testing::EnvRestore env({"QUORVEL_SCHREIBSPERRE", "QUORVEL_TESTMODUS"});
  using platform::Hive;
  const std::string schluessel = std::string(LOCALDUMPS_SCHLUESSEL) + "\\Quorvel-Daza.exe";
  struct Fall {
    const char* was;
    bool gepackt;
    const char* testmodus;  // nullptr: unset
    const char* sperre;
    bool geschrieben;
  };
  const Fall faelle[] = {
      {"the development run", false, nullptr, nullptr, false},
      {"a test run", true, "1", nullptr, false},
      {"under the write lock", true, nullptr, "1", false},
      {"switches other than exactly 1", true, "0", "true", true},
      {"no switches", true, nullptr, nullptr, true},
  };
  for (const auto& f : faelle) {
    platform::clear_registry();
    platform::registry_accept_writes(true);
    paths::set_frozen_for_tests(f.gepackt);
    for (auto [name, wert] : {std::pair{"QUORVEL_TESTMODUS", f.testmodus}, std::pair{"QUORVEL_SCHREIBSPERRE", f.sperre}}) {
      if (wert) {
        ::setenv(name, wert, 1);
      } else {
        ::unsetenv(name);
      }
    }
    localdumps_registrieren("Quorvel-Daza.exe");
    localdumps_registrieren("Quorvel-Daza.exe");
    const auto namen = platform::registry_value_names(Hive::CurrentUser, schluessel);
    if (!f.geschrieben) {
      EXPECT_FALSE(namen.ok()) << f.was;
      continue;
    }
    ASSERT_TRUE(namen.ok()) << f.was;
    EXPECT_EQ(namen.value, (std::vector<std::string>{"DumpFolder", "DumpType", "DumpCount"})) << f.was;
    EXPECT_EQ(platform::registry_read_value(Hive::CurrentUser, schluessel, "DumpFolder").value,
              platform::RegistryData(platform::RegistryExpandString{"%LOCALAPPDATA%\\Quorvel\\dumps"}));
    EXPECT_EQ(platform::registry_read_dword(Hive::CurrentUser, schluessel, "DumpType").value, 1u);
    EXPECT_EQ(platform::registry_read_dword(Hive::CurrentUser, schluessel, "DumpCount").value, 3u);
  }
  // A key the user may not write: nothing, and no failure.
  platform::clear_registry();
  platform::registry_accept_writes(true);
  platform::registry_deny(Hive::CurrentUser, schluessel, false, true);
  localdumps_registrieren("Quorvel-Daza.exe");
  EXPECT_FALSE(platform::registry_value_names(Hive::CurrentUser, schluessel).ok());
  paths::set_frozen_for_tests(std::nullopt);
  platform::clear_registry();
}

TEST_F(AbsturzDateienTest, OwnStartTimeLiesBeforeNow) {
  double start = _eigener_start_ts();
  EXPECT_LE(start, static_cast<double>(std::time(nullptr)) + 1);
  EXPECT_GT(start, static_cast<double>(std::time(nullptr)) - 86400 * 30);
}

TEST_F(AbsturzDateienTest, AFaultWritesEveryThreadIntoCrashLog) {
  auto ziel = work() / "crash.log";
  testing::write_file(ziel, block("2026-12-01 10:00:00", "Traceback"));
  pid_t pid = testing::helfer_starten("QUORVEL_ABSTURZ_HELFER=" + ziel.string());
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  std::string log = testing::read_file(ziel);
  EXPECT_NE(log.find("Traceback\n"), std::string::npos);
  EXPECT_NE(log.find("Windows fatal exception: access violation\n"), std::string::npos) << log;
  EXPECT_EQ(testing::vorkommen(log, "Current thread "), 1u) << log;
  EXPECT_EQ(testing::vorkommen(log, "\nThread "), 2u) << log;
  EXPECT_NE(log.find("line "), std::string::npos);
  EXPECT_NE(log.find(" in zugriff_ins_leere\n"), std::string::npos) << log;
  // Appended: the dump belongs to the block before it.
  EXPECT_NE(_crash_log_block(ziel, 0)->find("Windows fatal exception"), std::string::npos);
  // The error reporter reads the crashed thread's own place from it, not
  // the handler's.
  fehlermelder::set_eigener_ordner(QUORVEL_TEST_SOURCE_ROOT);
  auto fund = fehlermelder::absturz_stelle(ziel, 0);
  fehlermelder::set_eigener_ordner("/src/quorvel");
  ASSERT_TRUE(fund.stelle);
  EXPECT_TRUE(fund.stelle->starts_with("absturz_dateien_test.zugriffInsLeere:")) << *fund.stelle;
  EXPECT_EQ(fund.gc, 0);
}

}  // namespace
}  // namespace quorvel::absturz
