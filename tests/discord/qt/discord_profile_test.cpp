#include <gtest/gtest.h>

#include "core/paths.h"
#include "data_folders.h"
#include "discord/pushmute/erkennung.h"
#include "discord/qt/discord_setup.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::discord_profile {
namespace {

namespace fs = std::filesystem;

class DiscordProfilFragen : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    discord::pushmute::set_prozess_quelle_fuer_tests({});
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }
  static void tabelle(discord::pushmute::NameMap namen) {
    discord::pushmute::ProzessQuelle q;
    q.namen = [namen] { return namen; };
    q.identitaet = [](int) { return std::optional<std::pair<fs::path, double>>(); };
    discord::pushmute::set_prozess_quelle_fuer_tests(q);
  }
};

TEST_F(DiscordProfilFragen, DiscordRunsOnlyAsTheNormalClient) {
  const struct {
    discord::pushmute::NameMap namen;
    bool laeuft;
  } faelle[] = {
      {{{1, "explorer.exe"}, {2, "DISCORD.EXE"}}, true},
      {{{1, "DiscordPTB.exe"}, {2, "DiscordCanary.exe"}, {3, ""}}, false},
      {{}, false},
  };
  for (const auto& f : faelle) {
    tabelle(f.namen);
    EXPECT_EQ(discord_running(), f.laeuft);
  }
  discord::pushmute::ProzessQuelle kaputt;
  kaputt.namen = []() -> discord::pushmute::NameMap { throw std::runtime_error("refused"); };
  discord::pushmute::set_prozess_quelle_fuer_tests(kaputt);
  EXPECT_FALSE(discord_running()) << "a failing process list answers no";
}

TEST_F(DiscordProfilFragen, OnlyAVariantsProfile) {
  paths::set_frozen_for_tests(true);
  const fs::path roaming = root() / "roaming";
  const quorvel::testing::ScopedEnv appdata("APPDATA", roaming.string());
  fs::create_directories(roaming / "discordptb" / "Local Storage" / "leveldb");
  EXPECT_TRUE(nur_variante());
  EXPECT_FALSE(available());
  quorvel::testing::write_file(roaming / "discord" / "Local Storage" / "leveldb" / "CURRENT", "MANIFEST-000001\n");
  EXPECT_FALSE(nur_variante());
  EXPECT_TRUE(available());
}

}  // namespace
}  // namespace quorvel::discord_profile
