#include "core/paths_cleanup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/file_ops.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "data_folders.h"

namespace quorvel::paths {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::DataFolderTest;
using Fehler = std::vector<std::pair<std::string, std::string>>;
using Liste = std::vector<std::string>;

class PathsCleanupTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    set_frozen_for_tests(true);
    root_ = programdata() / "Quorvel";
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    set_frozen_for_tests(std::nullopt);
    schreibprobe_vergessen();
    DataFolderTest::TearDown();
  }
  std::string at(const std::string& name) const { return (root_ / name).string(); }
  void file(const std::string& name) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name) << "x";
  }
  // A remembered probe verdict, to see whether the clean-up forgot it.
  void remember_a_probe() {
    fs::remove_all(work() / "probe");
    ASSERT_TRUE(beschreibbar((work() / "probe").string()));
    fs::remove_all(work() / "probe");
  }
  bool probe_remembered() { return beschreibbar((work() / "probe").string()) && !fs::exists(work() / "probe"); }
  fs::path root_;
};

TEST_F(PathsCleanupTest, DevelopmentRunTouchesNothing) {
  set_frozen_for_tests(false);
  remember_a_probe();
  auto bericht = gemeinsam_raeumen();
  EXPECT_EQ(bericht.wurzel, "");
  EXPECT_TRUE(bericht.geraeumt.empty() && bericht.stehengelassen.empty() && bericht.fehler.empty());
  EXPECT_TRUE(probe_remembered());
}

TEST_F(PathsCleanupTest, DryRunSaysWhatWouldGoAndTouchesNothing) {
  file("models/ggml-model.bin");
  file("Whisper/server");
  file(".schreibprobe-ba7816bf-42");
  file("andere/datei");
  remember_a_probe();
  auto bericht = gemeinsam_raeumen(true);
  EXPECT_EQ(bericht.wurzel, root_.string());
  EXPECT_EQ(bericht.geraeumt, (Liste{at(".schreibprobe-ba7816bf-42"), at("Whisper"), at("models")}));
  EXPECT_EQ(bericht.stehengelassen, Liste{at("andere")});
  EXPECT_TRUE(bericht.fehler.empty());
  EXPECT_TRUE(fs::exists(root_ / "models" / "ggml-model.bin"));
  EXPECT_TRUE(fs::exists(root_ / ".schreibprobe-ba7816bf-42"));
  EXPECT_FALSE(probe_remembered());
}

TEST_F(PathsCleanupTest, OwnEntriesOnlyThenTheRootGoesLast) {
  file("models/a.bin");
  file("whisper-pinned/1/server");
  file("parakeet-laufzeit/lib.so");
  auto bericht = gemeinsam_raeumen();
  EXPECT_EQ(bericht.geraeumt, (Liste{at("models"), at("parakeet-laufzeit"), at("whisper-pinned"),
                                     root_.string()}));
  EXPECT_TRUE(bericht.stehengelassen.empty());
  EXPECT_TRUE(bericht.fehler.empty());
  EXPECT_FALSE(fs::exists(root_));
}

TEST_F(PathsCleanupTest, AForeignEntryKeepsTheRoot) {
  file("models/a.bin");
  file("fremd.txt");
  auto bericht = gemeinsam_raeumen();
  EXPECT_EQ(bericht.geraeumt, Liste{at("models")});
  EXPECT_EQ(bericht.stehengelassen, Liste{at("fremd.txt")});
  EXPECT_TRUE(fs::exists(root_));
}

TEST_F(PathsCleanupTest, ALinkGoesAsALinkAndItsTargetStays) {
  fs::create_directories(work() / "ziel");
  std::ofstream(work() / "ziel" / "inhalt") << "x";
  fs::create_directories(root_);
  fs::create_directory_symlink(work() / "ziel", root_ / "whisper");
  auto bericht = gemeinsam_raeumen();
  EXPECT_EQ(bericht.geraeumt, (Liste{at("whisper"), root_.string()}));
  EXPECT_TRUE(fs::exists(work() / "ziel" / "inhalt"));
}

