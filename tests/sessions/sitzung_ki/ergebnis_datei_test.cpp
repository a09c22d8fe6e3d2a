#include "sessions/sitzung_ki/ergebnis_datei.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/atomic_file.h"

namespace quorvel::sitzung_ki::ergebnis {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class SitzungKiErgebnis : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner = fs::temp_directory_path() / ("quorvel-ki-ergebnis-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(ordner);
    fs::create_directories(ordner);
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    fs::remove_all(ordner);
  }
  void lege(const std::string& bytes) { std::ofstream(ordner / DATEI, std::ios::binary) << bytes; }
  std::string inhalt() {
    std::ifstream ein(ordner / DATEI, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
  }
  fs::path ordner;
};

Json beispiel() {
  Json d = Json::object();
  d["version"] = 1;
  d["erstellt"] = "2026-10-10T14:03:27";
  d["sprache"] = "de";
  d["zusammenfassung"] = {{"titel", "Wochenplanung"}, {"worum", "Größe"},
                          {"punkte", Json::array({{{"text", "a"}, {"start_s", 65.0}}, {{"text", ""}, {"start_s", nullptr}}})},
                          {"kapitel", Json::array()}, {"art", "meeting"}};
  d["aufgaben"] = Json::array({{{"text", "Bericht"}, {"wer", "Vizo"}, {"start_s", 3725.0}, {"fuer_mich", false}},
                               {{"text", "Mail"}, {"wer", ""}, {"start_s", nullptr}, {"fuer_mich", true}, {"erledigt", true}},
                               "kein objekt"});
  return d;
}

TEST_F(SitzungKiErgebnis, GoldeneBytesUndZurueck) {
  schreibe(ordner, beispiel());
  EXPECT_EQ(inhalt(),
            "{\n \"version\": 1,\n \"erstellt\": \"2026-10-10T14:03:27\",\n \"sprache\": \"de\",\n"
            " \"zusammenfassung\": {\n  \"titel\": \"Wochenplanung\",\n  \"worum\": \"Größe\",\n  \"punkte\": [\n"
            "   {\n    \"text\": \"a\",\n    \"start_s\": 65.0\n   },\n   {\n    \"text\": \"\",\n"
            "    \"start_s\": null\n   }\n  ],\n  \"kapitel\": [],\n  \"art\": \"meeting\"\n },\n"
            " \"aufgaben\": [\n  {\n   \"text\": \"Bericht\",\n   \"wer\": \"Vizo\",\n   \"start_s\": 3725.0,\n"
            "   \"fuer_mich\": false\n  },\n  {\n   \"text\": \"Mail\",\n   \"wer\": \"\",\n   \"start_s\": null,\n"
            "   \"fuer_mich\": true,\n   \"erledigt\": true\n  },\n  \"kein objekt\"\n ]\n}");
  EXPECT_EQ(lese(ordner), beispiel());
  EXPECT_FALSE(fs::exists(ordner / TEIL));
}

TEST_F(SitzungKiErgebnis, StrengerLeser) {
  const std::pair<std::string, bool> faelle[] = {
      {R"({"version": 1, "zusammenfassung": {}, "aufgaben": []})", true},
      {R"({"version": 1.0, "zusammenfassung": {}, "aufgaben": []})", true},
      {R"({"version": 2, "zusammenfassung": {}, "aufgaben": []})", false},
      {R"({"version": true, "zusammenfassung": {}, "aufgaben": []})", false},
      {R"({"version": 1, "zusammenfassung": {}, "aufgaben": {}})", false},
      {R"({"version": 1, "zusammenfassung": [], "aufgaben": []})", false},
      {"\xEF\xBB\xBF{\"version\": 1, \"zusammenfassung\": {}, \"aufgaben\": []}", false},
      {"{\"version\": 1, \"zusammenfassung\": {\"titel\": \"\xC3\x28\"}, \"aufgaben\": []}", false},
      {R"({"version": 1, "zusammenfassung": {}, "aufgaben": [})", false},
      {"[]", false},
  };
  for (const auto& [bytes, gut] : faelle) {
    lege(bytes);
    EXPECT_EQ(lese(ordner).has_value(), gut) << bytes;
  }
  fs::remove(ordner / DATEI);
  EXPECT_FALSE(lese(ordner));
}

TEST_F(SitzungKiErgebnis, FehlgeschlagenesSchreibenLaesstDasAlteStehen) {
  schreibe(ordner, beispiel());
  const auto vorher = inhalt();
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  auto neu = beispiel();
  neu["sprache"] = "en";
  EXPECT_THROW(schreibe(ordner, neu), std::system_error);
  EXPECT_EQ(inhalt(), vorher);
  atomic_file::set_fault_injector(nullptr);
  schreibe(ordner, neu);
  EXPECT_EQ(lese(ordner)->at("sprache"), "en");
  EXPECT_FALSE(fs::exists(ordner / TEIL));
}

TEST_F(SitzungKiErgebnis, ExportFormRoh) {
  EXPECT_EQ(export_von(""), Json::object());
  EXPECT_EQ(export_von(ordner), Json::object());
  schreibe(ordner, beispiel());
  EXPECT_EQ(export_von(ordner).dump(),
            R"({"worum":"Größe","punkte":[{"text":"a","start_s":65.0},{"text":"","start_s":null}],)"
            R"("aufgaben":["Bericht","Mail"]})");
}

TEST_F(SitzungKiErgebnis, EineSperreJeOrdner) {
  fs::create_directories(ordner / "a");
  EXPECT_EQ(&sperre(ordner / "a"), &sperre(ordner / "x" / ".." / "a"));
  EXPECT_NE(&sperre(ordner / "a"), &sperre(ordner));
}

}  // namespace
}  // namespace quorvel::sitzung_ki::ergebnis
