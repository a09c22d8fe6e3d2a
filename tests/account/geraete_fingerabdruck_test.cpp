#include "account/geraete_fingerabdruck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "account/dpapi_schutz.h"
#include "account/kontoablage.h"
#include "account/konstanten.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "data_folders.h"
#include "platform/data_protection.h"
#include "platform/machine_guid.h"
#include "scoped_env.h"

namespace quorvel::account::geraete_schutz {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* MASCHINEN_ID = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
constexpr const char* GUID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

class Fingerabdruck : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    ::setenv("USERPROFILE", "C:\\Users\\Ana", 1);
    std::ofstream(work() / "machine-id") << MASCHINEN_ID << "\n";
    platform::set_machine_id_file(work() / "machine-id");
    setze_uhren(uhr_, [u = uhr_] { return u->wall_seconds(); });
    _fp_vergessen();
  }
  void TearDown() override {
    _fp_vergessen();
    platform::set_machine_guid_knob(platform::MachineGuidKnob::Answers);
    platform::set_machine_id_file({});
    platform::dpapi::set_knob(platform::dpapi::Knob::Works);
    setze_uhren(nullptr, {});
    paths::nutzerordner_vergessen();
    DataFolderTest::TearDown();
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
  std::string mit_guid() {
    auto teile = _fp_parts();
    teile.push_back(GUID);
    return _fp_join(teile).substr(0, 32);
  }
  std::string ohne_guid() { return _fp_join(_fp_parts()).substr(0, 32); }
  std::string roh() {
    std::string r;
    (void)file_ops::read(_fp_cache_path(), r);
    return r;
  }
  testing::EnvRestore env{{"USERPROFILE", "LOCALAPPDATA"}};
  std::shared_ptr<platform::VirtualClock> uhr_ = std::make_shared<platform::VirtualClock>();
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

TEST_F(Fingerabdruck, TheMachineGuidIsTheMachineIdAsAGuid) {
  EXPECT_EQ(_machine_guid(), GUID);
  platform::set_machine_guid_knob(platform::MachineGuidKnob::Missing);
  EXPECT_EQ(_machine_guid(), "");
}

TEST_F(Fingerabdruck, TheGuidJoinsTheCheapTraitsAndTheValueStaysForEveryLaterStart) {
  uhr_->set_wall_start(1000.0);
  uhr_->advance(std::chrono::milliseconds(2500));
  const std::string fp = machine_fingerprint();
  EXPECT_EQ(fp, mit_guid());
  EXPECT_EQ(roh().find(fp), std::string::npos) << "stored protected, never readable";
  EXPECT_EQ(_fp_cache_path(), kontoablage::ordner() / "machine.bin");
  const auto satz = Json::parse(*_entschluessele(roh()).first);
  EXPECT_EQ(satz.dump(), Json({{"v", 2}, {"seed", seed()}, {"fp", fp}, {"guid", true}, {"at", 1002.5}}).dump());

  fs::remove(_fp_cache_path());
  const auto rufe = platform::dpapi::call_count();
  EXPECT_EQ(machine_fingerprint(), fp) << "the process remembers it without the disk";
  EXPECT_EQ(platform::dpapi::call_count(), rufe);
  EXPECT_FALSE(fs::exists(_fp_cache_path()));

  _fp_write(seed(), fp, true);
  platform::set_machine_guid_knob(platform::MachineGuidKnob::Missing);
  EXPECT_EQ(neuer_start(), fp) << "no GUID needed while the seed fits";
}

TEST_F(Fingerabdruck, TwoProfilesOfOnePcAreTwoDevicesAndAnEmptyProfileLeavesNoGap) {
  const std::string ana = machine_fingerprint();
  ::setenv("USERPROFILE", "C:\\Users\\Bo", 1);
  const std::string bo = neuer_start();
  EXPECT_NE(ana, bo);
  ::setenv("USERPROFILE", "C:\\Users\\Ana", 1);
  EXPECT_EQ(neuer_start(), ana);
}

// A GUID read that hangs costs its 4 s on the clock, gives a value without
// the GUID, and that value stays even once the GUID can be read.
TEST_F(Fingerabdruck, AHangingGuidReadGivesAValueWithoutTheGuidThatStays) {
  platform::set_machine_guid_knob(platform::MachineGuidKnob::Hangs);
  const auto vorher = uhr_->now();
  EXPECT_EQ(machine_fingerprint(), ohne_guid());
  EXPECT_EQ(uhr_->now() - vorher, std::chrono::seconds(4));
  EXPECT_EQ(Json::parse(*_entschluessele(roh()).first)["guid"], false);
  platform::set_machine_guid_knob(platform::MachineGuidKnob::Answers);
  EXPECT_EQ(neuer_start(), ohne_guid());
}

TEST_F(Fingerabdruck, AForeignOrMalformedEntryIsMeasuredAnewAndAnOlderFormIsProtectedAgain) {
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
    EXPECT_EQ(neuer_start(), mit_guid());
  }
  const Json passend = {{"v", 2}, {"seed", seed()}, {"fp", fremd}, {"guid", true}, {"at", 1.0}};
  klartext_ablegen(passend);
  EXPECT_EQ(neuer_start(), fremd) << "a fitting readable entry is used";
  EXPECT_EQ(_entschluessele(roh()).second, DPAPI_NEU) << "and rewritten protected";

  // The older protected form, without entropy.
  const std::string text = passend.dump();
  auto alt = platform::dpapi::protect(platform::dpapi::as_bytes(text));
  ASSERT_TRUE(alt.ok());
  kontoablage::schreibe_atomar(_fp_cache_path(), std::string(alt.value.begin(), alt.value.end()));
  EXPECT_EQ(neuer_start(), fremd);
  EXPECT_EQ(_entschluessele(roh()).second, DPAPI_NEU);
}

TEST_F(Fingerabdruck, WithoutProtectionNothingIsWrittenAndTheValueLivesInMemory) {
  platform::dpapi::set_knob(platform::dpapi::Knob::Refuses);
  const std::string fp = machine_fingerprint();
  EXPECT_EQ(fp, mit_guid());
  EXPECT_FALSE(fs::exists(_fp_cache_path()));
  EXPECT_EQ(machine_fingerprint(), fp);
}

TEST_F(Fingerabdruck, ThePrewarmIsAJobToWaitOnAndNoneOnceTheValueIsKnown) {
  auto job = prewarm_fingerprint();
  ASSERT_TRUE(job);
  EXPECT_TRUE(job->warten(std::chrono::seconds(30)));
  EXPECT_EQ(machine_fingerprint(), mit_guid());
  EXPECT_FALSE(prewarm_fingerprint());
}

// The quit sequence cuts a hanging GUID read short and joins the job; what
// was cut short is not stored, so the next start measures again.
TEST_F(Fingerabdruck, TheQuitCutsAHangingPrewarmShortAndStoresNothing) {
  platform::set_machine_guid_knob(platform::MachineGuidKnob::Hangs);
  setze_uhren(platform::system_clock(), {});
  auto job = prewarm_fingerprint();
  ASSERT_TRUE(job);
  prewarm_beenden();
  EXPECT_TRUE(job->fertig());
  EXPECT_FALSE(fs::exists(_fp_cache_path()));
  platform::set_machine_guid_knob(platform::MachineGuidKnob::Answers);
  EXPECT_EQ(neuer_start(), mit_guid());
}

}  // namespace
}  // namespace quorvel::account::geraete_schutz
