#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "audio/ducking/journal.h"
#include "audio/ducking/waechter.h"
#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "data_folders.h"
#include "discord/f24_journal.h"
#include "discord/key_lease.h"
#include "discord/push_mute.h"
#include "tasten_fixture.h"

namespace quorvel::discord_pushmute {
namespace {

using testing_tasten::Ereignis;
using testing_tasten::grund;
using Json = nlohmann::ordered_json;

Json journal(long long pid = 4242, long long startzeit = 1337) {
  return Json{{"typ", "discord_f24"}, {"vk", VK_F24}, {"tag", EVENT_TAG}, {"pending", true},
              {"pid", pid},           {"startzeit", startzeit}, {"ownership", "0123456789abcdef0123456789abcdef"}};
}

std::string lesen(const std::filesystem::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void schreiben(const std::filesystem::path& pfad, const std::string& text) {
  std::ofstream(pfad, std::ios::binary) << text;
}

bool belegt() {
  try {
    KeyLease probe;
    return false;
  } catch (const PushMuteError&) {
    return true;
  }
}

class F24JournalTest : public testing_tasten::TastenTest {
 protected:
  void SetUp() override {
    TastenTest::SetUp();
    std::filesystem::create_directories(pfad.parent_path());
  }
  void TearDown() override {
    file_ops::set_fault_injector(nullptr);
    atomic_file::set_fault_injector(nullptr);
  }
  // A run that died while it held the key: F24 is down and its journal lies there.
  void liegen_gelassen(const Json& inhalt = journal()) {
    WindowsKeys().send();
    write_journal(pfad, inhalt);
    vergessen();
  }
  // The writer has ended; the repair takes the lease itself.
  const RecoverOptions beendet{.keys = nullptr, .alive = [](long long, long long) { return false; }, .owned_lease = false, .lease_factory = {}};

  std::filesystem::path pfad = ::quorvel::testing::fresh_directory("f24") / "sub" / "discord_f24_journal.json";
};

TEST_F(F24JournalTest, TheJournalIsWrittenWholeAndReadsBackAsItsSevenMembers) {
  EXPECT_EQ(journal_path(), config::appdata_dir() / "discord_f24_journal.json");
  const auto tief = pfad.parent_path() / "neu" / "discord_f24_journal.json";
  write_journal(tief, journal(7, 8));
  write_journal(tief, journal());
  EXPECT_EQ(json_text::parse(lesen(tief)), journal());
  EXPECT_FALSE(std::filesystem::exists(tief.parent_path() / "discord_f24_journal.new"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tief.parent_path()), {}), 1);
}

TEST_F(F24JournalTest, AFailedWriteRaisesAndLeavesTheOldJournal) {
  write_journal(pfad, journal(7, 8));
  atomic_file::set_fault_injector([](atomic_file::Step step, const std::filesystem::path&) {
    return step == atomic_file::Step::Rename ? std::make_error_code(std::errc::io_error) : std::error_code();
  });
  EXPECT_THROW(write_journal(pfad, journal()), std::system_error);
  EXPECT_EQ(json_text::parse(lesen(pfad)), journal(7, 8));
}

TEST_F(F24JournalTest, ARepairLetsTheKeyGoOnceRemovesTheJournalAndReturnsTheLease) {
  liegen_gelassen();
  EXPECT_TRUE(f24_unten());
  EXPECT_TRUE(recover(pfad, beendet));
  EXPECT_EQ(events(), (std::vector<Ereignis>{{VK_F24, 2}}));
  EXPECT_EQ(ohne_marke, 0);
  EXPECT_FALSE(f24_unten());
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_FALSE(belegt());
  // Nothing left to repair: no lease, no key event.
  KeyLease anderswo;
  EXPECT_FALSE(recover(pfad, beendet));
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(F24JournalTest, AJournalThatIsNotOursStaysAndNoKeyMoves) {
  struct Fall {
    const char* name;
    std::function<void(Json&)> aendern;
  };
  const std::vector<Fall> faelle{
      {"another kind", [](Json& j) { j["typ"] = "ton"; }},
      {"another key", [](Json& j) { j["vk"] = 134; }},
      {"another tag", [](Json& j) { j["tag"] = 1; }},
      {"pending false", [](Json& j) { j["pending"] = false; }},
      {"pending as a number", [](Json& j) { j["pending"] = 1; }},
      {"pid 0", [](Json& j) { j["pid"] = 0; }},
      {"pid as text", [](Json& j) { j["pid"] = "4242"; }},
      {"pid as a fraction", [](Json& j) { j["pid"] = 4242.5; }},
      {"no start time", [](Json& j) { j.erase("startzeit"); }},
      {"negative start time", [](Json& j) { j["startzeit"] = -5; }},
      {"no object", [](Json& j) { j = Json::array({1, 2}); }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Json inhalt = journal();
    f.aendern(inhalt);
    write_journal(pfad, inhalt);
    EXPECT_EQ(grund([&] { recover(pfad, beendet); }), "discord.setup.error.storage");
    EXPECT_EQ(json_text::parse(lesen(pfad)), inhalt);
    EXPECT_TRUE(events().empty());
  }
}

TEST_F(F24JournalTest, TheVolumeGuardianHandsTheJournalBackAndNamesARefusalByItsKind) {
  const auto waechter_log = [&] { return lesen(pfad.native() + ".log"); };
  const ton_waechter::DiscordRueckkehr rueckkehr = [](const std::filesystem::path& p) { recover(p); };
  Json kaputt = journal();
  kaputt["pending"] = false;
  write_journal(pfad, kaputt);
  EXPECT_EQ(ton_waechter::_aufraeumen(pfad, rueckkehr), 1);
  EXPECT_NE(waechter_log().find("] Discord-Tastenrückkehr scheitert: PushMuteError\n"), std::string::npos)
      << waechter_log();
  EXPECT_TRUE(std::filesystem::exists(pfad));

  // The owner that wrote it has gone (no such process): the key comes up.
  liegen_gelassen(journal(999999999, 1));
  EXPECT_EQ(ton_waechter::_aufraeumen(pfad, rueckkehr), 0);
  EXPECT_FALSE(f24_unten());
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_NE(waechter_log().find("] Eigene Discord-F24-Taste freigegeben\n"), std::string::npos);
}

TEST_F(F24JournalTest, AnUnreadableJournalRaisesItsOwnFailureAndStays) {
  struct Fall {
    const char* name;
    std::string text;
    bool lesefehler;
  };
  const std::vector<Fall> faelle{
      {"half a file", "{\"typ\": \"discord_f24\", \"vk\": 1", false},
      {"empty", "", false},
      {"byte-order mark", "\xEF\xBB\xBF" + json_text::dump(journal()), false},
      {"read fails", json_text::dump(journal()), true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    schreiben(pfad, f.text);
    if (f.lesefehler) {
      file_ops::set_fault_injector([](file_ops::Op op, const std::filesystem::path&) {
        return op == file_ops::Op::Read ? std::make_error_code(std::errc::io_error) : std::error_code();
      });
      EXPECT_THROW(recover(pfad, beendet), std::system_error);
      file_ops::set_fault_injector(nullptr);
    } else {
      EXPECT_THROW(recover(pfad, beendet), json_text::ParseError);
    }
    EXPECT_EQ(lesen(pfad), f.text);
    EXPECT_TRUE(events().empty());
  }
}

// The process test of the ducking guardian decides by id and creation time:
// this very run is alive, the same id with another creation time is a
// process that came later and counts as ended.
TEST_F(F24JournalTest, AWriterThatStillRunsKeepsItsKeyAndAReusedIdDoesNot) {
  const long long ich = ::getpid();
  const long long geboren = daempfung::_startzeit(ich);
  ASSERT_GT(geboren, 0);
  liegen_gelassen(journal(ich, geboren));
  EXPECT_EQ(grund([&] { recover(pfad); }), "discord.setup.error.busy");
  EXPECT_TRUE(std::filesystem::exists(pfad));
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(f24_unten());

  write_journal(pfad, journal(ich, geboren + 1));
  EXPECT_TRUE(recover(pfad));
  EXPECT_FALSE(f24_unten());
  EXPECT_FALSE(std::filesystem::exists(pfad));
}

TEST_F(F24JournalTest, TheLeaseDecidesWhoMayRepair) {
  liegen_gelassen();
  {
    KeyLease anderswo;
    EXPECT_EQ(grund([&] { recover(pfad, beendet); }), "discord.setup.error.busy");
    EXPECT_TRUE(std::filesystem::exists(pfad));
    EXPECT_TRUE(events().empty());
    // The caller that says it holds the lease is trusted and keeps it.
    WindowsKeys eigene;
    EXPECT_TRUE(recover(pfad, {.keys = &eigene, .alive = beendet.alive, .owned_lease = true, .lease_factory = {}}));
    EXPECT_TRUE(anderswo.held());
    EXPECT_TRUE(belegt());
  }
  EXPECT_EQ(events(), (std::vector<Ereignis>{{VK_F24, 2}}));
}

TEST_F(F24JournalTest, AFailedKeyUpOrDeletionPassesOnKeepsTheJournalAndGivesTheLeaseBack) {
  liegen_gelassen();
  desk.accept_only_first(0);
  EXPECT_EQ(grund([&] { recover(pfad, beendet); }), "discord.setup.error.release");
  EXPECT_TRUE(std::filesystem::exists(pfad));
  EXPECT_TRUE(f24_unten());
  EXPECT_FALSE(belegt());

  desk.accept_only_first(std::nullopt);
  file_ops::set_fault_injector([](file_ops::Op op, const std::filesystem::path&) {
    return op == file_ops::Op::Remove ? std::make_error_code(std::errc::io_error) : std::error_code();
  });
  EXPECT_THROW(recover(pfad, beendet), std::system_error);
  // The key is up already; the next repair sends one more key-up, which is harmless.
  EXPECT_FALSE(f24_unten());
  EXPECT_TRUE(std::filesystem::exists(pfad));
  EXPECT_FALSE(belegt());
  file_ops::set_fault_injector(nullptr);
  EXPECT_TRUE(recover(pfad, beendet));
  EXPECT_EQ(events(), (std::vector<Ereignis>{{VK_F24, 2}, {VK_F24, 2}}));
}

}  // namespace
}  // namespace quorvel::discord_pushmute
