#include "sessions/sitzung_kind/entdeckung.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "data_folders.h"
#include "sessions/sitzung_kind/protokoll.h"
#include "test_files.h"

namespace quorvel::sitzung_kind {
namespace {
namespace fs = std::filesystem;

// Above every Linux pid_max, so no process can hold it.
constexpr std::int64_t KEIN_PROZESS = 0x7FFFFFF0;

TEST(Entdeckung, OwnProcessIsAliveOnlyUnderItsOwnStartTime) {
  const int ich = static_cast<int>(::getpid());
  const std::int64_t start = startzeit(ich);
  ASSERT_GT(start, 0);
  struct Fall {
    std::int64_t pid, start;
    bool lebt;
  } faelle[] = {
      {ich, start, true},
      {ich, 0, true},           // no start time recorded: the id alone
      {ich, start + 1, false},  // the id now belongs to a later process
      {0, start, false},
      {-5, 0, false},
      {KEIN_PROZESS, 0, false},
      {std::int64_t{1} << 40, 0, false},
  };
  for (const auto& f : faelle) EXPECT_EQ(lebt_prozess(f.pid, f.start), f.lebt) << f.pid << "/" << f.start;
  EXPECT_EQ(startzeit(static_cast<int>(KEIN_PROZESS)), 0);
}

TEST(Entdeckung, RunningListsOnlyFoldersOfLiveChildren) {
  const fs::path basis = testing::fresh_directory("laufende");
  const int ich = static_cast<int>(::getpid());
  const std::int64_t start = startzeit(ich);
  fs::create_directories(basis / "lebt");
  schreibe_anschluss(basis / "lebt", {ich, start, 40000, "k"});
  fs::create_directories(basis / "tot");
  schreibe_anschluss(basis / "tot", {KEIN_PROZESS, 0, 40001, "k"});
  fs::create_directories(basis / "fremd");
  schreibe_anschluss(basis / "fremd", {ich, start + 7, 40002, "k"});
  testing::write_file(basis / "kaputt" / ANSCHLUSS, "{\"pid\": \"viele\", \"startzeit\": 0, \"port\": 1, \"kennung\": \"k\"}");
  fs::create_directories(basis / "ohne");
  fs::create_directories(basis / "ordner_statt_datei" / ANSCHLUSS);

  EXPECT_EQ(laufende(basis), std::vector<fs::path>{basis / "lebt"});
  EXPECT_TRUE(lebt(basis / "lebt"));
  EXPECT_FALSE(lebt(basis / "kaputt"));
  EXPECT_FALSE(lebt(basis / "ohne"));
  EXPECT_TRUE(laufende(basis / "fehlt").empty());
  testing::write_file(basis / "datei", "x");
  EXPECT_TRUE(laufende(basis / "datei").empty());
}

}  // namespace
}  // namespace quorvel::sitzung_kind
