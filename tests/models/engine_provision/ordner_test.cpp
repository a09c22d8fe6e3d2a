#include <gtest/gtest.h>

#include <chrono>

#include "dictation/engines/whispercpp/ordner_vertrauen.h"
#include "fixture.h"

namespace quorvel::engine_provision::testing {
namespace {

constexpr const char* ZEILE = "engine_provision: gemeinsamer Engine-Ordner wird nicht benutzt, eigene Kopie im Profil: ";

class OrdnerTest : public EngineProvisionTest {
 protected:
  std::vector<std::string> zeilen() const {
    std::vector<std::string> out;
    std::istringstream log(lesen(appdata() / "Quorvel" / "quorvel.log"));
    for (std::string z; std::getline(log, z);) {
      if (z.find("engine_provision:") != std::string::npos) out.push_back(z);
    }
    return out;
  }
  // The shared engine folder belongs to another account.
  void fremd() const {
    platform::set_security_for_tests(gemeinsam(), {platform::sid_from_text("S-1-5-21-7-7-7-1001"), std::nullopt});
  }
  void spaeter(int sekunden) const { uhr->advance(std::chrono::seconds(sekunden)); }
};

TEST_F(OrdnerTest, DevelopmentRunUsesTheOwnFolderOnly) {
  paths::set_frozen_for_tests(false);
  EXPECT_EQ(whisper_dir(), (paths::data_root() / "whisper").string());
  EXPECT_TRUE(zeilen().empty());
}

TEST_F(OrdnerTest, AUsableOwnEngineWinsAndAnEmptyOneDoesNot) {
  engine_ablegen(gemeinsam(), "cuda");
  engine_ablegen(eigen(), "cuda");
  EXPECT_EQ(whisper_dir(), eigen().string());
  schreiben(eigen() / _EXE_NAME, "");
  EXPECT_EQ(whisper_dir(), gemeinsam().string());
  EXPECT_EQ(whispercpp::gemeinsamer_ordner_unsicher(gemeinsam().string()), "");
}

TEST_F(OrdnerTest, PlantedSharedFoldersGiveAnOwnCopyAndOneLinePerReason) {
  struct Fall {
    std::string was;
    std::function<void()> pflanzen;
    std::string grund_enthaelt;
  };
  std::vector<Fall> faelle = {
      {"foreign owner", [this] { fremd(); }, " gehört S-1-5-21-7-7-7-1001"},
      {"writable", [this] { fs::permissions(gemeinsam().parent_path(), fs::perms(0777)); }, "darf schreiben"},
      {"entry not in marker", [this] { schreiben(gemeinsam() / "extra.dll", "x"); }, "extra.dll"},
  };
  for (const auto& f : faelle) {
    engine_ablegen(gemeinsam(), "cuda");
    f.pflanzen();
    auto vorher = zeilen().size();
    EXPECT_EQ(whisper_dir(), eigen().string()) << f.was;
    auto neu = zeilen();
    ASSERT_EQ(neu.size(), vorher + 1) << f.was;
    EXPECT_NE(neu.back().find(std::string("[----] ") + ZEILE), std::string::npos) << neu.back();
    EXPECT_NE(neu.back().find(f.grund_enthaelt), std::string::npos) << f.was << ": " << neu.back();
    // Asked again: the remembered verdict, no second line.
    EXPECT_EQ(whisper_dir(), eigen().string()) << f.was;
    EXPECT_EQ(zeilen().size(), vorher + 1) << f.was;
    platform::clear_security_for_tests();
    fs::remove_all(gemeinsam().parent_path());
    unsicher_vergessen();
  }
}

TEST_F(OrdnerTest, AVerdictLastsFiveMinutesWhileTheStampHolds) {
  engine_ablegen(gemeinsam(), "cuda");
  fremd();
  EXPECT_EQ(whisper_dir(), eigen().string());
  // Access rights are not part of the stamp: the verdict stands.
  platform::clear_security_for_tests();
  spaeter(299);
  EXPECT_EQ(whisper_dir(), eigen().string());
  spaeter(2);
  EXPECT_EQ(whisper_dir(), gemeinsam().string());
  EXPECT_EQ(zeilen().size(), 1u);

  // The same reason again after the time-out writes no line; a new one does.
  fremd();
  unsicher_vergessen();
  EXPECT_EQ(whisper_dir(), eigen().string());
  EXPECT_EQ(zeilen().size(), 2u);
  spaeter(301);
  EXPECT_EQ(whisper_dir(), eigen().string());
  EXPECT_EQ(zeilen().size(), 2u);
}

TEST_F(OrdnerTest, AChangedServerIsExaminedAgainAtOnce) {
  engine_ablegen(gemeinsam(), "cuda");
  EXPECT_EQ(whisper_dir(), gemeinsam().string());
  fremd();
  EXPECT_EQ(whisper_dir(), gemeinsam().string());
  schreiben(gemeinsam() / _EXE_NAME, "another server");
  EXPECT_EQ(whisper_dir(), eigen().string());
}

TEST_F(OrdnerTest, NothingInstalledYetJudgesTheSharedRoot) {
  fs::path wurzel = programdata() / "Quorvel";
  // Missing root: whoever creates it owns it.
  EXPECT_EQ(_gemeinsam_unsicher_pruefen(gemeinsam().string()), "");
  EXPECT_EQ(whisper_dir(), gemeinsam().string());

  fs::remove_all(wurzel);
  fs::create_directories(work() / "anderswo");
  fs::create_directory_symlink(work() / "anderswo", wurzel);
  EXPECT_EQ(_gemeinsam_unsicher_pruefen(gemeinsam().string()), wurzel.string() + " ist eine Verknüpfung");
  EXPECT_EQ(whisper_dir(), eigen().string());

  fs::remove(wurzel);
  fs::create_directories(wurzel);
  platform::set_token_user_for_tests(std::string());
  EXPECT_EQ(_gemeinsam_unsicher_pruefen(gemeinsam().string()), "eigene Benutzerkennung nicht lesbar");
}

}  // namespace
}  // namespace quorvel::engine_provision::testing
