#include "platform/xdg_autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data_folders.h"
#include "platform/child_process.h"
#include "scoped_env.h"
#include "test_bus.h"
#include "test_files.h"

namespace quorvel::platform::xdg {
namespace {

namespace fs = std::filesystem;

TEST(XdgAutostartTest, ExecValuesAreQuotedAndEscapedAsTheSessionReadsThem) {
  struct Fall {
    std::vector<std::string> argv;
    std::string exec;
  };
  const Fall faelle[] = {
      {{"/opt/quorvel/Quorvel"}, "/opt/quorvel/Quorvel"},
      {{"/home/ich/Mein Programm/Quorvel", "--still"}, "\"/home/ich/Mein Programm/Quorvel\" --still"},
      {{"/a/$HOME/`x`/\"q\""}, "\"/a/\\\\$HOME/\\\\`x\\\\`/\\\\\"q\\\\\"\""},
      {{"/a\\b"}, "\"/a\\\\\\\\b\""},
      {{"/100%/x"}, "/100%%/x"},
      {{"/a'b;c&d|e"}, "\"/a'b;c&d|e\""},
      {{"/zeile\nzwei"}, "\"/zeile\\nzwei\""},
      {{"/p", ""}, "/p \"\""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.exec);
    EXPECT_EQ(exec_value(f.argv), f.exec);
    EXPECT_EQ(exec_arguments(f.exec), std::optional(f.argv));
  }
  for (const char* kaputt : {"\"/offen", "/a\\q", "\"/a\\\\q\"", "/ende\\"}) {
    EXPECT_FALSE(exec_arguments(kaputt)) << kaputt;
  }
  // Field codes take nothing of ours.
  EXPECT_EQ(exec_arguments("/p %U"), std::optional(std::vector<std::string>{"/p"}));
}

class XdgAutostartFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    konfig = testing::fresh_directory("xdg-konfig");
    fs::create_directories(konfig);
    ::setenv("XDG_CONFIG_HOME", konfig.c_str(), 1);
  }
  testing::EnvRestore zurueck{{"XDG_CONFIG_HOME"}};
  fs::path konfig;
};

TEST_F(XdgAutostartFileTest, TheEntryIsValidAndReadBackAsWritten) {
  const std::vector<std::string> argv = {"/home/ich/Quorvel $ \"neu\"/Quorvel-Daza", "--autostart"};
  ASSERT_TRUE(write_autostart_entry("quorvel", "Quorvel", "quorvel", argv).ok());
  const fs::path datei = konfig / "autostart" / "quorvel.desktop";
  EXPECT_EQ(autostart_file("quorvel"), datei);
  EXPECT_EQ(read_autostart_entry("quorvel"), std::optional(argv));
  EXPECT_EQ(fs::status(datei).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  const fs::path pruefer = "/usr/bin/desktop-file-validate";
  if (::access(pruefer.c_str(), X_OK) != 0) {
    if (testing::test_bus_required()) FAIL() << "desktop-file-validate is not installed (tools/setup-deps.sh)";
    GTEST_SKIP() << "desktop-file-validate is not installed (tools/setup-deps.sh)";
  }
  const fs::path log = konfig / "pruefung.log";
  auto ausgabe = AppendFile::open(log);
  ChildRequest anfrage;
  anfrage.program = pruefer;
  anfrage.arguments = {datei.string()};
  anfrage.output = ausgabe.value;
  anfrage.input_null = true;
  auto kind = start_child(anfrage);
  ASSERT_TRUE(kind.ok());
  ASSERT_TRUE(kind.value->wait(std::chrono::seconds(60)));
  EXPECT_EQ(kind.value->exit_code(), 0) << testing::read_file(log);
  EXPECT_EQ(testing::read_file(log), "");

  EXPECT_TRUE(remove_autostart_entry("quorvel"));
  EXPECT_FALSE(read_autostart_entry("quorvel"));
  EXPECT_TRUE(remove_autostart_entry("quorvel"));
}

// The machine runs tests as root, whom file modes do not stop: what stands
// in the way here is a folder where the entry belongs, or a file where the
// folder belongs.
TEST_F(XdgAutostartFileTest, AnEntryThatCannotBePutInPlaceLeavesNothingHalfWritten) {
  fs::create_directories(autostart_file("quorvel") / "belegt");
  const auto r = write_autostart_entry("quorvel", "Quorvel", "quorvel", {"/neu/Quorvel"});
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error_text.find(autostart_file("quorvel").string()), std::string::npos) << r.error_text;
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(konfig / "autostart")) namen.push_back(e.path().filename().string());
  EXPECT_EQ(namen, std::vector<std::string>{"quorvel.desktop"});
  EXPECT_TRUE(fs::exists(autostart_file("quorvel") / "belegt"));

  fs::remove_all(konfig / "autostart");
  testing::write_file(konfig / "autostart", "eine Datei");
  const auto ohne = write_autostart_entry("quorvel", "Quorvel", "quorvel", {"/neu/Quorvel"});
  EXPECT_FALSE(ohne.ok());
  EXPECT_NE(ohne.error_text.find((konfig / "autostart").string()), std::string::npos) << ohne.error_text;
  EXPECT_EQ(testing::read_file(konfig / "autostart"), "eine Datei");
}

