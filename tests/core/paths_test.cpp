#include "core/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/schreibsperre.h"
#include "data_folders.h"
#include "scoped_env.h"
#include "platform/message_box.h"
#include "platform/user_account.h"

namespace quorvel::paths {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::DataFolderTest;

class PathsTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    nutzerordner_vergessen();
  }
  void TearDown() override {
    nutzerordner_vergessen();
    set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }

  // Calls nutzerordner, which must fail; gives the emergency text on stderr.
  std::string failing(std::string_view variable, std::string_view sub,
                      const std::function<void(const std::string&)>& hook = {}) {
    ::testing::internal::CaptureStderr();
    try {
      nutzerordner(variable, sub, hook);
      ADD_FAILURE() << "no KeinOrdner";
    } catch (const KeinOrdner& e) {
      EXPECT_EQ(std::string(e.what()),
                "kein brauchbarer Ordner fuer %" + std::string(variable) + "%\\" + std::string(sub));
    }
    return ::testing::internal::GetCapturedStderr();
  }

  testing::EnvRestore env_{{"PUBLIC", "SystemDrive", "QUORVEL_KEIN_KASTEN", "QT_QPA_PLATFORM",
                   std::string(TESTLAUF_MARKE), "QUORVEL_TEST_ORT"}};
};

// A hook that refuses every candidate the way the system would.
void refuse(const std::string&) { throw std::system_error(std::make_error_code(std::errc::permission_denied)); }

TEST_F(PathsTest, PfadFormJudgesByThisPlatformsShape) {
  EXPECT_EQ(pfad_form(std::nullopt), "leer");
  EXPECT_EQ(pfad_form(""), "leer");
  EXPECT_EQ(pfad_form("/home/anna"), "");
  EXPECT_EQ(pfad_form("anna"), "nicht-absolut");
  EXPECT_EQ(PFAD_MAX_LAENGE, 260u);
}

TEST_F(PathsTest, HealthyVariableGivesItsFolderAndRemembersIt) {
  std::vector<std::string> hooked;
  auto hook = [&](const std::string& p) { hooked.push_back(p); };
  fs::path folder = nutzerordner("LOCALAPPDATA", "Quorvel", hook);
  EXPECT_EQ(folder, localappdata() / "Quorvel");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(hooked, std::vector<std::string>{folder.string()});

  EXPECT_EQ(nutzerordner("localappdata", "Quorvel", hook), folder);
  EXPECT_EQ(hooked.size(), 1u);  // remembered: no hook, no creation

  fs::remove_all(folder);
  EXPECT_EQ(nutzerordner("LOCALAPPDATA", "Quorvel", hook), folder);
  EXPECT_EQ(hooked.size(), 2u);
  EXPECT_TRUE(fs::is_directory(folder));

  nutzerordner_vergessen();
  nutzerordner("LOCALAPPDATA", "Quorvel", hook);
  EXPECT_EQ(hooked.size(), 3u);

  auto stand = nutzerordner_stand();
  ASSERT_EQ(stand.gewaehlt.size(), 1u);
  EXPECT_EQ(stand.gewaehlt[0].variable, "LOCALAPPDATA");
  EXPECT_EQ(stand.gewaehlt[0].quelle, "localappdata");
  EXPECT_EQ(stand.gewaehlt[0].pfad, folder);
  EXPECT_TRUE(stand.verworfen.empty());
}

TEST_F(PathsTest, AChangedEnvironmentChoosesAfresh) {
  int calls = 0;
  auto hook = [&](const std::string&) { ++calls; };
  nutzerordner("APPDATA", "Quorvel", hook);
  ::setenv("PUBLIC", "", 1);  // unset and empty differ
  nutzerordner("APPDATA", "Quorvel", hook);
  ::setenv("HOME", (work() / "anderes").c_str(), 1);
  nutzerordner("APPDATA", "Quorvel", hook);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(nutzerordner_stand().gewaehlt.size(), 3u);
}

TEST_F(PathsTest, MissingEmptyOrBlankVariableFallsBackToTheProfileSilently) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "   "}) {
    nutzerordner_vergessen();
    if (value) {
      ::setenv("APPDATA", value, 1);
    } else {
      ::unsetenv("APPDATA");
    }
    EXPECT_EQ(nutzerordner("APPDATA", "Quorvel"), home() / ".config" / "Quorvel");
    EXPECT_EQ(nutzerordner_stand().gewaehlt[0].quelle, "profil-appdata");
    EXPECT_TRUE(nutzerordner_stand().verworfen.empty());
  }
}

