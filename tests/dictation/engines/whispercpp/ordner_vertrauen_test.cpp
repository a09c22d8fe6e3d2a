#include "dictation/engines/whispercpp/ordner_vertrauen.h"

#include "../engine_fixture.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "dictation/engines/whispercpp/engine.h"
#include "platform/security.h"

namespace quorvel::whispercpp {
namespace {

namespace fs = std::filesystem;

const std::string USERS = "S-1-5-32-545";
const std::string FREMD = "S-1-5-21-9-9-9-1001";

class OrdnerVertrauenTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::EngineTest::SetUp();
    paths::set_frozen_for_tests(true);
    root_ = programdata() / "Quorvel";
    engine_ = root_ / "whisper" / "vulkan";
    fs::create_directories(engine_);
    for (const char* name : {"whisper-server.exe", "ggml.dll"}) atomic_file::replace(engine_ / name, "x");
    marker(R"({"variant": "vulkan", "members": ["whisper-server.exe", "GGML.dll"]})");
    eigene_ = eigene_sid();
  }
  void TearDown() override {
    platform::clear_security_for_tests();
    paths::set_frozen_for_tests(std::nullopt);
    testing::EngineTest::TearDown();
  }
  void marker(const std::string& text) { atomic_file::replace(engine_ / MARKER_NAME, text); }
  static void dacl(const fs::path& pfad, const std::string& sddl, const std::string& owner = {}) {
    auto bytes = platform::sddl_to_dacl(sddl);
    ASSERT_TRUE(bytes.ok()) << sddl;
    auto aktuell = platform::get_named_security_info(pfad);
    platform::set_security_for_tests(
        pfad, {owner.empty() ? aktuell.value.owner : platform::sid_from_text(owner), bytes.value});
  }
  std::string urteil() const { return gemeinsamer_ordner_unsicher(engine_.string()); }

  fs::path root_, engine_;
  std::string eigene_;
};

TEST_F(OrdnerVertrauenTest, OutsideTheSharedFolderNothingIsExamined) {
  EXPECT_EQ(gemeinsamer_ordner_unsicher(""), "");
  EXPECT_EQ(gemeinsamer_ordner_unsicher((localappdata() / "Quorvel" / "whisper").string()), "");
  paths::set_frozen_for_tests(false);  // a development run has no shared folder
  dacl(engine_, "D:(A;;FA;;;WD)", FREMD);
  EXPECT_EQ(urteil(), "");
}

TEST_F(OrdnerVertrauenTest, AMarkedFolderOfTheUserIsTrusted) {
  ASSERT_TRUE(eigene_.starts_with("S-1-"));
  EXPECT_EQ(urteil(), "");
  atomic_file::replace(engine_ / "vcruntime140.dll", "x");
  EXPECT_EQ(urteil(), "");
  atomic_file::replace(engine_ / "spaeter.dll", "x");
  EXPECT_EQ(urteil(), "spaeter.dll steht nicht im Fertig-Marker");
}

TEST_F(OrdnerVertrauenTest, AnotherUsersFolderIsRefusedAndNeverChanged) {
  dacl(engine_, "D:(A;;0x2;;;BU)", FREMD);
  EXPECT_EQ(urteil(), engine_.string() + " gehört " + FREMD);
  EXPECT_EQ(app_log(), "");
}

TEST_F(OrdnerVertrauenTest, TheUsersOwnOpenFolderIsSealedThenAccepted) {
  dacl(engine_, "D:(A;OICIID;0x6;;;BU)");
  EXPECT_EQ(pfad_unsicher(engine_.string(), true, eigene_), engine_.string() + ": " + USERS + " darf schreiben");
  EXPECT_EQ(urteil(), "");
  EXPECT_EQ(app_log(), "[----] whispercpp: Rechte des eigenen Engine-Ordners abgedichtet: " + engine_.string() + "\n");
  EXPECT_EQ(urteil(), "");
  EXPECT_EQ(app_log().size(), ("[----] whispercpp: Rechte des eigenen Engine-Ordners abgedichtet: " + engine_.string() +
                               "\n").size());
}

TEST_F(OrdnerVertrauenTest, WhichRightsCountWhere) {
  const auto pfad = (engine_ / "ggml.dll").string();
  struct Fall {
    std::string sddl;
    bool ordner, eltern, unsicher;
  };
  for (const auto& f : std::vector<Fall>{
           {"D:(A;;0x4;;;BU)", true, false, false},           // add subdirectory on the engine folder
           {"D:(A;;0x2;;;BU)", true, false, true},            // add file
           {"D:(A;;0x6;;;BU)", true, true, false},            // both on a parent
           {"D:(A;;0x40;;;BU)", true, true, true},            // delete child on a parent
           {"D:(A;;0x10000;;;BU)", true, true, true},         // DELETE
           {"D:(A;;GW;;;BU)", true, true, true},              // GENERIC_WRITE
           {"D:(A;;0x2;;;BU)", false, false, true},           // write data on a file
           {"D:(A;;0x110;;;BU)", false, false, false},        // write attributes and EA
           {"D:(A;IO;FA;;;WD)", false, false, false},         // inherit-only
           {"D:(A;;FA;;;CO)(A;;FA;;;OW)", false, false, false},
           {"D:(D;;FA;;;BU)(A;;0x2;;;BU)", false, false, true},  // a denial cancels nothing
           {"D:", false, false, false},                        // empty DACL
       }) {
    dacl(pfad, f.sddl);
    EXPECT_EQ(!pfad_unsicher(pfad, f.ordner, eigene_, f.eltern).empty(), f.unsicher) << f.sddl;
  }
  platform::set_security_for_tests(pfad, {platform::sid_from_text(eigene_), std::nullopt});
  EXPECT_EQ(pfad_unsicher(pfad, false, eigene_), pfad + ": jeder darf schreiben");
}

