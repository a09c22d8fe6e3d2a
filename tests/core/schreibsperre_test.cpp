#include "core/schreibsperre.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "data_folders.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/user_account.h"

namespace quorvel::schreibsperre {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::DataFolderTest;

class SchreibsperreTest : public DataFolderTest {};

bool listed(const std::vector<fs::path>& folders, const fs::path& folder) {
  return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

// The test main armed the lock before it redirected the data folders: the
// real user's folders are the protected ones, the test's are not.
TEST_F(SchreibsperreTest, TestRunIsArmedOverTheRealFoldersNotTheRedirectedOnes) {
  ASSERT_TRUE(ist_scharf());
  EXPECT_EQ(platform::raw_environment_variable(UMGEBUNGSMARKE), "1");
  auto real = geschuetzte();
  auto home = platform::account_home();
  ASSERT_TRUE(home.has_value());
  EXPECT_TRUE(listed(real, *home / ".config" / "Quorvel"));
  EXPECT_TRUE(listed(real, *home / ".local" / "share" / "Quorvel"));
  EXPECT_TRUE(listed(real, *home / ".local" / "share" / "Quorvel-Konto"));
  for (const auto& folder : real) {
    EXPECT_EQ(folder.string().find("quorvel-test-"), std::string::npos) << folder;
  }
  // Saved for children, whose environment is already the redirected one.
  EXPECT_TRUE(platform::raw_environment_variable("QUORVEL_TEST_ECHTES_APPDATA").has_value());
}

TEST_F(SchreibsperreTest, EveryWriteIntoARealFolderIsRefusedBeforeItTouchesAnything) {
  for (const auto& folder : geschuetzte()) {
    fs::path target = folder / "schreibsperre-probe" / "datei.json";
    EXPECT_THROW(atomic_file::replace(target, "x"), SperreVerletzt) << folder;
    EXPECT_THROW(file_ops::append(target, "x"), SperreVerletzt);
    EXPECT_THROW(file_ops::create_directories(target.parent_path()), SperreVerletzt);
    EXPECT_THROW(file_ops::remove(target), SperreVerletzt);
    EXPECT_THROW(file_ops::remove_all(folder), SperreVerletzt);
    EXPECT_THROW(file_ops::rename(work() / "a", target), SperreVerletzt);
    EXPECT_THROW(file_ops::rename(target, work() / "a"), SperreVerletzt);
    EXPECT_THROW(file_ops::copy_file(work() / "a", target), SperreVerletzt);
    EXPECT_THROW(file_ops::check_database_open(folder / "db.sqlite"), SperreVerletzt);
    EXPECT_FALSE(fs::exists(target.parent_path()));
  }
}

TEST_F(SchreibsperreTest, TheTestsOwnFoldersStayWritable) {
  fs::path target = appdata() / "Quorvel" / "config.json";
  ASSERT_FALSE(file_ops::create_directories(target.parent_path()));
  EXPECT_FALSE(atomic_file::replace(target, "{}"));
  EXPECT_NO_THROW(pruefen(work() / "x"));
}

TEST_F(SchreibsperreTest, RefusalNamesPathFolderAndTheWayInstead) {
  fs::path folder = geschuetzte().front();
  try {
    pruefen(folder / ".." / folder.filename() / "x", "probe()");
    FAIL() << "not refused";
  } catch (const SperreVerletzt& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("'probe()'"), std::string::npos);
    EXPECT_NE(text.find("liegt in " + folder.string()), std::string::npos);
    EXPECT_NE(text.find("STATTDESSEN"), std::string::npos);
  }
  // Not a file error: handlers of file errors let it pass.
  EXPECT_FALSE((std::is_base_of_v<std::system_error, SperreVerletzt>));
  EXPECT_TRUE((std::is_base_of_v<std::runtime_error, SperreVerletzt>));
}

TEST_F(SchreibsperreTest, ChildrenInheritTheMarker) {
  auto result = platform::run_process({"sh", {"-c", "printf %s \"$QUORVEL_SCHREIBSPERRE\""}, {},
                                       std::chrono::seconds(5)});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value.out, "1");
}

TEST(SchreibsperreDecisionTest, OnlyTheRealApplicationStaysUnarmed) {
  struct Case {
    Prozess prozess;
    bool darf;
  };
  const Case cases[] = {
      {{.verpackt = true}, true},
      {{.als_app_gestartet = true}, true},
      {{.verpackt = true, .testbuild = true}, false},
      {{.geerbt = true, .verpackt = true}, false},
      {{.geerbt = true, .als_app_gestartet = true}, false},
      {{}, false},  // a test runner, a measurement, any other program
  };
  for (const auto& c : cases) {
    EXPECT_EQ(darf_schreiben(c.prozess), c.darf)
        << c.prozess.geerbt << c.prozess.verpackt << c.prozess.testbuild << c.prozess.als_app_gestartet;
  }
}

TEST_F(SchreibsperreTest, TestMarkerIsFoundInAnyFolderAboveButOnlyAsAFile) {
  fs::path deep = work() / "a" / "b" / "c";
  fs::create_directories(deep);
  EXPECT_EQ(testmarke_ueber(deep), fs::path());
  fs::create_directories(work() / "a" / TESTMARKE);  // a folder of that name does not count
  EXPECT_EQ(testmarke_ueber(deep), fs::path());
  std::ofstream(work() / TESTMARKE) << "";
  EXPECT_EQ(testmarke_ueber(deep), work() / TESTMARKE);
  EXPECT_EQ(testmarke_ueber(work() / "fehlt" / "auch"), work() / TESTMARKE);
}

TEST(SchreibsperreFoldersTest, FoldersBelowEveryBaseWithoutDuplicatesOrTempAreas) {
  Quellen q;
  // The same folder spelled twice counts once; one that differs in case is another folder.
  q.start_basen = {"/home/anna/.config", "/home/anna/x/../.config/", "/home/anna/.CONFIG", "/var/lib",
                   "/tmp/lauf/appdata"};
  q.konto_home = fs::path("/home/anna");
  q.gesichert = {{"QUORVEL_TEST_ECHTES_LOCALAPPDATA", "/data/real"},
                 {"QUORVEL_TEST_ECHTES_USERPROFILE", "/tmp/x"}};
  auto folders = echte_ordner(q);
  const std::vector<fs::path> expected = {
      "/home/anna/.config/Quorvel",        "/home/anna/.config/Quorvel-Konto",
      "/home/anna/.CONFIG/Quorvel",        "/home/anna/.CONFIG/Quorvel-Konto",
      "/var/lib/Quorvel",                  "/var/lib/Quorvel-Konto",
      "/home/anna/Quorvel",                "/home/anna/Quorvel-Konto",
      "/home/anna/.local/share/Quorvel",   "/home/anna/.local/share/Quorvel-Konto",
      "/home/anna/AppData/Roaming/Quorvel", "/home/anna/AppData/Roaming/Quorvel-Konto",
      "/home/anna/AppData/Local/Quorvel",  "/home/anna/AppData/Local/Quorvel-Konto",
      "/data/real/Quorvel",                "/data/real/Quorvel-Konto",
  };
  EXPECT_EQ(folders, expected);
  EXPECT_TRUE(echte_ordner({}).empty());
}

}  // namespace
}  // namespace quorvel::schreibsperre
