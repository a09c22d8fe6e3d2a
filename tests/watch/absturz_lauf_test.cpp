#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/json_text.h"
#include "data_folders.h"
#include "platform/process.h"
#include "test_files.h"
#include "watch/absturz.h"

namespace quorvel::absturz {
namespace {

class LaufTest : public testing::DataFolderTest {
 protected:
  std::filesystem::path marke() const { return work() / "app" / "lauf.json"; }
  std::filesystem::path app() const { return work() / "app"; }
  nlohmann::ordered_json lesen() const { return json_text::parse(testing::read_file(marke())); }
};

TEST_F(LaufTest, AMarkerIsWrittenRefreshedAndRemovedByItsOwner) {
  lauf_beginnen(app(), "2.1.0");
  auto m = lesen();
  std::vector<std::string> keys;
  for (const auto& [k, v] : m.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"pid", "start", "version", "exe", "erstellt"}));
  EXPECT_EQ(m["pid"], platform::current_process_id());
  EXPECT_EQ(m["version"], "2.1.0");
  EXPECT_EQ(m["erstellt"].get<std::uint64_t>(), *eigene_erstellzeit());
  EXPECT_EQ(testing::read_file(marke()).back(), '}');

  // Someone else's key stays where it stands; the sign of life goes last.
  m["fremd"] = "bleibt";
  testing::write_file(marke(), json_text::dump(m));
  lauf_lebenszeichen(app(), 1234.5);
  lauf_lebenszeichen(app(), 1240.25);
  auto neu = lesen();
  EXPECT_EQ(neu["fremd"], "bleibt");
  EXPECT_EQ(neu["lebenszeichen"], 1240.25);
  EXPECT_EQ(std::prev(neu.end()).key(), "lebenszeichen");
  EXPECT_FALSE(std::filesystem::exists(app() / "lauf.json.neu"));

  lauf_beenden(app());
  EXPECT_FALSE(std::filesystem::exists(marke()));
  lauf_beenden(app());
  // A late sign of life after the removal writes nothing back.
  lauf_lebenszeichen(app(), 1300);
  EXPECT_FALSE(std::filesystem::exists(marke()));
  // A new run's marker is refreshed again.
  lauf_beginnen(app());
  EXPECT_EQ(lesen()["version"], "");
  lauf_lebenszeichen(app(), 1400);
  EXPECT_EQ(lesen()["lebenszeichen"], 1400.0);
  lauf_beenden(app());
}

TEST_F(LaufTest, AForeignOrBrokenMarkerIsLeftAlone) {
  const int fremd = platform::current_process_id() + 1;
  const std::string faelle[] = {
      "{\"pid\": " + std::to_string(fremd) + ", \"start\": 1.0}",
      "{\"start\": 1.0}",
      "{\"pid\": null}",
      "{\"pid\": 0}",
      "{\"pid\": \"abc\"}",
      "{\"pid\": ",
      "[1, 2]",
  };
  for (const auto& text : faelle) {
    testing::write_file(marke(), text);
    lauf_lebenszeichen(app(), 99);
    lauf_beenden(app());
    EXPECT_EQ(testing::read_file(marke()), text);
  }
  testing::write_file(marke(), "{\"pid\": " + std::to_string(fremd) + "}");
  lauf_beenden(app(), fremd);
  EXPECT_FALSE(std::filesystem::exists(marke()));
  // Without a marker nothing is created.
  lauf_lebenszeichen(app(), 99);
  EXPECT_FALSE(std::filesystem::exists(marke()));
}

TEST_F(LaufTest, AMissingFolderIsCreated) {
  lauf_beginnen(app() / "tief" / "unten");
  EXPECT_TRUE(std::filesystem::exists(app() / "tief" / "unten" / "lauf.json"));
  lauf_beenden(app() / "tief" / "unten");
}

TEST(Prozess, LivenessByProcessTableAndCreationTime) {
  const int selbst = platform::current_process_id();
  EXPECT_FALSE(_prozess_lebt(0));
  EXPECT_FALSE(_prozess_lebt(-1));
  EXPECT_TRUE(_prozess_lebt(selbst, eigene_erstellzeit()));
  EXPECT_TRUE(_prozess_lebt(selbst, 0));
  // The id now belongs to a process with another creation time.
  EXPECT_FALSE(_prozess_lebt(selbst, *eigene_erstellzeit() + 1));
  // The init process runs as another user would, and is alive.
  EXPECT_TRUE(_prozess_lebt(1));

  pid_t kind = ::fork();
  if (kind == 0) ::_exit(0);
  ASSERT_GT(kind, 0);
  // A child that ended but is not yet reaped (a zombie) has ended.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(kind), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(_prozess_lebt(kind));
  ::waitpid(kind, nullptr, 0);
  EXPECT_FALSE(_prozess_lebt(kind));
}

}  // namespace
}  // namespace quorvel::absturz
