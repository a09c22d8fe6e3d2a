#include "core/config_abgeleitet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "data_folders.h"

namespace quorvel::config {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

TEST(Leerlauf, WarmhaltenZaehltNurFuerDasSprachmodell) {
  J cfg{{"modell_warmhalten", true}, {"idle_unload_min", 15}};
  EXPECT_EQ(wirksame_leerlauf_minuten(cfg), 0);
  EXPECT_EQ(leerlauf_minuten_modellstufe(cfg), 15);
  for (const J& warm : {J(nullptr), J(false), J(1), J("ja")}) {
    cfg["modell_warmhalten"] = warm;
    EXPECT_EQ(wirksame_leerlauf_minuten(cfg), 15) << warm;
    EXPECT_EQ(leerlauf_minuten_modellstufe(cfg), 15) << warm;
  }
}

TEST(Leerlauf, UmwandlungDerMinuten) {
  struct Fall {
    J wert;
    int minuten;
  };
  const Fall faelle[] = {{"20", 20},     {7.9, 7},   {"abc", 10}, {nullptr, 10}, {J::array({5}), 10},
                         {-5, 0},        {" 12 ", 12}, {"7.9", 10}, {0, 0},       {1e300, 10}};
  for (const auto& f : faelle) {
    J cfg{{"idle_unload_min", f.wert}};
    EXPECT_EQ(wirksame_leerlauf_minuten(cfg), f.minuten) << f.wert;
    EXPECT_EQ(leerlauf_minuten_modellstufe(cfg), f.minuten) << f.wert;
  }
  EXPECT_EQ(wirksame_leerlauf_minuten(J::object()), 10);
}

TEST(Leerlauf, OhneGetZehnMinuten) {
  EXPECT_EQ(wirksame_leerlauf_minuten(J("kein objekt")), 10);
  EXPECT_EQ(leerlauf_minuten_modellstufe(J(3)), 10);
}

class Geraetedatei : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    config_path_neu_bestimmen();
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  static void schreiben(const fs::path& pfad, const std::string& text) {
    fs::create_directories(pfad.parent_path());
    std::ofstream(pfad) << text;
  }
};

TEST_F(Geraetedatei, LiegtImLokalenOrdner) {
  EXPECT_EQ(asr_device_path(), localappdata() / "Quorvel" / "asr-device.json");
  EXPECT_TRUE(fs::is_directory(localappdata() / "Quorvel"));
}

TEST_F(Geraetedatei, GespeicherterStandOhneGeraetedatei) {
  schreiben(CONFIG_PATH(), R"({"skin": "x", "asr_profile": "legacy"})");
  EXPECT_EQ(saved_asr_config(), J::parse(R"({"skin": "x", "asr_profile": "legacy"})"));
}

TEST_F(Geraetedatei, GeraeteschluesselUeberschreiben) {
  schreiben(CONFIG_PATH(), R"({"skin": "x"})");
  schreiben(asr_device_path(), R"({"asr_profile": "full_v3", "fremd": 1, "asr_previous": NaN})");
  J stand = saved_asr_config();
  EXPECT_EQ(stand["asr_profile"], "full_v3");
  EXPECT_TRUE(stand["asr_previous"].is_number_float());  // as save writes a non-finite value
  EXPECT_FALSE(stand.contains("fremd"));
}

TEST_F(Geraetedatei, FehlendeConfigWirdGemeldet) {
  schreiben(asr_device_path(), R"({"asr_profile": "full_v3"})");
  try {
    saved_asr_config();
    FAIL() << "no error";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  schreiben(CONFIG_PATH(), "{kaputt");
  EXPECT_ANY_THROW(saved_asr_config());
}

TEST_F(Geraetedatei, EhrenwandReste) {
  fs::path ordner = CONFIG_PATH().parent_path();
  fs::create_directories(ordner);
  for (const char* name : {"ehrenwand.json", "ehrenwand-3.json", "ehrenwand.json.77.tmp",
                           "config.json", "ehrenwand.txt", "meine-ehrenwand.json"}) {
    schreiben(ordner / name, "x");
  }
  fs::create_directories(ordner / "ehrenwand-ordner.json");
  EXPECT_EQ(ehrenwand_altlast_wegraeumen(), 3);
  for (const char* bleibt : {"config.json", "ehrenwand.txt", "meine-ehrenwand.json", "ehrenwand-ordner.json"}) {
    EXPECT_TRUE(fs::exists(ordner / bleibt)) << bleibt;
  }
  EXPECT_EQ(ehrenwand_altlast_wegraeumen(), 0);
}

TEST_F(Geraetedatei, GesperrteDateiWirdUebersprungen) {
  fs::path ordner = CONFIG_PATH().parent_path();
  schreiben(ordner / "ehrenwand.json", "x");
  schreiben(ordner / "ehrenwand-1.json", "x");
  file_ops::set_fault_injector([](file_ops::Op s, const fs::path& p) {
    bool gesperrt = s == file_ops::Op::Remove && p.filename() == "ehrenwand.json";
    return gesperrt ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  EXPECT_EQ(ehrenwand_altlast_wegraeumen(), 1);
  EXPECT_TRUE(fs::exists(ordner / "ehrenwand.json"));
  EXPECT_FALSE(fs::exists(ordner / "ehrenwand-1.json"));
}

}  // namespace
}  // namespace quorvel::config
