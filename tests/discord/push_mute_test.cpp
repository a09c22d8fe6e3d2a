#include "discord/push_mute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/json_text.h"
#include "data_folders.h"
#include "discord/event_tag.h"
#include "discord/f24_journal.h"
#include "discord/key_lease.h"
#include "platform/process.h"
#include "tasten_fixture.h"

namespace quorvel::discord_pushmute {
namespace {

using testing_tasten::Ereignis;
using testing_tasten::grund;
namespace fs = std::filesystem;

constexpr Ereignis RUNTER{VK_F24, 0};
constexpr Ereignis HOCH{VK_F24, 2};

bool belegt() {
  try {
    KeyLease probe;
    return false;
  } catch (const PushMuteError&) {
    return true;
  }
}

// A guard on the simulated desktop with Discord's processes, the guardian
// and the owner's liveness in the test's hands.
class SchutzTest : public testing_tasten::TastenTest {
 protected:
  void SetUp() override {
    TastenTest::SetUp();
    fs::create_directories(pfad.parent_path());
    discord = zwei_discord();
  }
  // Two Discord processes on the simulated desktop, at this program's level.
  ProcessMap zwei_discord() {
    return {{static_cast<int>(desk.add_process({.image = "discord.exe"})), 100.0},
            {static_cast<int>(desk.add_process({.image = "discord.exe"})), 101.0}};
  }
  void TearDown() override { fs::remove_all(pfad.parent_path()); }

  std::unique_ptr<F24Guard> schutz(bool allow_absent = false) {
    GuardOptions o;
    o.path = pfad;
    o.process_probe = [this] {
      const std::lock_guard l(m);
      return discord;
    };
    o.watcher = [this](const std::string&) {
      ++waechter_starts;
      return waechter_pid;
    };
    o.alive = [this](long long pid, long long) {
      const std::lock_guard l(m);
      return !tot.contains(pid);
    };
    o.allow_absent = allow_absent;
    return std::make_unique<F24Guard>(std::move(o));
  }
  std::optional<nlohmann::ordered_json> journal() const {
    std::ifstream in(pfad);
    if (!in) return std::nullopt;
    return json_text::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  }

