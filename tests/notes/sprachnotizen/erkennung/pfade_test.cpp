#include "notes/sprachnotizen/erkennung/pfade.h"

#include "data_folders.h"
#include "scoped_env.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::sprachnotizen::erkennung {
namespace {

namespace fs = std::filesystem;

std::string einstellung_fuer(const fs::path& p) { return "{\"modell_weckwort\": \"" + p.string() + "\"}"; }

class NotizPfade : public testing::DataFolderTest {
 protected:
  fs::path datei_an(const fs::path& p) {
    testing::write_file(p, "x");
    return p;
  }
  Abfragen abfragen(std::optional<fs::path> exe, std::optional<fs::path> haupt) {
    Abfragen a;
    a.server_exe = [exe] {
      if (!exe) throw std::runtime_error("keine Engine");
      return *exe;
    };
    a.haupt_modell = [haupt] { return haupt.value_or(fs::path()); };
    a.daten_wurzel = [this] { return work() / "wurzel"; };
    a.echtes_appdata = [this] { return std::optional(work() / "echt"); };
    return a;
  }
  fs::path modelle() { return work() / "wurzel" / "models"; }
};

TEST_F(NotizPfade, WithoutEngineOnlyTheOwnModelFolderIsSearched) {
  const fs::path tiny = datei_an(modelle() / "ggml-tiny.bin");
  EXPECT_EQ(standard_pfade(abfragen(std::nullopt, std::nullopt)), (Pfade{std::nullopt, std::nullopt, tiny}));
  // A failing folder query only drops that folder.
  Abfragen a = abfragen(std::nullopt, std::nullopt);
  a.daten_wurzel = []() -> fs::path { throw std::runtime_error("kein Ordner"); };
  EXPECT_EQ(standard_pfade(a).weck, std::nullopt);
}

TEST_F(NotizPfade, TheFileNameRanksBeforeTheFolder) {
  const fs::path exe = datei_an(work() / "engine" / "whisper-server");
  const fs::path haupt = datei_an(work() / "haupt" / "ggml-large.bin");
  datei_an(work() / "haupt" / "ggml-small.bin");
  const fs::path base = datei_an(modelle() / "ggml-base.bin");
  EXPECT_EQ(standard_pfade(abfragen(exe, haupt)), (Pfade{exe, haupt, base}));
}

TEST_F(NotizPfade, TheMainModelIsNeverTheWakeModel) {
  const fs::path haupt = datei_an(work() / "haupt" / "ggml-base.bin");
  const fs::path tiny = datei_an(work() / "haupt" / "ggml-tiny.bin");
  EXPECT_EQ(standard_pfade(abfragen(std::nullopt, haupt)).weck, tiny);
  // The same file through a link is still the main model.
  fs::create_directories(modelle());
  fs::create_symlink(haupt, modelle() / "ggml-base.bin");
  fs::remove(tiny);
  EXPECT_EQ(standard_pfade(abfragen(std::nullopt, haupt)).weck, std::nullopt);
  // A folder of that name is no candidate.
  fs::create_directories(work() / "leer" / "ggml-base.bin");
  EXPECT_EQ(weck_modell_suchen({work() / "leer"}), std::nullopt);
}

TEST_F(NotizPfade, OlderAppSettingsInTheirThreePlaces) {
  const fs::path haupt = datei_an(work() / "haupt" / "ggml-large.bin");
  const fs::path weck = datei_an(work() / "alt" / "klein.bin");
  const fs::path eigen = work() / "eigen";
  const fs::path appdata = work() / "appdata-alt";
  testing::ScopedEnv env_eigen("QUORVEL_NOTIZEN_DATEN", eigen.string());
  testing::ScopedEnv env_appdata("APPDATA", appdata.string());
  const auto einstellungen = [](const fs::path& ordner, const std::string& inhalt) {
    testing::write_file(ordner / "einstellungen.json", inhalt);
  };
  const auto weck_von = [&] { return standard_pfade(abfragen(std::nullopt, haupt)).weck; };
  // No settings file in the first place: the second one counts.
  einstellungen(appdata / "Quorvel Notizen", einstellung_fuer(weck));
  EXPECT_EQ(weck_von(), weck);
  einstellungen(eigen, "{kaputt");
  EXPECT_EQ(weck_von(), weck);
  einstellungen(eigen, R"({"modell_weckwort": ""})");
  EXPECT_EQ(weck_von(), weck);
  einstellungen(eigen, R"({"modell_weckwort": "klein.bin"})");  // relative: never read against our folder
  EXPECT_EQ(weck_von(), weck);
  einstellungen(eigen, einstellung_fuer(haupt));
  EXPECT_EQ(weck_von(), std::nullopt);
  fs::remove(eigen / "einstellungen.json");
  einstellungen(appdata / "Quorvel Notizen", einstellung_fuer(work() / "fehlt.bin"));
  einstellungen(work() / "echt" / "Quorvel Notizen", einstellung_fuer(weck));
  EXPECT_EQ(weck_von(), weck);
  Abfragen ohne_echt = abfragen(std::nullopt, haupt);
  ohne_echt.echtes_appdata = []() -> std::optional<fs::path> { throw std::runtime_error("Windows sagt nein"); };
  EXPECT_EQ(standard_pfade(ohne_echt).weck, std::nullopt);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::erkennung
