#include <gtest/gtest.h>

#include <fstream>

#include "core/paths.h"
#include "data_folders.h"
#include "dictation/engines/whispercpp/port.h"
#include "dictation/nachbearbeitung_modell/dateien.h"
#include "dictation/nachbearbeitung_modell/stufen.h"
#include "platform/result.h"
#include "scoped_env.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

namespace fs = std::filesystem;

class ModellDateien : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // The packaged layout keeps the data folder below the test's own folders.
    paths::set_frozen_for_tests(true);
  }
  void TearDown() override {
    whispercpp::set_sitzungs_quelle({});
    setze_herunterlader({});
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }
  static void sitzung(std::optional<std::uint32_t> id) {
    whispercpp::set_sitzungs_quelle([id] {
      using platform::Result;
      return id ? Result<std::uint32_t>::success(*id)
                : Result<std::uint32_t>::failure(platform::ERROR_INVALID_PARAMETER, "none");
    });
  }
  static std::string meldung(const std::function<void()>& aufruf) {
    try {
      aufruf();
    } catch (const NichtFreigegeben& e) {
      return e.what();
    }
    return "kein Fehler";
  }
  testing::ScopedEnv kein_port_{PORT_VARIABLE, std::nullopt};
};

TEST_F(ModellDateien, SessionPortAndDevelopmentOverride) {
  for (auto [id, port] : std::vector<std::pair<std::optional<std::uint32_t>, int>>{
           {1234, 8512}, {0, 8278}, {std::nullopt, 8278}}) {
    sitzung(id);
    EXPECT_EQ(sitzungs_port(), port);
  }
  sitzung(1);
  paths::set_frozen_for_tests(false);
  for (auto [wert, port] : std::vector<std::pair<std::string, int>>{
           {"9000", 9000}, {" 9000 ", 9000}, {"0", 8279}, {"", 8279}, {"neun", 8279}}) {
    testing::ScopedEnv env(PORT_VARIABLE, wert);
    EXPECT_EQ(sitzungs_port(), port) << wert;
  }
  testing::ScopedEnv env(PORT_VARIABLE, "9000");
  paths::set_frozen_for_tests(true);
  EXPECT_EQ(sitzungs_port(), 8279);
}

TEST_F(ModellDateien, Paths) {
  EXPECT_TRUE(modell_pfad("mittel").empty());
  EXPECT_EQ(modell_pfad(), _daten_ordner() / "models" / "nachbearbeitung" / "nb-klein.gguf");
  EXPECT_EQ(_modell_ordner(), modell_pfad().parent_path());
  EXPECT_EQ(server_exe_pfad(), _daten_ordner() / "nachbearbeitung" / "llama-server");
}

TEST_F(ModellDateien, SupplyKeepsItsGateOrder) {
  bool geladen = false;
  setze_herunterlader({.platz_pruefen = [&](const fs::path&, std::int64_t) { geladen = true; },
                       .download = [&](const std::string&, const fs::path& ziel, std::string_view, std::int64_t) {
                         geladen = true;
                         return ziel;
                       }});
  EXPECT_EQ(meldung([] { beschaffe(); }),
            "Das Sprachmodell fuer die Nachbesserung ist noch nicht freigegeben. Quorvel laedt nichts herunter.");
  EXPECT_EQ(meldung([] { beschaffe("mittel", true); }),
            "Die Datei fuer die Nachbesserung ist noch nicht freigegeben. Quorvel laedt nichts herunter.");
  EXPECT_EQ(meldung([] { beschaffe("klein", true); }).rfind("Quorvel laedt nur Dateien herunter, deren Echtheit", 0),
            0u);
  EXPECT_FALSE(geladen);

  fs::create_directories(_modell_ordner());
  std::ofstream(modell_pfad()).close();
  EXPECT_THROW(beschaffe(), NichtFreigegeben);  // 0 bytes count as missing
  std::ofstream(modell_pfad()) << "GGUF";
  EXPECT_EQ(beschaffe(), modell_pfad());
  EXPECT_FALSE(geladen);
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
