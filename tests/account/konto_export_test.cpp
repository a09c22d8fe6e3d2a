#include "account/konto_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "konto_ops_fixture.h"
#include "platform/shell_open.h"
#include "test_files.h"

namespace quorvel::testing {
namespace {

using account::Json;
namespace ke = account::konto_export;
namespace fs = std::filesystem;

class KontoExport : public AngemeldetOpsTest {
 protected:
  void SetUp() override {
    AngemeldetOpsTest::SetUp();
    fs::create_directories(work());
  }
  void TearDown() override {
    platform::sim_shell_leeren();
    AngemeldetOpsTest::TearDown();
  }
  static std::vector<std::string> namen(const fs::path& ordner) {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(ordner)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
  void xdg_downloads(const std::string& zeile) {
    fs::create_directories(root_config());
    std::ofstream(root_config() / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n" << zeile << "\n";
  }
  fs::path root_config() const { return fs::path(std::getenv("XDG_CONFIG_HOME")); }
};

TEST_F(KontoExport, TheFreeNameCountsUpPastFilesAndFoldersOfThatName) {
  const fs::path o = work();
  EXPECT_EQ(ke::ziel_pfad(o, "2026-03-07"), o / "Quorvel-Kontodaten-2026-03-07.json");
  write_file(o / "Quorvel-Kontodaten-2026-03-07.json", "{}");
  EXPECT_EQ(ke::ziel_pfad(o, "2026-03-07"), o / "Quorvel-Kontodaten-2026-03-07 (2).json");
  fs::create_directory(o / "Quorvel-Kontodaten-2026-03-07 (2).json");
  EXPECT_EQ(ke::ziel_pfad(o, "2026-03-07"), o / "Quorvel-Kontodaten-2026-03-07 (3).json");
  EXPECT_EQ(namen(o).size(), 2U) << "naming creates nothing";
}

TEST_F(KontoExport, TheDownloadsFolderFollowsTheDesktopThenTheProfile) {
  const fs::path profil = home();
  fs::create_directories(profil);
  EXPECT_EQ(ke::downloads_ordner(), profil) << "no Downloads anywhere";
  fs::create_directories(profil / "Downloads");
  EXPECT_EQ(ke::downloads_ordner(), profil / "Downloads");
  xdg_downloads("XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"");
  EXPECT_EQ(ke::downloads_ordner(), profil / "Downloads") << "the desktop's folder does not exist";
  fs::create_directories(profil / "Herunterladen");
  EXPECT_EQ(ke::downloads_ordner(), profil / "Herunterladen");
}

TEST_F(KontoExport, TwoExportsOnADayGiveTwoFilesInTheDownloadsFolder) {
  fs::create_directories(home() / "Downloads");
  skript("/konto/export", {{200, {{"daten", {{"a", 1}}}}}, {200, {{"daten", {{"a", 2}}}}}});
  const Json erste = ke::exportieren(anna, "pw", "   ");
  const Json zweite = ke::exportieren(anna, "pw", (home() / "Downloads").string());
  ASSERT_EQ(erste["code"], "");
  ASSERT_EQ(zweite["code"], "");
  const std::string heute = fs::path(erste["pfad"].get<std::string>()).filename().string().substr(19, 10);
  EXPECT_EQ(namen(home() / "Downloads"), (std::vector<std::string>{"Quorvel-Kontodaten-" + heute + " (2).json",
                                                                   "Quorvel-Kontodaten-" + heute + ".json"}));
  EXPECT_EQ(zweite, (Json{{"ok", true}, {"code", ""},
                          {"pfad", (home() / "Downloads" / ("Quorvel-Kontodaten-" + heute + " (2).json")).string()}}));
  EXPECT_EQ(read_file(zweite["pfad"].get<std::string>()), "{\r\n  \"a\": 2\r\n}");
}

TEST_F(KontoExport, RefusalsAndFolderFaultsComeBackAsCodesWithoutAPath) {
  skript("/konto/export", {{429, {{"code", "x"}}}, {200, {{"daten", {{"a", 1}}}}}});
  const struct {
    const char* name;
    std::string passwort, ordner, code;
  } faelle[] = {
      {"missing folder", "pw", (work() / "fehlt").string(), "ordner"},
      {"relative folder", "pw", ".", "ordner"},
      {"a URL", "pw", "file://" + work().string(), "ordner"},
      {"empty password", "", work().string(), "reauth_failed"},
      {"throttled", "pw", work().string(), "rate_limited"},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(ke::exportieren(anna, f.passwort, f.ordner), (Json{{"ok", false}, {"code", f.code}, {"pfad", ""}})) << f.name;
  EXPECT_EQ(anfragen_an("/konto/export").size(), 1U);
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Flush ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  EXPECT_EQ(ke::exportieren(anna, "pw", work().string())["code"], "ordner");
  EXPECT_TRUE(namen(work()).empty());
}

// Only an existing folder named by an absolute path is written into; the
// name the export gives its file stays inside it.
TEST_F(KontoExport, AChosenFolderIsAnExistingAbsoluteFolderAndHoldsTheFile) {
  fs::create_directories(work() / "unter");
  write_file(work() / "datei.txt", "x");
  const struct {
    const char* name;
    std::string ordner;
    std::optional<fs::path> ergebnis;
  } faelle[] = {
      {"the folder", work().string(), work()},
      {"with a trailing separator", (work() / "unter" / "").string(), work() / "unter"},
      {"with dot segments", (work() / "unter" / ".." / "." / "unter").string(), work() / "unter"},
      {"relative", ".", std::nullopt},
      {"relative below", "unter", std::nullopt},
      {"a URL", "file://" + work().string(), std::nullopt},
      {"a file", (work() / "datei.txt").string(), std::nullopt},
      {"missing", (work() / "fehlt").string(), std::nullopt},
      {"dot segments to a missing folder", (work() / "fehlt" / ".." / "fehlt2").string(), std::nullopt},
      {"a NUL inside", work().string() + std::string("\0/x", 3), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(ke::gewaehlter_ordner(f.ordner), f.ergebnis) << f.name;

  skript("/konto/export", {{200, {{"daten", {{"a", 1}}}}}});
  const Json e = ke::exportieren(anna, "pw", (work() / "unter" / ".." / "unter" / "").string());
  ASSERT_EQ(e["code"], "") << e.dump();
  EXPECT_EQ(fs::path(e["pfad"].get<std::string>()).parent_path(), work() / "unter");
  EXPECT_EQ(namen(work() / "unter").size(), 1U);
}

TEST_F(KontoExport, TheFileManagerGetsTheNormalisedPathWithoutQuotes) {
  ke::im_explorer_zeigen("/tmp/a//b/./c/../Quorvel-\"x\".json");
  EXPECT_EQ(platform::sim_shell_geoeffnet(), std::vector<std::string>{"select:/tmp/a/b/Quorvel-x.json"});
}

}  // namespace
}  // namespace quorvel::testing
