#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "discord/key_lease.h"
#include "discord/push_mute.h"
#include "discord/windows_keys.h"
#include "tasten_fixture.h"

namespace quorvel::discord_pushmute {
namespace {

using namespace std::chrono_literals;
using testing_tasten::Ereignis;
using testing_tasten::grund;
using platform::VK_LWIN;
using platform::VK_RWIN;

class WindowsKeysTest : public testing_tasten::TastenTest {};

TEST_F(WindowsKeysTest, APressAndAReleaseAreOneTaggedEventEachAndMoveTheKeyState) {
  WindowsKeys keys;
  keys.send();
  EXPECT_TRUE(keys.down());
  EXPECT_TRUE(f24_unten());
  // A press does not ask whether the key is down already.
  keys.send();
  keys.send(true);
  EXPECT_FALSE(keys.down());
  EXPECT_EQ(events(), (std::vector<Ereignis>{{VK_F24, 0}, {VK_F24, 0}, {VK_F24, 2}}));
  EXPECT_EQ(ohne_marke, 0);
}

// The hook's view matches the held Windows keys: one batch that spoils the
// lone Windows tap and holds F24 once without and once with them.
TEST_F(WindowsKeysTest, WithHeldWindowsKeysThePressIsOneBatchAroundThem) {
  struct Fall {
    std::set<std::uint32_t> gehalten;
    std::vector<Ereignis> erwartet;
  };
  const std::vector<Fall> faelle{
      {{VK_LWIN},
       {{VK_F24, 0}, {VK_F24, 2}, {VK_LWIN, 3}, {VK_F24, 0}, {VK_LWIN, 1}, {VK_F24, 0}}},
      {{VK_LWIN, VK_RWIN},
       {{VK_F24, 0}, {VK_F24, 2}, {VK_LWIN, 3}, {VK_RWIN, 3}, {VK_F24, 0}, {VK_LWIN, 1}, {VK_RWIN, 1}, {VK_F24, 0}}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.gehalten.size());
    for (auto vk : f.gehalten) desk.user_key(static_cast<std::uint16_t>(vk), true);
    vergessen();
    WindowsKeys keys([&] { return std::optional(f.gehalten); });
    const auto start = desk.clock().now();
    keys.send();
    EXPECT_EQ(events(), f.erwartet);
    EXPECT_EQ(elapsed_since(start), 0us);
    // The user's Windows keys are down again, with F24 under them.
    for (auto vk : f.gehalten) {
      EXPECT_TRUE(platform::input_api()->get_async_key_state(static_cast<int>(vk)) & 0x8000) << vk;
    }
    EXPECT_TRUE(keys.down());
    // A release never looks at the Windows keys.
    vergessen();
    keys.send(true);
    EXPECT_EQ(events(), (std::vector<Ereignis>{{VK_F24, 2}}));
    for (auto vk : f.gehalten) desk.user_key(static_cast<std::uint16_t>(vk), false);
  }
}

// Without a hook that agrees a held Windows key can only be waited out.
TEST_F(WindowsKeysTest, AHeldWindowsKeyTheHookDoesNotAgreeOnIsWaitedOutForAtMostAThirdOfASecond) {
  struct Fall {
    const char* name;
    WindowsState hook;
  };
  const std::vector<Fall> faelle{
      {"no hook", {}},
      {"hook not running", [] { return std::optional<std::set<std::uint32_t>>(); }},
      {"hook sees another set", [] { return std::optional(std::set<std::uint32_t>{VK_LWIN, VK_RWIN}); }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    desk.user_key(VK_LWIN, true);
    vergessen();
    WindowsKeys keys(f.hook);
    auto start = desk.clock().now();
    EXPECT_EQ(grund([&] { keys.send(); }), "discord.setup.error.windows_key");
    EXPECT_TRUE(events().empty());
    EXPECT_GE(elapsed_since(start), 300ms);
    EXPECT_LE(elapsed_since(start), 310ms);

    desk.clock().schedule_after(100ms, [this] { desk.user_key(VK_LWIN, false); });
    vergessen();
    start = desk.clock().now();
    keys.send();
    EXPECT_EQ(events(), (std::vector<Ereignis>{{VK_F24, 0}}));
    EXPECT_GE(elapsed_since(start), 100ms);
    EXPECT_LE(elapsed_since(start), 110ms);
    keys.send(true);
  }
}

TEST_F(WindowsKeysTest, InputTheSystemDoesNotTakeFailsWithTheReasonOfTheDirection) {
  WindowsKeys keys;
  desk.accept_only_first(0);
  EXPECT_EQ(grund([&] { keys.send(); }), "discord.setup.error.key");
  EXPECT_EQ(grund([&] { keys.send(true); }), "discord.setup.error.release");
  // A batch of six that takes five.
  desk.accept_only_first(5);
  desk.user_key(VK_LWIN, true);
  WindowsKeys mit_hook([] { return std::optional(std::set<std::uint32_t>{VK_LWIN}); });
  EXPECT_EQ(grund([&] { mit_hook.send(); }), "discord.setup.error.key");
}

TEST(WindowsKeysOhneEingabe, WithoutAnInputFacilityNothingIsDownAndEverySendFails) {
  platform::SimulatedDesktopScope ohne(nullptr);
  if (platform::input_api()) GTEST_SKIP() << "this machine has a desktop of its own";
  WindowsKeys keys;
  EXPECT_FALSE(keys.down());
  EXPECT_EQ(grund([&] { keys.send(); }), "discord.setup.error.key");
  EXPECT_EQ(grund([&] { keys.send(true); }), "discord.setup.error.release");
}

TEST_F(WindowsKeysTest, TargetsAboveThisProgramOrUnreadableAreRefused) {
  WindowsKeys keys;
  const auto gleich = desk.add_process({});
  const auto hoch = desk.add_process({.image = "discord.exe", .integrity = platform::INTEGRITY_HIGH});
  const auto stumm = desk.add_process({.image = "discord.exe", .integrity = std::nullopt});
  const auto zu = desk.add_process({.image = "discord.exe", .can_open = false});
  const auto weg = desk.add_process({});
  desk.end_process(weg);
  const struct {
    std::vector<int> pids;
    const char* grund;
  } faelle[] = {
      {{}, ""},
      {{static_cast<int>(gleich)}, ""},
      {{static_cast<int>(gleich), static_cast<int>(hoch)}, "discord.setup.error.permissions"},
      {{static_cast<int>(stumm)}, "discord.setup.error.permissions"},
      {{static_cast<int>(zu)}, "discord.setup.error.permissions"},
      {{static_cast<int>(weg)}, "discord.setup.error.permissions"},
  };
  for (const auto& f : faelle) EXPECT_EQ(grund([&] { keys.verify_targets(f.pids); }), f.grund);
  // Elevated itself, this program reaches the elevated Discord.
  desk.set_own_integrity(platform::INTEGRITY_HIGH);
  EXPECT_EQ(grund([&] { keys.verify_targets({static_cast<int>(hoch)}); }), "");
}

TEST_F(WindowsKeysTest, ForegroundProcess) {
  WindowsKeys keys;
  EXPECT_EQ(keys.foreground_pid(), 0);
  const auto fenster = desk.add_window({});
  desk.user_activates(fenster);
  EXPECT_EQ(keys.foreground_pid(), static_cast<int>(desk.pid_of(fenster)));
}

std::string inhalt(const std::filesystem::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(KeyLeaseTest, OneHolderAtATimeOnAOneByteFileThatStays) {
  {
    KeyLease erste;
    EXPECT_TRUE(erste.held());
    EXPECT_EQ(inhalt(lease_path()), "0");
    EXPECT_EQ(grund([] { KeyLease zweite; }), "discord.setup.error.busy");
    erste.close();
    EXPECT_FALSE(erste.held());
    erste.close();
    KeyLease dritte;
    EXPECT_TRUE(dritte.held());
  }
  // Ending the holder gives the lease back.
  KeyLease vierte;
  EXPECT_TRUE(std::filesystem::exists(lease_path()));
  EXPECT_EQ(inhalt(lease_path()), "0");
  // In the user's own runtime folder, for the user alone.
  EXPECT_EQ(lease_path().parent_path(), std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")));
  EXPECT_EQ(std::filesystem::status(lease_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(KeyLeaseTest, ALinkInPlaceOfTheLockFileIsNeverFollowed) {
  const auto ziel = std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "ziel";
  std::filesystem::create_directories(ziel.parent_path());
  std::ofstream(ziel) << "fremd";
  std::filesystem::remove(lease_path());
  std::filesystem::create_symlink(ziel, lease_path());
  EXPECT_THROW(KeyLease{}, std::system_error);
  EXPECT_EQ(inhalt(ziel), "fremd");
  std::filesystem::remove(lease_path());
}

}  // namespace
}  // namespace quorvel::discord_pushmute
