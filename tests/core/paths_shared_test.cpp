#include "core/paths_shared.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "data_folders.h"
#include "scoped_env.h"
#include "platform/user_account.h"

namespace quorvel::paths {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::DataFolderTest;

class PathsSharedTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    schreibprobe_vergessen();
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    schreibprobe_vergessen();
    set_frozen_for_tests(std::nullopt);
    nutzerordner_vergessen();
    DataFolderTest::TearDown();
  }
  std::string root_text() const { return (programdata() / "Quorvel").string(); }
  // Refuses the creation of files, as a folder does where only folders may be made.
  void refuse_files() {
    atomic_file::set_fault_injector([](atomic_file::Step step, const fs::path&) {
      return step == atomic_file::Step::Create ? std::make_error_code(std::errc::permission_denied)
                                               : std::error_code{};
    });
  }
  static std::size_t entries(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  }
  testing::EnvRestore env_{{"USERNAME", "USER"}};
};

TEST_F(PathsSharedTest, DevelopmentRunHasNoSharedFolder) {
  EXPECT_EQ(data_root(), app_root());
  EXPECT_EQ(shared_root(), "");
  EXPECT_EQ(gemeinsam_fuer("models/ggml-model.bin"), "");
  EXPECT_FALSE(ist_gemeinsam(root_text()));
  EXPECT_EQ(neben("/x/ggml-model.bin", ".part"), "/x/ggml-model.bin.part");
  std::string eigen = (work() / "eigen.bin").string();
  EXPECT_EQ(waehle(eigen, ""), eigen);
  EXPECT_FALSE(fs::exists(programdata() / "Quorvel"));
}

TEST_F(PathsSharedTest, PackagedBuildPlacesBelowProgramData) {
  set_frozen_for_tests(true);
  EXPECT_EQ(data_root(), localappdata() / "Quorvel");
  EXPECT_EQ(shared_root(), root_text());
  EXPECT_EQ(gemeinsam_fuer("models/ggml-model.bin"), root_text() + "/models/ggml-model.bin");
  EXPECT_EQ(gemeinsam_fuer("//models//x/"), root_text() + "/models/x");
  EXPECT_EQ(gemeinsam_fuer("///"), root_text());
  EXPECT_FALSE(fs::exists(programdata() / "Quorvel"));  // reading creates nothing
  ::unsetenv("PROGRAMDATA");
  EXPECT_EQ(shared_root(), "/var/lib/Quorvel");  // this platform's program-data folder
}

TEST_F(PathsSharedTest, InTheSharedFolderByNormalisedPrefix) {
  set_frozen_for_tests(true);
  std::string upper = programdata().string() + "/QUORVEL/models/x";
  EXPECT_FALSE(ist_gemeinsam(upper));  // another folder on this system
  EXPECT_TRUE(ist_gemeinsam(programdata().string() + "/./Quorvel/models/x"));
  EXPECT_TRUE(ist_gemeinsam(root_text()));
  EXPECT_TRUE(ist_gemeinsam(root_text() + "/"));
  EXPECT_FALSE(ist_gemeinsam(root_text() + "2/x"));
  EXPECT_FALSE(ist_gemeinsam(root_text() + "/../x"));
  EXPECT_FALSE(ist_gemeinsam(""));
  std::string ziel = root_text() + "/models/ggml-model.bin";
  EXPECT_EQ(neben(ziel, ".part"), ziel + "." + benutzer_kuerzel() + ".part");
  EXPECT_EQ(neben((work() / "m.bin").string(), ".part"), (work() / "m.bin").string() + ".part");
}

