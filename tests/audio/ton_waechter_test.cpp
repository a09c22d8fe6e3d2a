#include "audio/ducking/waechter.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "audio/ducking/journal.h"
#include "platform/child_process.h"
#include "test_files.h"
#include "ton_fixture.h"

namespace quorvel::daempfung::testing {
namespace {

using ton_waechter::_aufraeumen;
using ton_waechter::_wacht;

class TonWaechter : public TonFixture {
 protected:
  std::string waechter_log() const {
    return ::quorvel::testing::read_file(std::filesystem::path(pfad.native() + ".log"));
  }
  // A stand-in for the program the guardian watches.
  std::shared_ptr<platform::Child> programm() {
    auto kind = platform::start_child({.program = "/bin/sleep",
                                       .arguments = {"600"},
                                       .working_folder = {},
                                       .output = nullptr,
                                       .input_null = true,
                                       .above_normal_priority = false,
                                       .die_with_parent = true});
    EXPECT_TRUE(kind.ok()) << kind.error_text;
    return kind.value;
  }
  void leiser_journal(long long pid) {
    ASSERT_TRUE(_schreib_journal(pfad, {{"fassung", 1},
                                        {"pid", pid},
                                        {"startzeit", 0},
                                        {"modus", "leiser"},
                                        {"sitzungen", Json::array({Json{{"pid", 101}, {"alt", 0.9}}})},
                                        {"geraet", nullptr}}));
  }
};

TEST_F(TonWaechter, TheBranchChecksItsArguments) {
  EXPECT_EQ(ton_waechter::main({"--ton-waechter", "starter"}), 2);
  EXPECT_EQ(ton_waechter::main({"--ton-waechter", "weiss", pfad.string(), "1", "0"}), 2);
  EXPECT_EQ(ton_waechter::main({"--ton-waechter", "wacht", pfad.string(), "elf", "0"}), 1);
  EXPECT_NE(waechter_log().find("] Ausnahme: "), std::string::npos);
}

// An argument that is only partly a number, or a journal that is no record
// at all, is an error: the guardian restores nothing and keeps the journal.
TEST_F(TonWaechter, AnArgumentPartlyANumberOrAListJournalTouchesNothing) {
  struct Fall {
    const char* pid;
    const char* startzeit;
    const char* journal;
  };
  const Fall faelle[] = {{"999999999x", "0", nullptr}, {"12a", "0", nullptr},
                         {"999999999", "5abc", nullptr}, {"", "0", nullptr},
                         {"999999999", "0", "[1, 2]"}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.pid) + " " + f.startzeit + " " + (f.journal ? f.journal : ""));
    const int s = musik(101, 0.2F);
    if (f.journal) {
      ::quorvel::testing::write_file(pfad, f.journal);
    } else {
      leiser_journal(999999999);
    }
    const std::string vorher = ::quorvel::testing::read_file(pfad);
    std::filesystem::remove(pfad.native() + ".log");
    EXPECT_EQ(ton_waechter::main({"--ton-waechter", "wacht", pfad.string(), f.pid, f.startzeit}), 1);
    EXPECT_NE(waechter_log().find("] Ausnahme: "), std::string::npos) << waechter_log();
    EXPECT_EQ(::quorvel::testing::read_file(pfad), vorher);
    EXPECT_FLOAT_EQ(sim.volume_of(s), 0.2F);
    sim.end_session(s);
  }
}

TEST_F(TonWaechter, WhenTheProgramDiesTheMusicComesBack) {
  const int s = musik(101, 0.2F);
  auto kind = programm();
  ASSERT_TRUE(kind);
  leiser_journal(kind->pid());
  const long long pid = kind->pid();
  const long long startzeit = _startzeit(pid);
  ASSERT_NE(startzeit, 0);
  // Whether the guardian is already waiting or only comes after the death,
  // it puts the level back.
  auto wacht = std::async(std::launch::async, [&] { return _wacht(pfad, pid, startzeit); });
  kind->kill();
  EXPECT_EQ(wacht.get(), 0);
  EXPECT_FLOAT_EQ(sim.volume_of(s), 0.9F);
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_NE(waechter_log().find("zurueckgesetzt: 1 Eintraege (Modus leiser)"), std::string::npos);
}

std::vector<std::string> ohne_zeit(const std::string& text) {
  std::vector<std::string> zeilen;
  std::istringstream ein(text);
  for (std::string z; std::getline(ein, z);) zeilen.push_back(z.size() > 22 && z[0] == '[' ? z.substr(22) : z);
  return zeilen;
}