TEST_F(PathsTest, BadlyShapedVariableIsRecordedOnceWithItsTrimmedValue) {
  ::setenv("APPDATA", "  relativ/ordner  ", 1);
  EXPECT_EQ(nutzerordner("APPDATA", "Quorvel"), home() / ".config" / "Quorvel");
  auto verworfen = nutzerordner_stand().verworfen;
  ASSERT_EQ(verworfen.size(), 1u);
  EXPECT_EQ(verworfen[0], (Verworfen{"appdata", "relativ/ordner", "gestalt: nicht-absolut"}));
}

// Folders that differ in case are two folders here: the refused one must not
// hide the other, or the data lands in the last fallback.
TEST_F(PathsTest, FolderInOtherCaseIsAnotherCandidate) {
  ::setenv("LOCALAPPDATA", (home() / ".LOCAL" / "share").c_str(), 1);
  auto nur_gross = [](const std::string& pfad) {
    if (pfad.find(".LOCAL") != std::string::npos) refuse(pfad);
  };
  EXPECT_EQ(nutzerordner("LOCALAPPDATA", "Quorvel", nur_gross), home() / ".local" / "share" / "Quorvel");
  EXPECT_EQ(nutzerordner_stand().gewaehlt[0].quelle, "profil-appdata");
  auto verworfen = nutzerordner_stand().verworfen;
  ASSERT_EQ(verworfen.size(), 1u);
  EXPECT_EQ(verworfen[0].quelle, "localappdata");
  EXPECT_EQ(verworfen[0].grund, "EACCES: Permission denied");
}

TEST_F(PathsTest, SameFolderSpelledTwiceIsOfferedOnce) {
  ::setenv("LOCALAPPDATA", (home() / "x" / ".." / ".local" / "share" / "").c_str(), 1);
  failing("LOCALAPPDATA", "Quorvel", refuse);
  auto verworfen = nutzerordner_stand().verworfen;
  ASSERT_EQ(verworfen.size(), 2u);
  EXPECT_EQ(verworfen[0].quelle, "localappdata");
  EXPECT_EQ(verworfen[1].quelle, "profil-direkt");
}

TEST_F(PathsTest, VariableWithoutProfilePlaceGetsNoProfileRelativeCandidate) {
  ::setenv("QUORVEL_TEST_ORT", (work() / "ort").c_str(), 1);
  failing("QUORVEL_TEST_ORT", "Quorvel", refuse);
  auto verworfen = nutzerordner_stand().verworfen;
  ASSERT_EQ(verworfen.size(), 2u);
  EXPECT_EQ(verworfen[0].quelle, "quorvel_test_ort");
  EXPECT_EQ(verworfen[1].quelle, "profil-direkt");
}

TEST_F(PathsTest, CandidateThatIsAFileFailsAndTheNextIsUsed) {
  std::ofstream(appdata() / "Quorvel") << "kein Ordner";
  EXPECT_EQ(nutzerordner("APPDATA", "Quorvel"), home() / ".config" / "Quorvel");
  auto verworfen = nutzerordner_stand().verworfen;
  ASSERT_EQ(verworfen.size(), 1u);
  EXPECT_EQ(verworfen[0].quelle, "appdata");
  EXPECT_EQ(verworfen[0].pfad, (appdata() / "Quorvel").string());
  EXPECT_EQ(verworfen[0].grund.rfind("E", 0), 0u);  // an errno name, then the message
}

TEST_F(PathsTest, TotalFailureTellsTheUserThisCallsRejectionsThenRaises) {
  ::setenv("APPDATA", "relativ", 1);
  failing("APPDATA", "Quorvel", refuse);  // another call's rejections
  ::setenv("LOCALAPPDATA", "C:\\Users\\x", 1);
  std::string text = failing("LOCALAPPDATA", "Quorvel", refuse);
  std::string expected =
      "\nQuorvel kann nicht starten\n"
      "Quorvel findet keinen Ordner, in dem es seine Daten ablegen kann.\n\n"
      "Windows meldet fuer %LOCALAPPDATA% einen Namen, unter dem sich nichts anlegen laesst, und "
      "keiner der Ausweichorte ging auch:\n"
      "  localappdata: C:\\Users\\x  (gestalt: nicht-absolut)\n"
      "  profil-appdata: " + (home() / ".local/share/Quorvel").string() + "  (EACCES: Permission denied)\n"
      "  profil-direkt: " + (home() / "Quorvel").string() + "  (EACCES: Permission denied)\n\n"
      "Das liegt am Windows-Profil, nicht an Quorvel. Ein Neustart des Rechners oder eine "
      "Anmeldung als anderer Benutzer hilft meistens.\n";
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(nutzerordner_stand().gewaehlt.empty());
  EXPECT_TRUE((std::is_base_of_v<std::system_error, KeinOrdner>));
}