TEST_F(PathsCleanupTest, ARootThatIsALinkIsNotFollowed) {
  fs::create_directories(work() / "daten" / "models");
  fs::create_directory_symlink(work() / "daten", root_);
  auto bericht = gemeinsam_raeumen();
  ASSERT_EQ(bericht.fehler.size(), 1u);
  EXPECT_EQ(bericht.fehler[0].first, root_.string());
  EXPECT_TRUE(fs::exists(work() / "daten" / "models"));
}

TEST_F(PathsCleanupTest, FailuresAreReportedAndTheCleanUpGoesOn) {
  file("models/a.bin");
  file("whisper/server");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path& target) {
    return op == file_ops::Op::RemoveAll && target.filename() == "models"
               ? std::make_error_code(std::errc::permission_denied)
               : std::error_code{};
  });
  auto bericht = gemeinsam_raeumen();
  ASSERT_EQ(bericht.fehler.size(), 1u);
  EXPECT_EQ(bericht.fehler[0].first, at("models"));
  EXPECT_EQ(bericht.fehler[0].second, "EACCES: Permission denied [13]: " + at("models"));
  EXPECT_EQ(bericht.geraeumt, Liste{at("whisper")});
  EXPECT_TRUE(fs::exists(root_));
}

TEST_F(PathsCleanupTest, ARootThatCannotGoIsLeftStanding) {
  file("models/a.bin");
  file_ops::set_fault_injector([this](file_ops::Op op, const fs::path& target) {
    return op == file_ops::Op::Remove && target == root_ ? std::make_error_code(std::errc::device_or_resource_busy)
                                                         : std::error_code{};
  });
  auto bericht = gemeinsam_raeumen();
  EXPECT_EQ(bericht.geraeumt, Liste{at("models")});
  EXPECT_EQ(bericht.stehengelassen, Liste{root_.string()});
  EXPECT_TRUE(bericht.fehler.empty());
}

TEST_F(PathsCleanupTest, MissingRootIsNoError) {
  auto bericht = gemeinsam_raeumen();
  EXPECT_EQ(bericht.wurzel, root_.string());
  EXPECT_EQ(bericht.geraeumt, Liste{});
  EXPECT_EQ(bericht.stehengelassen, Liste{});
  EXPECT_EQ(bericht.fehler, Fehler{});
}

TEST_F(PathsCleanupTest, RootThatIsAFileCannotBeListed) {
  fs::create_directories(programdata());
  std::ofstream(root_) << "x";
  auto bericht = gemeinsam_raeumen();
  ASSERT_EQ(bericht.fehler.size(), 1u);
  EXPECT_EQ(bericht.fehler[0].second.rfind("ENOTDIR: ", 0), 0u);
}

TEST_F(PathsCleanupTest, GuardRefusesForeignPlaces) {
  EXPECT_EQ(raeumen_verboten("/var/lib/Andere"), "der Ordner heisst nicht Quorvel");
  EXPECT_EQ(raeumen_verboten("/var/lib/QUORVEL"), "");
  EXPECT_EQ(raeumen_verboten("/var/lib/Quorvel/"), "");
  EXPECT_EQ(raeumen_verboten("/"), "das ist eine Laufwerks- oder Freigabewurzel, kein Unterordner");
  EXPECT_EQ(raeumen_verboten("/var/.."), "das ist eine Laufwerks- oder Freigabewurzel, kein Unterordner");
  EXPECT_EQ(raeumen_verboten("relativ/Quorvel"), "gestalt: nicht-absolut");
  EXPECT_EQ(raeumen_verboten(""), "gestalt: leer");

  ::setenv("PROGRAMDATA", "relativ", 1);
  auto bericht = gemeinsam_raeumen();
  EXPECT_EQ(bericht.fehler, (Fehler{{"relativ/Quorvel", "gestalt: nicht-absolut"}}));
  EXPECT_TRUE(bericht.geraeumt.empty());
}

}  // namespace
}  // namespace quorvel::paths
