#include "modell_fixture.h"

namespace quorvel::model_manager {
namespace {

using PlanTest = ModellTest;

constexpr std::int64_t RESERVE = downloader::PLATZ_RESERVE;

TEST_F(PlanTest, OwnFolderCountsReceiptsAndResumableParts) {
  gemeinsam_gesperrt();
  struct Fall {
    const char* was;
    std::optional<std::int64_t> teil;
    bool datei, mit_beleg;
    std::int64_t remaining;
  };
  const Fall faelle[] = {
      {"nothing", std::nullopt, false, false, 5000},
      {"a shorter part", 2000, false, false, 3000},
      {"a part of full length", 5000, false, false, 5000},
      {"a longer part", 6000, false, false, 5000},
      {"an empty part", 0, false, false, 5000},
      {"a file without receipt", 1000, true, false, 4000},
      {"verified", std::nullopt, true, true, 0},
  };
  for (const Fall& f : faelle) {
    fs::remove_all(eigen().parent_path());
    fs::remove_all(_receipt_root());
    if (f.teil) ablegen(eigen().string() + ".part", std::string(static_cast<std::size_t>(*f.teil), 'x'));
    if (f.datei) ablegen(eigen(), ggml.inhalt());
    if (f.mit_beleg) {
      ASSERT_TRUE(asr_integrity::verify(eigen(), ggml.size, ggml.sha256, _receipt_root()));
    }
    Plan plan = download_plan("de", "cuda");
    ASSERT_EQ(plan.files.size(), 1u);
    const PlanDatei soll{eigen().string(), eigen().string() + ".part", ggml_url("de"), ggml.sha256,
                         ggml.size,        f.remaining,                f.mit_beleg};
    EXPECT_EQ(plan.files[0], soll) << f.was;
    EXPECT_EQ(plan.total, ggml.size) << f.was;
    EXPECT_EQ(plan.remaining, f.remaining) << f.was;
    EXPECT_EQ(plan.disk, f.remaining ? f.remaining + RESERVE : 0) << f.was;
  }
}

TEST_F(PlanTest, TheSharedFolderCountsThisUsersNeighbourFile) {
  fs::path stufe = paths::neben(gemeinsam().string(), STUFE);
  Plan plan = download_plan("de", "gpu");
  ASSERT_EQ(plan.files.size(), 1u);
  EXPECT_EQ(plan.files[0].path, gemeinsam().string());
  EXPECT_EQ(plan.files[0].part, stufe.string() + ".part");
  EXPECT_EQ(plan.disk, ggml.size + RESERVE);

  ablegen(gemeinsam().string() + ".part", std::string(4000, 'x'));  // not this user's
  ablegen(stufe.string() + ".part", std::string(1500, 'x'));
  EXPECT_EQ(download_plan("de", "gpu").remaining, ggml.size - 1500);

  ablegen(stufe, ggml.inhalt());
  ASSERT_TRUE(asr_integrity::verify(stufe, ggml.size, ggml.sha256, _receipt_root()));
  plan = download_plan("de", "gpu");
  EXPECT_EQ(plan.remaining, 0);
  EXPECT_EQ(plan.disk, 0);
  EXPECT_FALSE(plan.files[0].ready) << "the target name holds no file yet";
}

TEST_F(PlanTest, TheCpuRouteListsEveryPinnedFileWithItsHubAddress) {
  ablegen(cpu_eigen() / (cpu[0].name + ".part"), std::string(1000, 'x'));
  Plan plan = download_plan("de", "ct2");
  ASSERT_EQ(plan.files.size(), cpu.size());
  const auto& e = models_catalog::get("de");
  std::int64_t gesamt = 0;
  for (std::size_t i = 0; i < cpu.size(); ++i) {
    EXPECT_EQ(plan.files[i].path, (cpu_eigen() / cpu[i].name).string());
    EXPECT_EQ(plan.files[i].part, plan.files[i].path + ".part");
    EXPECT_EQ(plan.files[i].url, host.url("/" + *e.ct2_repo + "/resolve/" + *e.ct2_revision + "/" + cpu[i].name));
    EXPECT_EQ(plan.files[i].url, host.url(cpu[i].url_pfad));
    gesamt += cpu[i].size;
  }
  EXPECT_EQ(plan.total, gesamt);
  EXPECT_EQ(plan.remaining, gesamt - 1000);
}

TEST_F(PlanTest, RefusedRequests) {
  const std::pair<std::pair<const char*, const char*>, const char*> faelle[] = {
      {{"en", "gpu"}, "Qwen verwendet seine eigene Bereitstellung."},
      {{"de", "tpu"}, "Unbekannter Rechenweg: 'tpu'"},
      {{"fr", "cpu"}, nullptr},
  };
  for (const auto& [frage, text] : faelle) {
    try {
      download_plan(frage.first, frage.second, frage.first == std::string("fr") ? "legacy" : "full_v3");
      ADD_FAILURE() << frage.second;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), text ? text : "Dieses Modell verwendet keine verwalteten CT2-Dateien.");
    }
  }
}

TEST(PlanSummenTest, TheDiskNeedAppliesOnlyWhenSomethingIsToCome) {
  Plan leer = _plan_summen({});
  EXPECT_EQ(leer.total + leer.remaining + leer.disk, 0);
  Plan fertig = _plan_summen({{"a", "a.part", "u", "s", 10, 0, true}, {"b", "b.part", "u", "s", 20, 0, false}});
  EXPECT_EQ(fertig.total, 30);
  EXPECT_EQ(fertig.disk, 0);
  EXPECT_EQ(_plan_summen({{"a", "a.part", "u", "s", 10, 1, false}}).disk, 268435457);
}

}  // namespace
}  // namespace quorvel::model_manager
