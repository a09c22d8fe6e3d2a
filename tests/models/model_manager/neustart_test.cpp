#include "modell_fixture.h"

namespace quorvel::model_manager {
namespace {

using downloader::fehler_von;
using Liste = std::vector<std::string>;

class NeustartTest : public ModellTest {
 protected:
  std::string stufe() const { return paths::neben(gemeinsam().string(), STUFE); }
  std::string fremde_stufe() const { return gemeinsam().string() + ".0badc0de.neu"; }
};

TEST_F(NeustartTest, TheOwnFolderLosesOnlyTheTargetsPartFile) {
  gemeinsam_gesperrt();
  EXPECT_EQ(restart_partial_download("de", "gpu"), Liste{});
  ablegen(eigen(), ggml.inhalt());
  ablegen(eigen().string() + ".part", "abc");
  EXPECT_EQ(restart_partial_download("de", "cuda"), Liste{eigen().string() + ".part"});
  EXPECT_EQ(testing::read_file(eigen()), ggml.inhalt());
  EXPECT_EQ(teil_pfade(eigen().string()), Liste{eigen().string() + ".part"});
}

TEST_F(NeustartTest, TheSharedFolderLosesOnlyThisUsersUnfinishedNeighbourFiles) {
  ablegen(stufe() + ".part", "abc");
  ablegen(stufe(), "kaputt");
  ablegen(gemeinsam().string() + ".part", "unowned");
  ablegen(fremde_stufe(), "other user");
  ablegen(fremde_stufe() + ".part", "other user");
  EXPECT_EQ(restart_partial_download("de", "gpu"), (Liste{stufe() + ".part", stufe()}));
  for (const std::string& bleibt : {gemeinsam().string() + ".part", fremde_stufe(), fremde_stufe() + ".part"}) {
    EXPECT_TRUE(fs::exists(bleibt)) << bleibt;
  }
  EXPECT_EQ(teil_pfade(gemeinsam().string()), (Liste{stufe() + ".part", stufe(), gemeinsam().string() + ".part"}));

  // a complete neighbour file is kept, and receipted by the check
  ablegen(stufe(), ggml.inhalt());
  ablegen(stufe() + ".part", "abc");
  EXPECT_EQ(restart_partial_download("de", "gpu"), Liste{stufe() + ".part"});
  EXPECT_TRUE(beleg(stufe(), ggml));
}

// The own path is not the selected target: without work files of its own
// it is not even locked (its lock is held here, which would block).
TEST_F(NeustartTest, ACandidateWithoutOwnWorkFilesIsNotLocked) {
  ASSERT_EQ(ggml_local_path("de"), gemeinsam().string());
  ASSERT_TRUE(_lock_for(eigen().string()).try_lock());
  EXPECT_EQ(restart_partial_download("de", "gpu"), Liste{});
  _lock_for(eigen().string()).unlock();
  ablegen(eigen().string() + ".part", "abc");
  fs::create_directories(stufe() + ".part");  // a folder of a part file's name
  EXPECT_EQ(restart_partial_download("de", "gpu"), Liste{eigen().string() + ".part"});
  EXPECT_TRUE(fs::is_directory(stufe() + ".part"));
}

TEST_F(NeustartTest, AFileThatCannotBeRemovedFailsAndReleasesTheLocks) {
  gemeinsam_gesperrt();
  ablegen(eigen().string() + ".part", "abc");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Remove ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
  });
  auto e = fehler_von([&] { restart_partial_download("de", "gpu"); });
  EXPECT_STREQ(e.what(), "Die eigene Teildatei lässt sich nicht entfernen.");
  EXPECT_EQ(e.grund, downloader::GRUND_GESPERRT);
  EXPECT_TRUE(e.ursache);
  file_ops::set_fault_injector({});
  ASSERT_TRUE(_lock_for(eigen().string()).try_lock());
  _lock_for(eigen().string()).unlock();
  EXPECT_EQ(restart_partial_download("de", "gpu"), Liste{eigen().string() + ".part"});
}

TEST_F(NeustartTest, TheCpuRouteRemovesPartFilesInTheOwnFolderOnly) {
  fs::path cache = snapshot(home() / ".cache" / "huggingface" / "hub");
  cpu_ablegen(cache, true);
  ablegen(cache / (cpu[0].name + ".part"), "abc");
  ablegen(cpu_eigen() / (cpu[0].name + ".part"), "abc");
  ablegen(cpu_eigen() / (cpu[2].name + ".part"), "abc");
  ablegen(cpu_eigen() / cpu[1].name, cpu[1].inhalt());
  EXPECT_EQ(restart_partial_download("de", "ct2"), (Liste{(cpu_eigen() / cpu[0].name).string() + ".part",
                                                          (cpu_eigen() / cpu[2].name).string() + ".part"}));
  EXPECT_TRUE(fs::exists(cache / (cpu[0].name + ".part")));
  EXPECT_TRUE(fs::exists(cpu_eigen() / cpu[1].name));
  EXPECT_EQ(restart_partial_download("fr", "cpu", "legacy"), Liste{}) << "no pinned CPU files";
}

TEST_F(NeustartTest, RefusalsComeBeforeAnyLockOrRemoval) {
  const fs::path ordner = cpu_eigen();
  ablegen(ordner / (cpu[0].name + ".part"), "abc");
  struct Fall {
    const char* was;
    std::function<void(models_catalog::Katalog&)> aenderung;
    const char* lang;
    const char* backend;
    const char* text;
  };
  const Fall faelle[] = {
      {"qwen", {}, "en", "gpu", "Qwen verwendet seine eigene Bereitstellung."},
      {"route", {}, "de", "tpu", "Unbekannter Rechenweg: 'tpu'"},
      {"name", [](auto& k) { (*k.CATALOG[1].second.ct2_files)[1].first = "a\\b"; }, "de", "cpu",
       "Ungültiger Name im CPU-Modellmanifest."},
      {"outside", [](auto& k) { k.CATALOG[1].second.ct2_rel = "models/../../fremd"; }, "de", "cpu",
       "CPU-Arbeitsdateien liegen außerhalb der eigenen Modellablage."},
  };
  for (const Fall& f : faelle) {
    if (f.aenderung) katalog_aendern(f.aenderung);
    try {
      restart_partial_download(f.lang, f.backend);
      ADD_FAILURE() << f.was;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), f.text) << f.was;
    }
  }
  EXPECT_TRUE(fs::exists(ordner / (cpu[0].name + ".part")));
  EXPECT_FALSE(fs::exists(ordner.string() + ".download.lock"));
}

}  // namespace
}  // namespace quorvel::model_manager