TEST_F(PathsTest, NoCandidateAtAllIsSaidSo) {
  ::unsetenv("APPDATA");
  ::unsetenv("USERPROFILE");
  ::setenv("HOME", "/un//brauchbar", 1);
  std::string text = failing("APPDATA", "Quorvel");
  EXPECT_NE(text.find("ging auch:\n  (kein einziger Ort zu bilden)\n\n"), std::string::npos);
}

TEST_F(PathsTest, FullRecordStillListsEveryRejectionOfThisCall) {
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 70; ++i) {
    EXPECT_THROW(nutzerordner("APPDATA", "Quorvel", refuse), KeinOrdner);
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(nutzerordner_stand().verworfen.size(), 200u);
  std::string text = failing("APPDATA", "Quorvel", refuse);
  EXPECT_NE(text.find("  appdata: "), std::string::npos);
  EXPECT_NE(text.find("  profil-direkt: "), std::string::npos);
}

TEST_F(PathsTest, OtherErrorsOfTheHookAndTheWriteLockPassUnrecorded) {
  EXPECT_THROW(nutzerordner("APPDATA", "Quorvel",
                            [](const std::string&) { throw std::logic_error("kaputt"); }),
               std::logic_error);
  auto home = platform::account_home();
  ASSERT_TRUE(home.has_value());
  ::setenv("LOCALAPPDATA", (*home / ".local" / "share").c_str(), 1);
  EXPECT_THROW(nutzerordner("LOCALAPPDATA", "Quorvel"), schreibsperre::SperreVerletzt);
  auto stand = nutzerordner_stand();
  EXPECT_TRUE(stand.verworfen.empty());
  EXPECT_TRUE(stand.gewaehlt.empty());
}

TEST_F(PathsTest, BoxDecision) {
  // The test runner marks every test: no box.
  EXPECT_FALSE(kasten_zeigen());
  ::setenv(std::string(TESTLAUF_MARKE).c_str(), "", 1);
  ::unsetenv("QUORVEL_KEIN_KASTEN");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  EXPECT_TRUE(kasten_zeigen());
  ::setenv("QUORVEL_KEIN_KASTEN", "0", 1);
  EXPECT_FALSE(kasten_zeigen());
  ::setenv("QUORVEL_KEIN_KASTEN", "", 1);
  ::setenv("QT_QPA_PLATFORM", "  OffScreen ", 1);
  EXPECT_FALSE(kasten_zeigen());
}

TEST_F(PathsTest, EmergencyMessageGoesToStderrAndToTheBoxWhenAllowed) {
  std::vector<platform::MessageBoxShown> boxes;
  platform::set_message_box_sink([&](const platform::MessageBoxShown& b) { boxes.push_back(b); });
  ::testing::internal::CaptureStderr();
  notmeldung("Titel", "Text");
  EXPECT_TRUE(boxes.empty());  // test run: no box
  ::setenv(std::string(TESTLAUF_MARKE).c_str(), "", 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  notmeldung("Titel", "Text");
  std::string err = ::testing::internal::GetCapturedStderr();
  platform::set_message_box_sink({});
  EXPECT_EQ(err, "\nTitel\nText\n\nTitel\nText\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Titel");
  EXPECT_EQ(boxes[0].text, "Text");
  EXPECT_EQ(boxes[0].type, 16u);
}

TEST_F(PathsTest, ProgramFolder) {
  EXPECT_FALSE(is_frozen());
  EXPECT_TRUE(fs::exists(app_root() / "src" / "core" / "paths.h"));
  set_frozen_for_tests(true);
  EXPECT_TRUE(is_frozen());
  EXPECT_TRUE(fs::exists(app_root() / "core_tests"));
}

TEST_F(PathsTest, LiveRunNeedsExactlyOneInADevelopmentRun) {
  struct Fall {
    std::optional<std::string> wert;
    bool verpackt;
    bool live;
  };
  for (const Fall& f : std::vector<Fall>{{"1", false, true},
                                         {"1", true, false},
                                         {"true", false, false},
                                         {"01", false, false},
                                         {" 1", false, false},
                                         {"", false, false},
                                         {std::nullopt, false, false}}) {
    testing::ScopedEnv live("QUORVEL_LIVE", f.wert);
    set_frozen_for_tests(f.verpackt);
    EXPECT_EQ(ist_livemodus(), f.live) << f.wert.value_or("<unset>") << " packaged=" << f.verpackt;
  }
}

}  // namespace
}  // namespace quorvel::paths