// The run command's entry for the desktop's launcher names the program as
// the autostart entry does, and its Exec reads back as the same path.
TEST(DesktopEntryScriptTest, TheLaunchersEntryIsValidAndStartsTheProgram) {
  const fs::path pruefer = "/usr/bin/desktop-file-validate";
  if (::access(pruefer.c_str(), X_OK) != 0) {
    if (testing::test_bus_required()) FAIL() << "desktop-file-validate is not installed (tools/setup-deps.sh)";
    GTEST_SKIP() << "desktop-file-validate is not installed (tools/setup-deps.sh)";
  }
  const fs::path daten = testing::fresh_directory("xdg-daten");
  fs::create_directories(daten);
  const std::string programm = "/opt/mein $ \"Pro`g\" 100%/Quorvel\\Daza";
  const fs::path log = daten / "lauf.log";
  ChildRequest anfrage;
  anfrage.program = "/usr/bin/env";
  anfrage.arguments = {"XDG_DATA_HOME=" + daten.string(), "bash",
                       std::string(QUORVEL_TEST_SOURCE_ROOT) + "/tools/desktop-entry.sh", programm};
  anfrage.output = AppendFile::open(log).value;
  anfrage.input_null = true;
  auto skript = start_child(anfrage);
  ASSERT_TRUE(skript.ok());
  ASSERT_TRUE(skript.value->wait(std::chrono::seconds(60)));
  ASSERT_EQ(skript.value->exit_code(), 0) << testing::read_file(log);
  const fs::path eintrag = daten / "applications" / "quorvel.desktop";
  EXPECT_TRUE(fs::exists(daten / "icons" / "hicolor" / "scalable" / "apps" / "quorvel.svg"));

  anfrage.program = pruefer;
  anfrage.arguments = {eintrag.string()};
  auto pruefung = start_child(anfrage);
  ASSERT_TRUE(pruefung.ok());
  ASSERT_TRUE(pruefung.value->wait(std::chrono::seconds(60)));
  EXPECT_EQ(pruefung.value->exit_code(), 0) << testing::read_file(log);

  std::istringstream zeilen(testing::read_file(eintrag));
  std::optional<std::vector<std::string>> exec;
  for (std::string z; std::getline(zeilen, z);) {
    if (z.rfind("Exec=", 0) == 0) exec = exec_arguments(z.substr(5));
    if (z.rfind("Icon=", 0) == 0) {
      EXPECT_EQ(z, "Icon=quorvel");
    }
  }
  EXPECT_EQ(exec, std::optional(std::vector<std::string>{programm}));
}

TEST(XdgAutostartFolderTest, TheFolderFollowsXdgConfigHomeElseHome) {
  testing::EnvRestore zurueck({"XDG_CONFIG_HOME", "HOME"});
  ::setenv("HOME", "/home/ich", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(autostart_folder(), fs::path("/home/ich/.config/autostart"));
  ::setenv("XDG_CONFIG_HOME", "relativ", 1);
  EXPECT_EQ(autostart_folder(), fs::path("/home/ich/.config/autostart"));
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(autostart_folder(), fs::path("/cfg/autostart"));
}

}  // namespace
}  // namespace quorvel::platform::xdg
