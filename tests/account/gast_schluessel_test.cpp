#include "account/gast_schluessel.h"

#include <gtest/gtest.h>

#include <fstream>

#include "account/dpapi_schutz.h"
#include "account/geraete_fingerabdruck.h"
#include "account/kontoablage.h"
#include "account/zustand_intern.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "data_folders.h"
#include "platform/data_protection.h"
#include "platform/machine_guid.h"
#include "platform/registry.h"

namespace quorvel::account {
namespace {

namespace fs = std::filesystem;

constexpr const char* GUID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
constexpr const char* HW_SCHLUESSEL = "SYSTEM\\HardwareConfig";

// SHA-256 of "quorvel-gast-v1|guid:" + GUID and of "quorvel-gast-v1|hw:ab01ff",
// computed outside this program (Python's hashlib and openssl dgst agree).
constexpr const char* GUID_KEY = "7701a9cce2aeb359663e66c3bf8c045ba2d2eae1a72444e469a295e9639a012a";
constexpr const char* HW_KEY = "39158ec2a99cd914329f7c8a71799def5075fccd230bb1607862afef84040180";

// The fingerprint differs by machine, so its row can only follow the rule the
// fixed rows above pin down.
std::string schluessel_aus(const std::string& quelle) { return sha256::hex("quorvel-gast-v1|" + quelle); }

class GastSchluessel : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::nutzerordner_vergessen();
    std::ofstream(work() / "machine-id") << "0F1E2D3C4B5A69788796A5B4C3D2E1F0\n";
    platform::set_machine_id_file(work() / "machine-id");
    platform::clear_registry();
    neuer_lauf();
  }
  void TearDown() override {
    neuer_lauf();
    platform::clear_registry();
    platform::set_machine_guid_knob(platform::MachineGuidKnob::Answers);
    platform::set_machine_id_file({});
    platform::dpapi::set_knob(platform::dpapi::Knob::Works);
    paths::nutzerordner_vergessen();
    DataFolderTest::TearDown();
  }
  static void neuer_lauf() {
    _geraete_schluessel_vergessen();
    geraete_schutz::_fp_vergessen();
  }
  // geraet.bin holding `text` protected under the file's own entropy.
  static void ablegen(const std::string& text) {
    const auto blob = geraete_schutz::_dpapi_ruf(text, true, "quorvel-geraet-v1");
    ASSERT_TRUE(blob);
    kontoablage::schreibe_atomar(_geraet_pfad(), *blob);
  }
  static std::string roh() {
    std::string r;
    (void)file_ops::read(_geraet_pfad(), r);
    return r;
  }
};

TEST_F(GastSchluessel, TheFirstSourceThatAnswersAloneMakesTheKey) {
  EXPECT_EQ(geraete_schluessel(), GUID_KEY);
  EXPECT_EQ(_geraet_pfad(), intern::state_path().parent_path() / "geraet.bin");
  EXPECT_EQ(roh().find(geraete_schluessel()), std::string::npos) << "stored protected";

  platform::set_machine_guid_knob(platform::MachineGuidKnob::Missing);
  platform::registry_set_value(platform::Hive::LocalMachine, HW_SCHLUESSEL, "LastConfig",
                               std::vector<std::uint8_t>{0xAB, 0x01, 0xFF});
  fs::remove(_geraet_pfad());
  fs::remove(paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "geraet.bin");
  neuer_lauf();
  EXPECT_EQ(geraete_schluessel(), HW_KEY) << "bytes as lower-case hex";

  platform::clear_registry();
  platform::registry_set_value(platform::Hive::LocalMachine, HW_SCHLUESSEL, "LastConfig", std::string("  {x}  "));
  EXPECT_EQ(_lies_hklm(HW_SCHLUESSEL, "LastConfig"), "{x}");
  platform::clear_registry();
  fs::remove(_geraet_pfad());
  fs::remove(paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "geraet.bin");
  neuer_lauf();
  EXPECT_EQ(geraete_schluessel(), schluessel_aus("fp:" + geraete_schutz::machine_fingerprint()));
}

TEST_F(GastSchluessel, ALostFileGivesTheSameKeyAndASecondCallTouchesNothing) {
  const std::string key = geraete_schluessel();
  const auto rufe = platform::dpapi::call_count();
  fs::remove(_geraet_pfad());
  EXPECT_EQ(geraete_schluessel(), key);
  EXPECT_EQ(platform::dpapi::call_count(), rufe);
  fs::remove(paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "geraet.bin");
  neuer_lauf();
  EXPECT_EQ(geraete_schluessel(), key);
  EXPECT_TRUE(fs::exists(_geraet_pfad())) << "written again";
}

TEST_F(GastSchluessel, OnlyAStoredKeyOfExactlySixtyFourLowerCaseDigitsIsTaken) {
  const std::string abgeleitet = GUID_KEY;
  const std::string gespeichert(64, 'c');
  const struct {
    std::string inhalt;
    std::string erwartet;
  } faelle[] = {
      {gespeichert, gespeichert},
      {" " + gespeichert + "\r\n", gespeichert},
      {std::string(63, 'c'), abgeleitet},
      {std::string(65, 'c'), abgeleitet},
      {std::string(64, 'C'), abgeleitet},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.inhalt);
    ablegen(f.inhalt);
    neuer_lauf();
    EXPECT_EQ(geraete_schluessel(), f.erwartet);
  }
  EXPECT_EQ(_geraet_lesen(), abgeleitet) << "a rejected key is replaced";
}

TEST_F(GastSchluessel, AFileOfAnotherProfileIsDerivedAgainAndRewritten) {
  platform::dpapi::set_knob(platform::dpapi::Knob::AnotherUser);
  ablegen(std::string(64, 'c'));
  platform::dpapi::set_knob(platform::dpapi::Knob::Works);
  neuer_lauf();
  EXPECT_EQ(geraete_schluessel(), GUID_KEY);
  EXPECT_EQ(_geraet_lesen(), geraete_schluessel());
}

TEST_F(GastSchluessel, WithoutProtectionTheKeyStaysInMemoryOnly) {
  for (const auto knob : {platform::dpapi::Knob::Refuses, platform::dpapi::Knob::NoDpapi}) {
    platform::dpapi::set_knob(knob);
    neuer_lauf();
    EXPECT_EQ(geraete_schluessel(), GUID_KEY);
    EXPECT_FALSE(fs::exists(_geraet_pfad()));
  }
  // A plain key written by a build without protection is still read there.
  kontoablage::schreibe_atomar(_geraet_pfad(), std::string(64, 'd'));
  neuer_lauf();
  EXPECT_EQ(geraete_schluessel(), std::string(64, 'd'));
}

}  // namespace
}  // namespace quorvel::account
