#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/paths.h"
#include "data_folders.h"
#include "scoped_env.h"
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

// The one-click way: a development run only with an explicit switch, the
// built program wherever the normal Discord has a profile.
TEST_F(DiscordSystemProzesse, OneClickOnlyWithAProfileOrADevelopersSwitch) {
  const fs::path eigen = root() / "eigenes_roaming";
  const fs::path current = eigen / "discord" / "Local Storage" / "leveldb" / "CURRENT";
  const struct {
    const char* fall;
    bool gebaut;
    const char* schalter;
    bool profil;
    bool verfuegbar;
  } faelle[] = {
      {"development run without a switch", false, nullptr, true, false},
      {"development run, local test switch", false, "QUORVEL_DISCORD_LOCAL_TEST", false, true},
      {"development run, live switch", false, "QUORVEL_LIVE", false, true},
      {"built, with a profile", true, nullptr, true, true},
      {"built, without a profile", true, nullptr, false, false},
      {"built, a switch does not count", true, "QUORVEL_DISCORD_LOCAL_TEST", false, false},
  };
  for (const auto& f : faelle) {
    paths::set_frozen_for_tests(f.gebaut);
    std::error_code ec;
    fs::remove_all(eigen, ec);
    if (f.profil) quorvel::testing::write_file(current, "MANIFEST-000001\n");
    // The built program takes the user's own roaming folder, the development
    // run the one it was pointed at.
    const quorvel::testing::ScopedEnv ort("QUORVEL_DISCORD_PROFILE_APPDATA", eigen.string());
    const quorvel::testing::ScopedEnv appdata("APPDATA", eigen.string());
    std::optional<quorvel::testing::ScopedEnv> schalter;
    if (f.schalter) schalter.emplace(f.schalter, "1");
    const auto u = system_umgebung();
    EXPECT_EQ(u->available(), f.verfuegbar) << f.fall;
    if (!f.gebaut) {
      EXPECT_EQ(u->roaming_folder(), eigen) << f.fall;
    }
  }
  paths::set_frozen_for_tests(std::nullopt);
}

}  // namespace
}  // namespace quorvel::discord::profil
