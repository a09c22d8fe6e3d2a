#include <cstdlib>

#include "fixture.h"
#include "scoped_env.h"

namespace quorvel::parakeet_provision::testing {
namespace {

using Meldungen = std::vector<std::pair<std::int64_t, std::int64_t>>;

downloader::Progress mitschreiben(Meldungen& meldungen) {
  downloader::Progress p;
  p.report = [&meldungen](std::int64_t done, std::int64_t total) { meldungen.emplace_back(done, total); };
  return p;
}

TEST(AnteilTest, TwoTransfersShareOneBarThatNeverFallsBackOrOvershoots) {
  Meldungen m;
  Anteil anteil(mitschreiben(m), 300);
  auto erste = anteil.fuer(100);
  erste.report(40, 100);
  erste.report(10, 100);  // a second pass over the file
  erste.report(100, 100);
  anteil.fertig(100);
  auto zweite = anteil.fuer(200);
  zweite.report(0, 200);
  zweite.report(150, 200);
  zweite.report(900, 200);
  EXPECT_EQ(m, (Meldungen{{40, 300}, {40, 300}, {100, 300}, {100, 300}, {250, 300}, {300, 300}}));
}

TEST(AnteilTest, WithoutPlannedTotalEachReportNamesItsOwnTotal) {
  Meldungen m;
  Anteil anteil(mitschreiben(m), 0);
  anteil.fuer(50).report(5, 0);  // no total from the transfer: its planned size
  anteil.fertig(50);
  anteil.fuer(70).report(10, 30);
  EXPECT_EQ(m, (Meldungen{{5, 50}, {60, 80}}));
}

TEST(AnteilTest, AbsentCallbackHearsNothingAndHooksAreCarried) {
  Anteil stumm({}, 10);
  EXPECT_NO_THROW(stumm.fuer(10).report(5, 10));
  std::string phase;
  downloader::Progress p;
  p.report = [](std::int64_t, std::int64_t) {};
  p.phase = [&phase](const std::string& name) { phase = name; };
  Anteil anteil(p, 10);
  anteil.fuer(10).phase("verifying");
  EXPECT_EQ(phase, "verifying");
}

class PaketOrdnerTest : public ParakeetTest {};

TEST_F(PaketOrdnerTest, EnvironmentOverrideIsTrimmedAndBlankIsIgnored) {
  gemeinsam_gesperrt();
  {
    quorvel::testing::ScopedEnv env(std::string(UMGEBUNG_MODELL), "  /gibt/es/nicht  ");
    EXPECT_EQ(modell_dir(), "/gibt/es/nicht");
  }
  {
    quorvel::testing::ScopedEnv env(std::string(UMGEBUNG_MODELL), "   ");
    EXPECT_EQ(modell_dir(), eigen().string());
  }
}

TEST_F(PaketOrdnerTest, EmptyEncoderOwnLosesToCompleteSharedCopy) {
  write_file(eigen() / "encoder-model.int8.onnx", "");
  modell_ablegen(gemeinsam());
  EXPECT_EQ(modell_dir(), gemeinsam().string());
}

TEST_F(PaketOrdnerTest, WithNothingAnywhereTheWritableSharedFolderIsChosen) {
  EXPECT_EQ(modell_dir(), gemeinsam().string());
  EXPECT_EQ(laufzeit_dir(), gemeinsam(LAUFZEIT_REL).string());
  paths::schreibprobe_vergessen();
  gemeinsam_gesperrt();
  EXPECT_EQ(modell_dir(), eigen().string());
}

TEST_F(PaketOrdnerTest, RuntimeFolderCountsByItsOnnxRuntimeEntryFile) {
  gemeinsam_gesperrt();
  laufzeit_ablegen(gemeinsam(LAUFZEIT_REL));
  EXPECT_EQ(laufzeit_dir(), gemeinsam(LAUFZEIT_REL).string());
  EXPECT_TRUE(_laufzeit_da(gemeinsam(LAUFZEIT_REL).string()));
  EXPECT_FALSE(_laufzeit_da(eigen(LAUFZEIT_REL).string()));
}

TEST(LaufzeitAssetTest, CarriesTheBuildTagBetweenPatternParts) {
  std::string asset = laufzeit_asset();
  EXPECT_TRUE(asset.starts_with("parakeet-laufzeit-win-x64-ort1")) << asset;
  EXPECT_TRUE(asset.ends_with(".zip")) << asset;
  EXPECT_EQ(asset.find('{'), std::string::npos);
}

}  // namespace
}  // namespace quorvel::parakeet_provision::testing