TEST_F(OrdnerVertrauenTest, AnAceOfAnotherTypeCountsAsAnUnknownWriter) {
  auto bytes = platform::sddl_to_dacl("D:(A;;0x1;;;BU)").value;
  bytes[8] = 5;  // an object ACE
  platform::set_security_for_tests(engine_ / "ggml.dll", {platform::sid_from_text(eigene_), bytes});
  EXPECT_EQ(pfad_unsicher((engine_ / "ggml.dll").string(), false, eigene_),
            (engine_ / "ggml.dll").string() + ": ? darf schreiben");
  bytes[8] = 0;
  bytes.resize(12);  // an ACE whose SID runs past the ACL
  bytes[2] = 12;
  platform::set_security_for_tests(engine_ / "ggml.dll", {platform::sid_from_text(eigene_), bytes});
  EXPECT_TRUE(urteil().starts_with("Prüfung fehlgeschlagen (")) << urteil();
}

TEST_F(OrdnerVertrauenTest, AParentThatOthersMayChangeRefuses) {
  dacl(root_ / "whisper", "D:(A;;0x40;;;BU)");
  EXPECT_EQ(urteil(), (root_ / "whisper").string() + ": " + USERS + " darf schreiben");
}

TEST_F(OrdnerVertrauenTest, ALinkInTheChainRefuses) {
  auto woanders = work() / "woanders";
  fs::create_directories(woanders);
  fs::rename(engine_, woanders / "vulkan");
  fs::create_directory_symlink(woanders / "vulkan", engine_);
  EXPECT_EQ(urteil(), engine_.string() + " ist eine Verknüpfung");
}

TEST_F(OrdnerVertrauenTest, MarkerForms) {
  struct Fall {
    std::string text;
    bool lesbar;
  };
  for (const auto& f : std::vector<Fall>{{R"(["whisper-server.exe", "ggml.dll"])", true},
                                         {R"({"files": {"whisper-server.exe": {}, "ggml.dll": {"size": 1}}})", true},
                                         {R"({"files": [], "members": ["whisper-server.exe", "ggml.dll"]})", false},
                                         {R"({"files": 3, "members": 4})", false},
                                         {"[]", false},
                                         {"kein json", false}}) {
    marker(f.text);
    EXPECT_EQ(urteil(), f.lesbar ? "" : "kein lesbarer Fertig-Marker im gemeinsamen Ordner") << f.text;
  }
  fs::create_directories(engine_ / "sub");
  marker(R"(["whisper-server.exe", "ggml.dll", "sub/a.bin", "", null, 0])");
  EXPECT_EQ(urteil(), "");
  auto namen = marker_namen(engine_.string());
  ASSERT_TRUE(namen);
  EXPECT_TRUE(namen->contains("sub"));
  EXPECT_TRUE(namen->contains("installed.ok"));
  EXPECT_TRUE(namen->contains("msvcp140_2.dll"));
  engines::set_vc_laufzeit([]() -> std::vector<std::string> { throw std::runtime_error("x"); });
  EXPECT_FALSE(marker_namen(engine_.string())->contains("msvcp140_2.dll"));
  fs::remove(engine_ / MARKER_NAME);
  EXPECT_EQ(urteil(), "kein lesbarer Fertig-Marker im gemeinsamen Ordner");
}

TEST_F(OrdnerVertrauenTest, TheEngineRefusesToStartFromAnUntrustedFolder) {
  engines::set_sprache([] { return std::string("de"); });
  dacl(engine_, "D:", FREMD);
  Optionen o;
  o.exe = (engine_ / "whisper-server.exe").string();
  o.model = "m";
  o.port = testing::freier_port();
  WhisperCppEngine e(o);
  try {
    e.ensure_loaded();
    FAIL();
  } catch (const std::runtime_error& fehler) {
    EXPECT_STREQ(fehler.what(), "Die gemeinsame Spracherkennung dieses PCs stammt von einem anderen Benutzer und "
                                "wird aus Sicherheitsgründen nicht gestartet.");
  }
  EXPECT_EQ(app_log(), "[----] whispercpp: gemeinsamer Engine-Ordner nicht vertrauenswürdig, Start abgelehnt: " +
                           engine_.string() + " gehört " + FREMD + "\n");
}

TEST(SidText, StandardFormFromTheBytes) {
  for (std::string s : {"S-1-5-18", "S-1-5-32-544", "S-1-5-21-1-2-3-1001", "S-1-1-0"}) {
    EXPECT_EQ(sid_text(platform::sid_from_text(s)), s);
  }
  EXPECT_EQ(sid_text(platform::sid_from_text("S-1-5-18") + "rest"), "S-1-5-18");
  EXPECT_THROW(sid_text(platform::sid_from_text("S-1-5-32-544").substr(0, 10)), std::out_of_range);
}

}  // namespace
}  // namespace quorvel::whispercpp