  fs::path pfad = quorvel::testing::fresh_directory("schutz") / "discord_f24_journal.json";
  ProcessMap discord;
  std::set<long long> tot;
  long long waechter_pid = platform::current_process_id();
  int waechter_starts = 0;
};

TEST_F(SchutzTest, HoldsF24FromAcquireToReleaseWithJournalLeaseAndGuardian) {
  auto s = schutz();
  s->acquire();
  EXPECT_EQ(events(), std::vector<Ereignis>{RUNTER});
  EXPECT_TRUE(f24_unten());
  EXPECT_TRUE(s->held());
  EXPECT_TRUE(belegt());
  const auto j = journal();
  ASSERT_TRUE(j);
  EXPECT_EQ(j->at("typ"), "discord_f24");
  EXPECT_EQ(j->at("vk"), VK_F24);
  EXPECT_EQ(j->at("tag"), EVENT_TAG);
  EXPECT_EQ(j->at("pending"), true);
  EXPECT_EQ(j->at("pid"), platform::current_process_id());
  EXPECT_GT(j->at("startzeit").get<long long>(), 0);
  EXPECT_EQ(j->at("ownership").get<std::string>().size(), 32u);
  EXPECT_EQ(waechter_starts, 1);
  EXPECT_NO_THROW(s->kontrollieren());

  s->release();
  EXPECT_EQ(events(), (std::vector<Ereignis>{RUNTER, HOCH}));
  EXPECT_FALSE(journal());
  EXPECT_FALSE(belegt());
  EXPECT_FALSE(s->held());
  // A guardian outlives cycles: the next one starts none.
  s->acquire();
  s->release();
  EXPECT_EQ(waechter_starts, 1);
  s->release();  // harmless when idle
}

TEST_F(SchutzTest, WithoutDiscord) {
  discord.clear();
  auto streng = schutz();
  EXPECT_EQ(grund([&] { streng->acquire(); }), "discord.setup.error.discord");
  EXPECT_FALSE(belegt());

  auto s = schutz(true);
  s->acquire();
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(journal());
  EXPECT_FALSE(belegt());
  EXPECT_NO_THROW(s->kontrollieren());
  // Discord starts during the cycle: noticed, taken in, no key this cycle.
  discord = {{static_cast<int>(desk.add_process({.image = "discord.exe"})), 1.0}};
  EXPECT_EQ(grund([&] { s->kontrollieren(); }), "discord.setup.error.discord");
  EXPECT_TRUE(s->nachfuehren());
  EXPECT_NO_THROW(s->kontrollieren());
  EXPECT_TRUE(events().empty());
  s->release();
}

// Every refusal on the way gives back what the call took: no key left
// down, no journal of ours, the lease free.
TEST_F(SchutzTest, AFailedAcquisitionLeavesNothingBehind) {
  struct Fall {
    const char* name;
    std::function<void(F24Guard&)> vorbereiten;
    const char* grund;
    std::vector<Ereignis> events;
  };
  const Fall faelle[] = {
      {"someone holds F24", [](F24Guard&) { WindowsKeys().send(); }, "discord.setup.error.conflict", {RUNTER}},
      {"no guardian", [this](F24Guard&) { waechter_pid = 0; }, "discord.setup.error.key", {}},
      {"guardian dead", [this](F24Guard&) { tot.insert(waechter_pid); }, "discord.setup.error.key", {}},
      {"before_input refuses", [](F24Guard& s) { s.set_before_input([] { throw PushMuteError("discord.setup.error.cancelled"); }); },
       "discord.setup.error.cancelled", {}},
      {"Discord changes meanwhile", [this](F24Guard& s) { s.set_before_input([this] { discord.pop_back(); }); },
       "discord.setup.error.discord", {}},
      {"elevated Discord", [this](F24Guard&) {
         const auto hoch = desk.add_process({.image = "discord.exe", .integrity = platform::INTEGRITY_HIGH});
         discord = {{static_cast<int>(hoch), 1.0}};
       }, "discord.setup.error.permissions", {}},
  };
  for (const Fall& f : faelle) {
    desk.accept_only_first(std::nullopt);
    for (auto vk : desk.keys_down()) desk.user_key(vk, false);
    waechter_pid = platform::current_process_id();
    tot.clear();
    discord = zwei_discord();
    auto s = schutz();
    f.vorbereiten(*s);
    vergessen();
    EXPECT_EQ(grund([&] { s->acquire(); }), f.grund) << f.name;
    desk.accept_only_first(std::nullopt);
    EXPECT_FALSE(journal()) << f.name;
    EXPECT_FALSE(belegt()) << f.name;
    EXPECT_FALSE(s->held()) << f.name;
    if (std::string(f.name) != "someone holds F24") {
      EXPECT_FALSE(f24_unten()) << f.name;
    }
  }
}

// The key-down and the undo's key-up both refused: the undo's failure
// reaches the caller and the guard keeps what it could not let go.
TEST_F(SchutzTest, AnUndoThatFailsKeepsTheKeyOwned) {
  auto s = schutz();
  desk.accept_only_first(0);
  EXPECT_EQ(grund([&] { s->acquire(); }), "discord.setup.error.release");
  desk.accept_only_first(std::nullopt);
  EXPECT_TRUE(s->held());
  EXPECT_TRUE(journal());
  EXPECT_TRUE(belegt());
  EXPECT_EQ(grund([&] { s->acquire(); }), "discord.setup.error.release");
  s->release();
  EXPECT_FALSE(journal());
  EXPECT_FALSE(belegt());
}

TEST_F(SchutzTest, AJournalOfADeadRunIsRepairedFirstAndALiveOwnerRefuses) {
  WindowsKeys().send();
  write_journal(pfad, {{"typ", "discord_f24"}, {"vk", VK_F24}, {"tag", EVENT_TAG}, {"pending", true},
                       {"pid", 999999}, {"startzeit", 5}, {"ownership", "x"}});
  tot.insert(999999);
  vergessen();
  auto s = schutz();
  s->acquire();
  EXPECT_EQ(events(), (std::vector<Ereignis>{HOCH, RUNTER}));
  s->release();

  write_journal(pfad, {{"typ", "discord_f24"}, {"vk", VK_F24}, {"tag", EVENT_TAG}, {"pending", true},
                       {"pid", 888888}, {"startzeit", 5}, {"ownership", "y"}});
  EXPECT_EQ(grund([&] { s->acquire(); }), "discord.setup.error.busy");
  EXPECT_TRUE(journal());
  EXPECT_FALSE(belegt());
}

TEST_F(SchutzTest, ReleaseFailuresKeepWhatIsStillOwned) {
  auto s = schutz();
  s->acquire();
  // The key-up fails: key, journal and lease stay; the next cycle takes the held key over.
  desk.accept_only_first(0);
  EXPECT_EQ(grund([&] { s->release(); }), "discord.setup.error.release");
  desk.accept_only_first(std::nullopt);
  EXPECT_TRUE(s->held());
  EXPECT_TRUE(journal());
  EXPECT_TRUE(belegt());
  vergessen();
  s->acquire();
  EXPECT_TRUE(events().empty());
  s->release();
  EXPECT_EQ(events(), std::vector<Ereignis>{HOCH});
  EXPECT_FALSE(belegt());

  // Another owner's journal at release: F24 goes up, file and lease stay, and
  // every acquisition refuses until a release succeeds.
  s->acquire();
  auto fremd = *journal();
  fremd["ownership"] = "fremd";
  write_journal(pfad, fremd);
  EXPECT_EQ(grund([&] { s->release(); }), "discord.setup.error.release");
  EXPECT_FALSE(s->held());
  EXPECT_FALSE(f24_unten());
  EXPECT_EQ(journal()->at("ownership"), "fremd");
  EXPECT_TRUE(belegt());
  EXPECT_EQ(grund([&] { s->acquire(); }), "discord.setup.error.release");
  fs::remove(pfad);  // someone removed it: that counts as gone
  s->release();
  EXPECT_FALSE(belegt());
}

TEST_F(SchutzTest, RepairsPressOnceMoreAndKickOneGuardian) {
  auto s = schutz();
  s->acquire();
  // F24 lost: pressed once more, true; lost again in the same cycle: false.
  desk.user_key_lost(VK_F24);
  EXPECT_EQ(grund([&] { s->kontrollieren(); }), "discord.setup.error.key");
  EXPECT_TRUE(s->nachfuehren());
  EXPECT_TRUE(f24_unten());
  desk.user_key_lost(VK_F24);
  EXPECT_FALSE(s->nachfuehren());

  // A new cycle may press again. Discord restarted as a whole: one more press.
  s->acquire();
  discord = {{static_cast<int>(desk.add_process({.image = "discord.exe"})), 200.0}};
  EXPECT_EQ(grund([&] { s->kontrollieren(); }), "discord.setup.error.discord");
  vergessen();
  EXPECT_TRUE(s->nachfuehren());
  EXPECT_EQ(events(), std::vector<Ereignis>{RUNTER});
  // Only one process swapped: no press.
  discord.push_back({static_cast<int>(desk.add_process({.image = "discord.exe"})), 201.0});
  vergessen();
  EXPECT_TRUE(s->nachfuehren());
  EXPECT_TRUE(events().empty());

  // The guardian dies: one new start per cycle, no waiting, key check answers.
  tot.insert(waechter_pid);
  const int vorher = waechter_starts;
  EXPECT_EQ(grund([&] { s->kontrollieren(); }), "discord.setup.error.key");
  EXPECT_TRUE(s->nachfuehren());
  EXPECT_TRUE(s->nachfuehren());
  EXPECT_EQ(waechter_starts, vorher + 1);
  s->release();
  EXPECT_FALSE(s->nachfuehren());
}

TEST(SchutzSchalter, MutingIsOfferedInEveryRun) { EXPECT_TRUE(available_for_use()); }

}  // namespace
}  // namespace quorvel::discord_pushmute
