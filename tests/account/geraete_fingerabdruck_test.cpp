#include "account/geraete_fingerabdruck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/file_ops.h"
#include "core/sha256.h"
#include "data_folders.h"
#include "scoped_env.h"

namespace quorvel::account::geraete_schutz {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* GUID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

class Fingerabdruck : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ::setenv("USERPROFILE", "C:\\Users\\Ana", 1);
    ::unsetenv("SystemRoot");
    _fp_vergessen();
  }
  void TearDown() override {
    _fp_vergessen();
    DataFolderTest::TearDown();
  }
  // A registry console program that prints `ausgabe` (after `schlaf` s).
  void reg_programm(const std::string& ausgabe, int schlaf = 0) {
    const fs::path ordner = work() / "Windows" / "System32";
    fs::create_directories(ordner);
    std::ofstream(ordner / "reg.exe") << "#!/bin/sh\nsleep " << schlaf << "\nprintf '%s\\n' '" << ausgabe << "'\n";
    fs::permissions(ordner / "reg.exe", fs::perms::owner_all);
    ::setenv("SystemRoot", (work() / "Windows").c_str(), 1);
  }
  // A start in a new process: only the stored value is left.
  std::string neuer_start() {
    _fp_vergessen();
    return machine_fingerprint();
  }
  void klartext_ablegen(const Json& satz) {
    fs::create_directories(_fp_cache_path().parent_path());
    std::ofstream(_fp_cache_path()) << satz.dump();
  }
  std::string seed() { return _fp_seed(_fp_parts()); }
  testing::EnvRestore env{{"USERPROFILE", "LOCALAPPDATA", "SystemRoot"}};
};

TEST(FingerabdruckRegel, EmptyItemsLeaveNoGapAndTheProfileIsLowerCaseWithoutTrailingSeparators) {
  EXPECT_EQ(_fp_join({"host", "", "AMD64", "", "guid"}), sha256::hex("host|AMD64|guid"));
  EXPECT_EQ(_fp_join({"", "", ""}), sha256::hex(""));
  testing::EnvRestore env{{"USERPROFILE", "LOCALAPPDATA"}};
  struct Fall {
    std::optional<std::string> profil, lokal;
    std::string erwartet;
  };
  const Fall faelle[] = {
      {" C:\\Users\\Ana\\\\ ", std::nullopt, "c:\\users\\ana"},
      {"  ", "C:\\Users\\Bo\\AppData\\Local/", "c:\\users\\bo\\appdata\\local"},
      {std::nullopt, "D:\\Profile\\ÄRGER", "d:\\profile\\ärger"},
  };
  for (const auto& f : faelle) {
    f.profil ? ::setenv("USERPROFILE", f.profil->c_str(), 1) : ::unsetenv("USERPROFILE");
    f.lokal ? ::setenv("LOCALAPPDATA", f.lokal->c_str(), 1) : ::unsetenv("LOCALAPPDATA");
    EXPECT_EQ(_benutzerprofil(), f.erwartet);
  }
}

TEST_F(Fingerabdruck, TheGuidJoinsTheCheapTraitsAndTheValueStaysForEveryLaterStart) {
  reg_programm(std::string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\n    MachineGuid    REG_SZ    ") +
               GUID);
  auto mit = _fp_parts();
  mit.push_back(GUID);
  const std::string fp = machine_fingerprint();
  EXPECT_EQ(fp, _fp_join(mit).substr(0, 32));
  EXPECT_EQ(fp.size(), 32u);
  std::string roh;
  ASSERT_FALSE(file_ops::read(_fp_cache_path(), roh));
  EXPECT_EQ(roh.find(fp), std::string::npos) << "stored protected, never readable";

  fs::remove(_fp_cache_path());
  EXPECT_EQ(machine_fingerprint(), fp) << "the process remembers it without the disk";
  EXPECT_FALSE(fs::exists(_fp_cache_path()));
  ::unsetenv("SystemRoot");
  _fp_write(seed(), fp, true);
  EXPECT_EQ(neuer_start(), fp) << "no registry needed while the seed fits";
}

TEST_F(Fingerabdruck, TwoProfilesOfOnePcAreTwoDevices) {
  const std::string ana = machine_fingerprint();
  ::setenv("USERPROFILE", "C:\\Users\\Bo", 1);
  const std::string bo = neuer_start();
  EXPECT_NE(ana, bo);
  ::setenv("USERPROFILE", "C:\\Users\\Ana", 1);
  EXPECT_EQ(neuer_start(), ana);
}

// A query that overruns its time limit gives a value without the GUID,
// and that value stays even once the registry answers.
TEST_F(Fingerabdruck, AnOverrunningQueryGivesAValueWithoutTheGuidThatStays) {
  reg_programm(GUID, 30);
  const std::string ohne = machine_fingerprint();
  EXPECT_EQ(ohne, _fp_join(_fp_parts()).substr(0, 32));
  reg_programm(GUID);
  EXPECT_EQ(neuer_start(), ohne);
}

TEST_F(Fingerabdruck, AForeignOrMalformedEntryIsMeasuredAnewAndAReadableOneIsProtected) {
  const std::string richtig = _fp_join(_fp_parts()).substr(0, 32);
  const std::string fremd(32, 'a');
  const Json eintraege[] = {
      {{"v", 1}, {"seed", seed()}, {"fp", fremd}, {"guid", false}, {"at", 1.0}},
      {{"v", 2}, {"seed", "0123456789abcdef"}, {"fp", fremd}, {"guid", false}, {"at", 1.0}},
      {{"v", 2}, {"seed", seed()}, {"fp", std::string(31, 'a')}, {"guid", false}, {"at", 1.0}},
      {{"v", 2}, {"seed", seed()}, {"fp", std::string(33, 'a')}, {"guid", false}, {"at", 1.0}},
  };
  for (const auto& e : eintraege) {
    SCOPED_TRACE(e.dump());
    klartext_ablegen(e);
    EXPECT_EQ(neuer_start(), richtig);
  }
  klartext_ablegen({{"v", 2}, {"seed", seed()}, {"fp", fremd}, {"guid", true}, {"at", 1.0}});
  EXPECT_EQ(neuer_start(), fremd) << "a fitting readable entry is used";
  std::string roh;
  ASSERT_FALSE(file_ops::read(_fp_cache_path(), roh));
  EXPECT_NE(roh.front(), '{') << "and rewritten protected";
  EXPECT_EQ(neuer_start(), fremd);
}

}  // namespace
}  // namespace quorvel::account::geraete_schutz
