#include "core/file_ops.h"
#include "core/sha256.h"
#include "data_folders.h"
#include "notes/sprachnotizen/einstellungen.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quorvel::sprachnotizen::einstellungen {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class NotizUmzug : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    modelle_ = work() / "Quorvel" / "models";
    fs::create_directories(modelle_);
  }
  void TearDown() override {
    setze_freier_platz({});
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  // The free space the volume reports, and which folders were measured.
  void platz(std::uint64_t frei) {
    setze_freier_platz([this, frei](const fs::path& p) {
      gemessen_.push_back(p);
      return std::optional<std::uint64_t>(frei);
    });
  }
  std::vector<fs::path> gemessen_;
  fs::path modelle_;
};

TEST_F(NotizUmzug, CleaningKeepsOnlyOwnPlaces) {
  write_file(work() / "alt" / "engine" / "weck.bin", "w");
  write_file(work() / "alt" / "fern.bin", "w");
  write_file(modelle_ / "klein.bin", "k");
  const std::string eltern = modelle_.parent_path().string();
  const struct {
    std::optional<std::string> engine, haupt, weck;
    std::optional<std::string> haupt_danach, weck_danach, marke;
  } faelle[] = {
      {"/irgendwo", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "ggml.bin", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, eltern + "/ggml.bin", std::nullopt, eltern + "/ggml.bin", std::nullopt, std::nullopt},
      {std::nullopt, "   ", std::nullopt, "   ", std::nullopt, std::nullopt},
      {std::nullopt, "/fremd/ggml.bin", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {(work() / "alt" / "engine").string(), std::nullopt, "weck.bin", std::nullopt, std::nullopt,
       (work() / "alt" / "engine" / "weck.bin").string()},
      {std::nullopt, std::nullopt, "weck.bin", std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, (modelle_ / "klein.bin").string(), std::nullopt, (modelle_ / "klein.bin").string(),
       std::nullopt},
      {std::nullopt, std::nullopt, eltern + "/klein.bin", std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, (work() / "alt" / "fern.bin").string(), std::nullopt, std::nullopt,
       (work() / "alt" / "fern.bin").string()},
      {std::nullopt, std::nullopt, "/fehlt/weck.bin", std::nullopt, std::nullopt, std::nullopt},
  };
  int i = 0;
  for (const auto& f : faelle) {
    Einstellungen e;
    e.engine_ordner = f.engine;
    e.modell_haupt = f.haupt;
    e.modell_weckwort = f.weck;
    e.fremd_setzen(UMZUG, "\"/alt/marke\"");
    uebernahme_bereinigen(e, modelle_);
    EXPECT_EQ(e.engine_ordner, std::nullopt) << i;
    EXPECT_EQ(e.modell_haupt, f.haupt_danach) << i;
    EXPECT_EQ(e.modell_weckwort, f.weck_danach) << i;
    EXPECT_EQ(e.fremd_wert(UMZUG),
              f.marke ? std::optional<std::string>(nlohmann::ordered_json(*f.marke).dump()) : std::nullopt)
        << i;
    ++i;
  }
}

TEST_F(NotizUmzug, ContainmentOfPaths) {
  fs::create_directories(work() / "Modelle2");
  fs::create_symlink(modelle_, work() / "verknuepft");
  EXPECT_TRUE(liegt_in(modelle_, modelle_));
  EXPECT_TRUE(liegt_in(modelle_ / "a" / "b.bin", modelle_));
  EXPECT_FALSE(liegt_in(work() / "Quorvel" / "models2" / "b.bin", modelle_));
  EXPECT_TRUE(liegt_in(work() / "Quorvel" / "MODELS" / "b.bin", modelle_));
  EXPECT_TRUE(liegt_in(work() / "verknuepft" / "b.bin", modelle_));
  EXPECT_FALSE(liegt_in(modelle_ / ".." / "x.bin", modelle_));
}

TEST_F(NotizUmzug, AMissingSourceMovesNothing) {
  platz(1ull << 40);
  const fs::path ordner = work() / "neu" / "models";
  EXPECT_EQ(weckmodell_umziehen(work() / "fehlt.bin", ordner), std::nullopt);
  EXPECT_FALSE(fs::exists(ordner));
  EXPECT_TRUE(gemessen_.empty());
}

TEST_F(NotizUmzug, CopyIsVerifiedAndTheSourceStays) {
  platz(1ull << 40);
  const fs::path quelle = work() / "alt" / "weck.bin";
  write_file(quelle, "kleines Modell");
  const auto zeit = fs::last_write_time(quelle);
  const fs::path ordner = work() / "neu" / "models";
  EXPECT_EQ(weckmodell_umziehen(quelle, ordner), ordner / "weck.bin");
  EXPECT_EQ(read_file(ordner / "weck.bin"), "kleines Modell");
  EXPECT_EQ(gemessen_, (std::vector<fs::path>{work()}));  // the nearest folder that exists
  EXPECT_EQ(read_file(quelle), "kleines Modell");
  EXPECT_EQ(fs::last_write_time(quelle), zeit);
  EXPECT_FALSE(fs::exists(ordner / "weck.bin.teil"));

  // The same file already there: no copy and no measuring.
  gemessen_.clear();
  const auto ziel_zeit = fs::last_write_time(ordner / "weck.bin");
  EXPECT_EQ(weckmodell_umziehen(quelle, ordner), ordner / "weck.bin");
  EXPECT_TRUE(gemessen_.empty());
  EXPECT_EQ(fs::last_write_time(ordner / "weck.bin"), ziel_zeit);
}

TEST_F(NotizUmzug, AnotherFileOfTheNameStays) {
  platz(1ull << 40);
  const fs::path quelle = work() / "alt" / "weck.bin";
  write_file(quelle, "neu");
  write_file(modelle_ / "weck.bin", "anders");
  const std::string summe = sha256::hex("neu");
  const fs::path erwartet = modelle_ / ("weck-" + summe.substr(0, 8) + ".bin");
  EXPECT_EQ(weckmodell_umziehen(quelle, modelle_), erwartet);
  EXPECT_EQ(read_file(modelle_ / "weck.bin"), "anders");
  EXPECT_EQ(read_file(erwartet), "neu");
  EXPECT_EQ(weckmodell_umziehen(quelle, modelle_), erwartet);
  // A third file under the prefixed name: a longer prefix, nothing destroyed.
  write_file(erwartet, "noch anders");
  const fs::path laenger = modelle_ / ("weck-" + summe.substr(0, 12) + ".bin");
  EXPECT_EQ(weckmodell_umziehen(quelle, modelle_), laenger);
  EXPECT_EQ(read_file(erwartet), "noch anders");
  EXPECT_EQ(read_file(laenger), "neu");
}

TEST_F(NotizUmzug, SpaceIsCheckedAtTheReserve) {
  const fs::path quelle = work() / "alt" / "weck.bin";
  write_file(quelle, std::string(1000, 'x'));
  platz(1000 + UMZUG_RESERVE);
  EXPECT_EQ(weckmodell_umziehen(quelle, modelle_), modelle_ / "weck.bin");
  fs::remove(modelle_ / "weck.bin");
  platz(1000 + UMZUG_RESERVE - 1);
  try {
    weckmodell_umziehen(quelle, modelle_);
    ADD_FAILURE() << "kein Fehler";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device);
    EXPECT_EQ(e.path1(), modelle_);
    EXPECT_NE(std::string(e.what()).find("Zu wenig Speicherplatz für das Hörmodell: 268436456 Byte gebraucht, "
                                         "268436455 Byte frei"),
              std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(fs::is_empty(modelle_));
  // Space that cannot be measured stands in no way.
  setze_freier_platz([](const fs::path&) { return std::optional<std::uint64_t>(); });
  EXPECT_EQ(weckmodell_umziehen(quelle, modelle_), modelle_ / "weck.bin");
}

// The source changes while it is copied: the copy is refused by its
// checksum, its part file goes, and no target appears.
TEST_F(NotizUmzug, AChecksumMismatchRemovesThePartFile) {
  platz(1ull << 40);
  const fs::path quelle = work() / "alt" / "weck.bin";
  write_file(quelle, "vorher");
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) {
    if (op == file_ops::Op::Write && p.extension() == ".teil") std::ofstream(quelle, std::ios::trunc) << "nachher";
    return std::error_code{};
  });
  try {
    weckmodell_umziehen(quelle, modelle_);
    ADD_FAILURE() << "kein Fehler";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("Prüfsumme der Kopie stimmt nicht: " + (modelle_ / "weck.bin.teil").string()),
              std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(modelle_));
  // A failed write removes it as well.
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path& p) {
    return op == file_ops::Op::Write && p.extension() == ".teil" ? std::make_error_code(std::errc::io_error)
                                                                  : std::error_code{};
  });
  EXPECT_THROW(weckmodell_umziehen(quelle, modelle_), fs::filesystem_error);
  EXPECT_TRUE(fs::is_empty(modelle_));
}

TEST_F(NotizUmzug, TheMoveIsRecordedInTheMapping) {
  const nlohmann::ordered_json d = {{"modell_weckwort", nullptr}, {"weckmodell_uebernehmen", "/alt/weck.bin"}};
  const auto neu = umzug_eintragen(d, modelle_ / "weck.bin");
  EXPECT_EQ(neu["modell_weckwort"], (modelle_ / "weck.bin").string());
  EXPECT_FALSE(neu.contains("weckmodell_uebernehmen"));
  EXPECT_TRUE(d.contains("weckmodell_uebernehmen"));
  for (const auto& leer : {std::optional<fs::path>(), std::optional<fs::path>(fs::path())}) {
    const auto ohne = umzug_eintragen(d, leer);
    EXPECT_TRUE(ohne["modell_weckwort"].is_null());
    EXPECT_FALSE(ohne.contains("weckmodell_uebernehmen"));
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen::einstellungen