TEST_F(PathsSharedTest, UserTagIsAHashOfTheLowerCaseName) {
  ::setenv("USERNAME", "ABC", 1);
  EXPECT_EQ(benutzer_kuerzel(), "ba7816bf");
  ::setenv("USERNAME", "abc", 1);
  EXPECT_EQ(benutzer_kuerzel(), "ba7816bf");
  ::unsetenv("USERNAME");
  ::setenv("USER", " ABC ", 1);
  EXPECT_EQ(benutzer_kuerzel(), "ba7816bf");
  // Blanks in USERNAME are taken and trimmed away; USER is not asked then.
  ::setenv("USERNAME", "   ", 1);
  std::string from_system = benutzer_kuerzel();
  EXPECT_NE(from_system, "ba7816bf");
  ::unsetenv("USERNAME");
  ::unsetenv("USER");
  EXPECT_EQ(benutzer_kuerzel(), from_system);
  EXPECT_EQ(from_system.size(), 8u);
  EXPECT_EQ(from_system.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(PathsSharedTest, WriteProbeMeasuresAndRemembers) {
  EXPECT_FALSE(beschreibbar(""));
  fs::path folder = work() / "neu" / "models";
  EXPECT_TRUE(beschreibbar(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(entries(folder), 0u);  // no probe file left

  fs::remove_all(folder);
  EXPECT_TRUE(beschreibbar(folder.string()));  // remembered: the disk is not touched
  EXPECT_FALSE(fs::exists(folder));
  schreibprobe_vergessen();
  EXPECT_TRUE(beschreibbar(folder.string()));
  EXPECT_TRUE(fs::exists(folder));

  std::ofstream(work() / "datei") << "x";
  EXPECT_FALSE(beschreibbar((work() / "datei").string()));
}

TEST_F(PathsSharedTest, FoldersButNoFilesGivesFalseUntilProbedAgain) {
  refuse_files();
  fs::path folder = work() / "nur-ordner";
  EXPECT_FALSE(beschreibbar(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  atomic_file::set_fault_injector({});
  EXPECT_FALSE(beschreibbar(folder.string()));
  EXPECT_TRUE(beschreibbar(folder.string(), true));
}

TEST_F(PathsSharedTest, ChoiceOfPlace) {
  set_frozen_for_tests(true);
  std::string eigen = (localappdata() / "Quorvel" / "models" / "m.bin").string();
  std::string gemeinsam = gemeinsam_fuer("models/m.bin");
  int probes = 0;
  atomic_file::set_fault_injector([&](atomic_file::Step step, const fs::path&) {
    probes += step == atomic_file::Step::Create;
    return std::error_code{};
  });

  // Nowhere, writable shared place: the shared one, whose folder now exists.
  EXPECT_EQ(waehle(eigen, gemeinsam), gemeinsam);
  EXPECT_TRUE(fs::is_directory(programdata() / "Quorvel" / "models"));
  EXPECT_EQ(probes, 1);

  std::ofstream(gemeinsam) << "modell";
  EXPECT_EQ(waehle(eigen, gemeinsam), gemeinsam);  // only shared: no probe
  EXPECT_EQ(probes, 1);

  fs::create_directories(fs::path(eigen).parent_path());
  std::ofstream(eigen) << "modell";
  EXPECT_EQ(waehle(eigen, gemeinsam), eigen);  // both: the own one wins

  fs::remove(eigen);
  fs::remove(gemeinsam);
  schreibprobe_vergessen();
  refuse_files();
  EXPECT_EQ(waehle(eigen, gemeinsam), eigen);  // refused probe: silently the own folder
}

TEST_F(PathsSharedTest, ASharedAssetOthersCouldChangeIsNotUsed) {
  set_frozen_for_tests(true);
  std::string eigen = (work() / "whisper").string();
  std::string engine = gemeinsam_fuer("whisper");
  fs::create_directories(fs::path(engine) / "bin");
  std::ofstream(fs::path(engine) / "bin" / "server") << "programm";
  EXPECT_EQ(waehle(eigen, engine, {}, Nutzung::Ausfuehren), engine);

  fs::permissions(fs::path(engine) / "bin" / "server", fs::perms::others_write, fs::perm_options::add);
  EXPECT_FALSE(vertraut(engine, Nutzung::Lesen));
  EXPECT_EQ(waehle(eigen, engine, {}, Nutzung::Ausfuehren), eigen);
  fs::permissions(fs::path(engine) / "bin" / "server", fs::perms::others_write, fs::perm_options::remove);

  fs::permissions(programdata() / "Quorvel", fs::perms::others_write, fs::perm_options::add);
  EXPECT_FALSE(vertraut(engine, Nutzung::Lesen));
  fs::permissions(programdata() / "Quorvel", fs::perms::sticky_bit, fs::perm_options::add);
  EXPECT_TRUE(vertraut(engine, Nutzung::Lesen));

  std::string model = gemeinsam_fuer("models/m.bin");
  fs::create_directories(fs::path(model).parent_path());
  fs::create_symlink(work() / "anderswo.bin", model);
  std::ofstream(work() / "anderswo.bin") << "x";
  EXPECT_FALSE(vertraut(model, Nutzung::Lesen));
  EXPECT_TRUE(vertraut((work() / "anderswo.bin").string(), Nutzung::Ausfuehren));  // own folder
}

TEST_F(PathsSharedTest, AProgramOfAnotherUserIsReadButNeverRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
  set_frozen_for_tests(true);
  std::string engine = gemeinsam_fuer("parakeet-laufzeit");
  fs::create_directories(engine);
  std::ofstream(fs::path(engine) / "lib.so") << "x";
  ASSERT_EQ(::chown((fs::path(engine) / "lib.so").c_str(), 4242, 4242), 0);
  EXPECT_TRUE(vertraut(engine, Nutzung::Lesen));
  EXPECT_FALSE(vertraut(engine, Nutzung::Ausfuehren));
}

TEST_F(PathsSharedTest, PresenceTestErrorsReachTheCaller) {
  set_frozen_for_tests(true);
  auto failing = [](const std::string&) -> bool { throw std::runtime_error("da"); };
  EXPECT_THROW(waehle("/e", gemeinsam_fuer("whisper"), failing), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::paths
