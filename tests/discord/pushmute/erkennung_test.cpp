#include "discord/pushmute/erkennung.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "data_folders.h"
#include "discord/profil/umgebung.h"
#include "discord/push_mute.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::discord::pushmute {
namespace {

namespace fs = std::filesystem;

std::string grund(const std::function<void()>& f) {
  try {
    f();
  } catch (const discord_pushmute::PushMuteError& e) {
    return e.what();
  }
  return "";
}

class DiscordErkennung : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    set_prozess_quelle_fuer_tests({});
    DataFolderTest::TearDown();
  }
  // A process table: pid -> (table name, program file or none when ended, or "!" when unreadable).
  void tabelle(std::vector<std::tuple<int, std::string, std::string>> zeilen) {
    set_prozess_quelle_fuer_tests(
        {[zeilen] {
           NameMap m;
           for (const auto& [pid, name, exe] : zeilen) m.emplace_back(pid, name);
           return m;
         },
         [zeilen](int pid) -> std::optional<std::pair<fs::path, double>> {
           for (const auto& [p, name, exe] : zeilen) {
             if (p != pid) continue;
             if (exe.empty()) return std::nullopt;
             if (exe == "!") throw std::runtime_error("access denied");
             return std::pair{fs::path(exe), 1000.0 + pid};
           }
           return std::nullopt;
         }});
  }
};

TEST_F(DiscordErkennung, WhichProcessesAreDiscord) {
  const auto app = localappdata() / "Discord" / "app-1.0.9";
  quorvel::testing::write_file(app / "Discord.exe", "elf");
  tabelle({{1, "systemd", "/sbin/init"},
           {7, "Discord.exe", (app / "Discord.exe").string()},
           {8, "Update.exe", (app / "Update.exe").string()},
           {9, "discordcanary.e", "/c/DiscordCanary/app-2/DiscordCanary.exe"},
           {10, "Discord.exe", ""}});
  EXPECT_EQ(processes(), (ProcessMap{{7, 1007.0}, {9, 1009.0}}));
  EXPECT_EQ(installed_exe(), app / "Discord.exe");
  const Probe p = probe();
  EXPECT_TRUE(p.discordRunning);
  EXPECT_TRUE(p.discordInstalled);
  EXPECT_FALSE(p.configured);
  EXPECT_FALSE(p.autoVerified);

  const struct {
    std::vector<std::tuple<int, std::string, std::string>> zeilen;
  } faelle[] = {
      {{{5, "Discord.exe", "!"}}},
      {{{5, "Discord.exe", "/usr/bin/bash"}}},
      {{{5, "discordptb.exe", "/x/app-1/Discord.exe"}}},
  };
  for (const auto& f : faelle) {
    tabelle(f.zeilen);
    EXPECT_EQ(grund([] { processes(); }), "discord.setup.error.permissions");
    EXPECT_EQ(grund([] { installed_exe(); }), "discord.setup.error.permissions");
    EXPECT_EQ(grund([] { probe(); }), "discord.setup.error.permissions");
  }
}

TEST_F(DiscordErkennung, InstalledCopiesByVariantAndTextOrder) {
  tabelle({});
  EXPECT_FALSE(installed_exe());
  EXPECT_FALSE(probe().discordInstalled);
  fs::create_directories(localappdata() / "Discord" / "app-1.0.0");  // no executable
  quorvel::testing::write_file(localappdata() / "DiscordPTB" / "app-1.0.10" / "DiscordPTB.exe", "elf");
  quorvel::testing::write_file(localappdata() / "DiscordPTB" / "app-1.0.9" / "DiscordPTB.exe", "elf");
  quorvel::testing::write_file(localappdata() / "DiscordPTB" / "app-1.0.9" / "DiscordHelper.exe", "elf");
  EXPECT_EQ(installed_exe(), localappdata() / "DiscordPTB" / "app-1.0.9" / "DiscordPTB.exe");
  // A running Discord whose file an update removed is passed over.
  tabelle({{4, "Discord.exe", (localappdata() / "Discord" / "app-0" / "Discord.exe").string()}});
  EXPECT_EQ(installed_exe(), localappdata() / "DiscordPTB" / "app-1.0.9" / "DiscordPTB.exe");
}

// The real process table: a Discord-named program found by its short name,
// identified through its program file, without opening anything else.
TEST_F(DiscordErkennung, FindsARealDiscordNamedProcess) {
  const fs::path exe = localappdata() / "Discord" / "app-1.0.9" / "Discord.exe";
  fs::create_directories(exe.parent_path());
  fs::copy_file("/bin/sleep", exe);
  fs::permissions(exe, fs::perms::owner_all);
  // Other tests may run Discord-named programs at the same time: ours is told by its file.
  const auto unserer = [&](int pid) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == exe;
  };
  const auto u = profil::system_umgebung();
  u->starten({exe.string(), "60"}, exe.parent_path(), true);
  ProcessMap gefunden;
  for (int i = 0; i < 10000 && gefunden.empty(); ++i) {
    for (const auto& e : processes()) {
      if (unserer(e.first)) gefunden.push_back(e);
    }
    if (gefunden.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(gefunden.size(), 1u);
  EXPECT_GT(gefunden[0].second, 0.0);
  EXPECT_TRUE(installed_exe());
  for (const auto& p : u->prozesse()) {
    if (p.pid == gefunden[0].first) u->beenden(p);
  }
}

}  // namespace
}  // namespace quorvel::discord::pushmute
