#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "data_folders.h"
#include "discord/profil/manager.h"
#include "test_files.h"

namespace quorvel::discord::profil {
namespace {

namespace fs = std::filesystem;

class DiscordSystemProzesse : public quorvel::testing::DataFolderTest {};

// A real process of a Discord-shaped install, started detached through the
// updater's path and found, ended and awaited through /proc.
TEST_F(DiscordSystemProzesse, FindsStopsAndStartsARealInstall) {
  const fs::path base = root() / "lokal" / "Discord";
  const fs::path exe = base / "app-1.0.9" / "Discord.exe";
  fs::create_directories(exe.parent_path());
  fs::copy_file("/bin/sleep", exe);
  fs::permissions(exe, fs::perms::owner_all);
  const auto u = system_umgebung();
  ProfileManager m(root() / "quorvel", u);

  EXPECT_TRUE(m.members(base).empty());
  u->starten({exe.string(), "60"}, base, true);
  std::vector<Prozess> gefunden;
  for (int i = 0; i < 10000 && gefunden.empty(); ++i) {
    gefunden = m.members(base);
    if (gefunden.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(gefunden.size(), 1u);
  EXPECT_EQ(gefunden[0].name, "Discord.exe");
  EXPECT_TRUE(m.discord_running(base));
  // Another folder's Discord.exe is not of this install.
  EXPECT_TRUE(m.members(root() / "lokal" / "Anders").empty());

  EXPECT_TRUE(m.stop(base, gefunden));
  EXPECT_TRUE(m.members(base).empty());
  EXPECT_THROW(u->starten({(base / "fehlt.exe").string()}, base, true), StartFehler);
}

}  // namespace
}  // namespace quorvel::discord::profil