TEST_F(TonWaechter, WithoutAudioTheGuardianLogsEachStepAndKeepsTheJournal) {
  sim.set_devices_unavailable(true);
  auto kind = programm();
  ASSERT_TRUE(kind);
  leiser_journal(kind->pid());
  const long long pid = kind->pid();
  auto wacht = std::async(std::launch::async, [&] { return _wacht(pfad, pid, _startzeit(pid)); });
  kind->kill();
  EXPECT_EQ(wacht.get(), 1);
  EXPECT_TRUE(std::filesystem::exists(pfad));
  const auto zeilen = ohne_zeit(waechter_log());
  ASSERT_EQ(zeilen.size(), 3U) << waechter_log();
  EXPECT_EQ(zeilen[0].rfind("COM-Vorwaermen scheitert: MMDeviceEnumerator: 0x", 0), 0U) << zeilen[0];
  EXPECT_EQ(zeilen[1], "wartet auf Quorvel (pid " + std::to_string(pid) + ")");
  EXPECT_EQ(zeilen[2], "Zuruecksetzen scheitert: " + zeilen[0].substr(std::string("COM-Vorwaermen scheitert: ").size()));
}

TEST_F(TonWaechter, AnOldGuardianLeavesANewRunsJournalAlone) {
  const int s = musik(101, 0.2F);
  auto kind = programm();
  ASSERT_TRUE(kind);
  const long long alt = kind->pid();
  kind->kill();
  kind->wait(std::chrono::milliseconds(30000));
  // The program came back at once and lowered again under a new id.
  leiser_journal(platform::current_process_id());
  EXPECT_EQ(_wacht(pfad, alt, 0), 0);
  EXPECT_TRUE(std::filesystem::exists(pfad));
  EXPECT_FLOAT_EQ(sim.volume_of(s), 0.2F);
  EXPECT_NE(waechter_log().find("Journal gehoert einer anderen Instanz (pid " +
                                std::to_string(platform::current_process_id()) + ") - nichts getan"),
            std::string::npos);
}

TEST_F(TonWaechter, AnotherRunUnderTheSameIdIsNotWatched) {
  auto kind = programm();
  ASSERT_TRUE(kind);
  leiser_journal(kind->pid());
  EXPECT_EQ(_wacht(pfad, kind->pid(), _startzeit(kind->pid()) + 1), 3);
  EXPECT_TRUE(std::filesystem::exists(pfad));
  kind->kill();
}

TEST_F(TonWaechter, AProgramAlreadyGoneIsCleanedUpAtOnce) {
  const int s = musik(101, 0.2F);
  leiser_journal(999999999);
  EXPECT_EQ(_wacht(pfad, 999999999, 0), 0);
  EXPECT_NE(waechter_log().find("OpenProcess(999999999) scheitert - Quorvel schon weg?"), std::string::npos);
  EXPECT_FLOAT_EQ(sim.volume_of(s), 0.9F);
}

TEST_F(TonWaechter, CleanUpTellsTheJournalsApart) {
  EXPECT_EQ(_aufraeumen(pfad), 0);
  EXPECT_NE(waechter_log().find("kein Journal - sauberes Ende, nichts zu tun"), std::string::npos);

  ::quorvel::testing::write_file(pfad, R"({"fassung": 2, "pid": 5, "sitzungen": [{}]})");
  EXPECT_EQ(_aufraeumen(pfad), 0);
  EXPECT_FALSE(std::filesystem::exists(pfad));

  // The voice-chat guard's journal is never healed as volumes.
  ::quorvel::testing::write_file(pfad, R"({"typ": "discord_f24", "pid": 5})");
  EXPECT_EQ(_aufraeumen(pfad), 1);
  EXPECT_TRUE(std::filesystem::exists(pfad));
  std::vector<std::filesystem::path> zurueck;
  EXPECT_EQ(_aufraeumen(pfad, [&](const std::filesystem::path& p) { zurueck.push_back(p); }), 0);
  EXPECT_EQ(zurueck, std::vector<std::filesystem::path>{pfad});
  EXPECT_NE(waechter_log().find("Eigene Discord-F24-Taste freigegeben"), std::string::npos);
}

TEST_F(TonWaechter, IdentityAndThePidFile) {
  const long long ich = platform::current_process_id();
  EXPECT_TRUE(_lebt(ich, 0));
  EXPECT_TRUE(_lebt(ich, _startzeit(ich)));
  EXPECT_FALSE(_lebt(ich, _startzeit(ich) + 1));
  EXPECT_FALSE(_lebt(0, 0));
  EXPECT_EQ(_startzeit(999999999), 0);
  const std::filesystem::path wpid(pfad.native() + ".wpid");
  EXPECT_EQ(waechter_pid_lesen(pfad), 0);
  for (const std::string& text :
       {std::string(""), std::string("kein"), std::string("999999999"), std::to_string(ich) + "7abc"}) {
    ::quorvel::testing::write_file(wpid, text);
    EXPECT_EQ(waechter_pid_lesen(pfad), 0) << text;
  }
  ::quorvel::testing::write_file(wpid, " " + std::to_string(ich) + "\n");
  EXPECT_EQ(waechter_pid_lesen(pfad), ich);
}

}  // namespace
}  // namespace quorvel::daempfung::testing
