#include "notes/sprachnotizen/erkennung_pfade.h"

#include "data_folders.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace quorvel::sprachnotizen::erkennung_pfade {
namespace {

namespace fs = std::filesystem;
using einstellungen::Einstellungen;
using testing::write_file;

class NotizErkennungPfade : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    bin_ = work() / "std" / "bin";
    modelle_ = work() / "std" / "models";
    write_file(bin_ / "whisper-server", "exe");
    write_file(modelle_ / "ggml-large.bin", "gross");
    abfragen_.server_exe = [this] { return bin_ / "whisper-server"; };
    abfragen_.haupt_modell = [this] { return modelle_ / "ggml-large.bin"; };
    abfragen_.daten_wurzel = [this] { return work() / "leer"; };
    abfragen_.echtes_appdata = [] { return std::optional<fs::path>(); };
  }
  erkennung::Pfade pfade(const Einstellungen& e) const { return erkennung_pfade(e, abfragen_); }
  fs::path bin_, modelle_;
  erkennung::Abfragen abfragen_;
};

TEST_F(NotizErkennungPfade, WithoutSettingsTheDictationsFilesAreUsed) {
  write_file(modelle_ / "ggml-tiny.bin", "klein bei haupt");
  write_file(bin_ / "ggml-small.bin", "klein beim server");
  const erkennung::Pfade p = pfade(Einstellungen{});
  EXPECT_EQ(p.exe, bin_ / "whisper-server");
  EXPECT_EQ(p.haupt, modelle_ / "ggml-large.bin");
  // The preferred name wins over the folder order.
  EXPECT_EQ(p.weck, modelle_ / "ggml-tiny.bin");
  fs::remove(modelle_ / "ggml-tiny.bin");
  EXPECT_EQ(pfade(Einstellungen{}).weck, bin_ / "ggml-small.bin");
}

TEST_F(NotizErkennungPfade, AnEngineFolderCountsOnlyWithItsProgram) {
  const fs::path engine = work() / "engine";
  write_file(engine / "ggml-base.bin", "x");
  write_file(bin_ / "eigen.bin", "beim server");
  Einstellungen e;
  e.engine_ordner = engine.string();
  e.modell_haupt = "eigen.bin";
  erkennung::Pfade p = pfade(e);
  EXPECT_EQ(p.exe, bin_ / "whisper-server");
  EXPECT_EQ(p.haupt, bin_ / "eigen.bin");
  write_file(engine / "whisper-server", "exe");
  write_file(engine / "eigen.bin", "in der engine");
  abfragen_.server_exe = [] { return fs::path("/nirgends/whisper-server"); };
  e.engine_ordner = " " + engine.string() + " ";
  p = pfade(e);
  EXPECT_EQ(p.exe, engine / "whisper-server");
  EXPECT_EQ(p.haupt, engine / "eigen.bin");
  EXPECT_EQ(p.weck, engine / "ggml-base.bin");
}

TEST_F(NotizErkennungPfade, ModelsThatAreNotThereFallBack) {
  for (const char* haupt : {"fehlt.bin", "/fehlt/ganz.bin", "   "}) {
    Einstellungen e;
    e.modell_haupt = haupt;
    e.modell_weckwort = "/fehlt/weck.bin";
    const erkennung::Pfade p = pfade(e);
    EXPECT_EQ(p.haupt, modelle_ / "ggml-large.bin") << haupt;
    EXPECT_EQ(p.weck, std::nullopt) << haupt;
  }
  write_file(work() / "eigen" / "haupt.bin", "h");
  Einstellungen e;
  e.modell_haupt = "  " + (work() / "eigen" / "haupt.bin").string() + "\t";
  EXPECT_EQ(pfade(e).haupt, work() / "eigen" / "haupt.bin");
}

TEST_F(NotizErkennungPfade, TheWakeModelIsNeverTheMainModel) {
  fs::create_symlink(modelle_ / "ggml-large.bin", work() / "verweis.bin");
  for (const fs::path& weck : {modelle_ / "ggml-large.bin", work() / "verweis.bin"}) {
    Einstellungen e;
    e.modell_weckwort = weck.string();
    EXPECT_EQ(pfade(e).weck, std::nullopt) << weck;
  }
  write_file(work() / "weck.bin", "w");
  Einstellungen e;
  e.modell_weckwort = (work() / "weck.bin").string();
  const Einstellungen vorher = e;
  EXPECT_EQ(pfade(e).weck, work() / "weck.bin");
  EXPECT_EQ(als_json(e), als_json(vorher));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::erkennung_pfade
