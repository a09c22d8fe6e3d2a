#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "audio/ducking/journal.h"
#include "app/verdrahtung/nachbarn.h"
#include "controller_fixture.h"
#include "discord/event_tag.h"
#include "discord/f24_journal.h"
#include "discord/windows_keys.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::start {
namespace {

using discord_pushmute::VK_F24;

// The start finds the journal of a run that held Discord's mute key: a dead
// writer's key goes up, anything else is logged and the start goes on.
class DiscordWiederherstellenTest : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    pfad = discord_pushmute::journal_path();
    desk->input()->set_keyboard_hook([this](std::uint32_t, const platform::KBDLLHOOKSTRUCT& k) {
      if ((k.flags & platform::LLKHF_INJECTED) && k.vkCode == VK_F24 && k.dwExtraInfo == discord_pushmute::EVENT_TAG) {
        f24.push_back((k.flags & platform::LLKHF_UP) ? "up" : "down");
      }
      return platform::HookAnswer::pass;
    });
  }
  // What a run left that died holding the key: F24 down, its journal there.
  void liegen_gelassen(long long pid, long long startzeit) {
    discord_pushmute::WindowsKeys().send();
    discord_pushmute::write_journal(pfad, {{"typ", "discord_f24"},
                                           {"vk", VK_F24},
                                           {"tag", discord_pushmute::EVENT_TAG},
                                           {"pending", true},
                                           {"pid", pid},
                                           {"startzeit", startzeit},
                                           {"ownership", "00112233445566778899aabbccddeeff"}});
    f24.clear();
  }
  bool f24_unten() const {
    const auto unten = desk->keys_down();
    return std::find(unten.begin(), unten.end(), VK_F24) != unten.end();
  }

  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  std::vector<std::string> f24;
  // The guard's own file in this test's data folder.
  std::filesystem::path pfad;
  const long long ich = ::getpid();
  const long long geboren = daempfung::_startzeit(ich);
};

TEST_F(DiscordWiederherstellenTest, TheKeyADeadRunLeftHeldGoesUpAtConstruction) {
  // Our id with another creation time: a process that ended long ago.
  liegen_gelassen(ich, geboren + 1);
  ASSERT_TRUE(f24_unten());
  auto c = bauen();
  EXPECT_EQ(f24, (std::vector<std::string>{"up"}));
  EXPECT_FALSE(f24_unten());
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_EQ(log().find("discord_wiederherstellen"), std::string::npos) << log();
}

TEST_F(DiscordWiederherstellenTest, AStartWithoutAJournalSendsNothing) {
  auto c = bauen();
  EXPECT_TRUE(f24.empty());
  EXPECT_EQ(log().find("discord_wiederherstellen"), std::string::npos) << log();
}

TEST_F(DiscordWiederherstellenTest, ARepairThatFailsIsLoggedAndTheStartGoesOn) {
  struct Fall {
    const char* name;
    std::function<void()> anlegen;
    const char* art;
  };
  const std::vector<Fall> faelle{
      {"the writer still runs", [this] { liegen_gelassen(ich, geboren); }, "quorvel::discord_pushmute::PushMuteError"},
      {"no JSON", [this] { std::ofstream(pfad) << "{\"typ\": \"discord_f24\""; }, "quorvel::json_text::ParseError"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
    f.anlegen();
    const bool vorher = f24_unten();
    std::unique_ptr<controller::Controller> c;
    ASSERT_NO_THROW(c = bauen());
    EXPECT_EQ(controller::Controller::laufend(), c.get());
    EXPECT_NE(c->window(), nullptr);
    EXPECT_NE(log().find("] discord_wiederherstellen: " + std::string(f.art) + "\n"), std::string::npos) << log();
    EXPECT_TRUE(std::filesystem::exists(pfad));
    EXPECT_TRUE(f24.empty());
    EXPECT_EQ(f24_unten(), vorher);
    c.reset();
    std::filesystem::remove(pfad);
  }
}

// The guardian of the ducking journal serves this journal too, once the
// program it watched is gone.
TEST_F(DiscordWiederherstellenTest, TheGuardianLetsGoOfTheKeyOfTheRunItWatched) {
  liegen_gelassen(ich, geboren + 1);
  const auto& waechter = verdrahtung::nachbarn::alle().rollen.rollen.at("--ton-waechter");
  EXPECT_EQ(waechter({"--ton-waechter", "wacht", pfad.string(), "999999999", "0"}), 0);
  EXPECT_EQ(f24, (std::vector<std::string>{"up"}));
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_NE(::quorvel::testing::datei_lesen(pfad.string() + ".log").find("Eigene Discord-F24-Taste freigegeben"),
            std::string::npos);
  // A writer that still runs keeps its key, and the guardian says so.
  liegen_gelassen(ich, geboren);
  EXPECT_EQ(waechter({"--ton-waechter", "wacht", pfad.string(), "999999999", "0"}), 1);
  EXPECT_TRUE(f24.empty());
  EXPECT_TRUE(std::filesystem::exists(pfad));
  EXPECT_NE(::quorvel::testing::datei_lesen(pfad.string() + ".log").find("Discord-Tastenrückkehr scheitert: "),
            std::string::npos);
}

}  // namespace
}  // namespace quorvel::start
