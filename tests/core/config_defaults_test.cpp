#include "core/config_defaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/paths.h"
#include "data_folders.h"

namespace quorvel::config {
namespace {

using J = nlohmann::ordered_json;

class Defaults : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    project_root_festlegen(work());
  }
  void TearDown() override {
    project_root_festlegen(paths::app_root());
    DataFolderTest::TearDown();
  }
  void datei(const std::string& text) { std::ofstream(work() / "config.default.json") << text; }
};

TEST_F(Defaults, TabelleHatDieFestenGroessen) {
  EXPECT_EQ(DEFAULTS().size(), 147u);
  EXPECT_EQ(DEFAULTS()["cleanup"].size(), 21u);
  EXPECT_EQ(DEFAULTS().begin().key(), "skin");
  EXPECT_EQ(DEFAULTS()["cleanup"]["fillers"],
            J::parse(R"(["äh", "ähm", "öhm", "ähh", "ehm", "uhm", "hmm", "öhem"])"));
  EXPECT_TRUE(DEFAULTS()["t_fenster_s"].is_number_float());
  EXPECT_TRUE(DEFAULTS()["tempo_gesendet_at"].is_number_integer());
  EXPECT_TRUE(DEFAULTS()["modell_warmhalten"].is_null());
}

TEST_F(Defaults, OhneDateiEineUnabhaengigeKopie) {
  J base = load_defaults();
  EXPECT_EQ(base, DEFAULTS());
  base["cleanup"]["enabled"] = false;
  base["skin"] = "anders";
  EXPECT_EQ(load_defaults(), DEFAULTS());
  EXPECT_EQ(DEFAULTS()["skin"], "pC");
}

TEST_F(Defaults, DateiWirdTiefGemischt) {
  datei(R"({"cleanup": {"enabled": false}, "neu": 1})");
  J base = load_defaults();
  EXPECT_EQ(base["cleanup"]["enabled"], false);
  J erwartet = DEFAULTS()["cleanup"];
  erwartet["enabled"] = false;
  EXPECT_EQ(base["cleanup"], erwartet);
  EXPECT_EQ(base["neu"], 1);
  EXPECT_EQ(std::prev(base.end()).key(), "neu");
}

TEST_F(Defaults, ListeErsetztDieVorgabeGanz) {
  datei(R"({"cleanup": {"fillers": ["nun"]}})");
  EXPECT_EQ(load_defaults()["cleanup"]["fillers"], J::array({"nun"}));
}

TEST_F(Defaults, KaputteDateiZaehltNicht) {
  for (const char* text : {"{kaputt", "[1, 2]", "\xEF\xBB\xBF{\"skin\": \"x\"}", "\"text\""}) {
    datei(text);
    EXPECT_EQ(load_defaults(), DEFAULTS()) << text;
  }
}

TEST_F(Defaults, AusgabewegWirdStimmig) {
  struct Fall {
    const char* datei;
    const char* weg;
    const char* methode;
    const char* strom;
  };
  const Fall faelle[] = {
      {R"({"ausgabeweg": "tippen"})", "tippen", "type", "off"},
      {R"({"stream_inject": "on"})", "einfuegen", "paste", "off"},
      {R"({"ausgabeweg": " Fliessend "})", "fliessend", "paste", "on"},
      {R"({"ausgabeweg": "seitwaerts"})", "einfuegen", "paste", "off"},
  };
  for (const auto& f : faelle) {
    datei(f.datei);
    J base = load_defaults();
    EXPECT_EQ(base["ausgabeweg"], f.weg) << f.datei;
    EXPECT_EQ(base["inject_method"], f.methode) << f.datei;
    EXPECT_EQ(base["stream_inject"], f.strom) << f.datei;
  }
}

TEST(DeepMerge, RegelnDerTiefenMischung) {
  const J base{{"a", {{"x", 1}, {"y", {{"z", 2}}}}}, {"b", J::array({1, 2})}, {"c", "t"}};
  const J override_{{"a", {{"y", {{"w", 3}}}}}, {"b", J::array()}, {"c", {{"k", 1}}}, {"d", nullptr}};
  J out = deep_merge(base, override_);
  EXPECT_EQ(out, J::parse(R"({"a": {"x": 1, "y": {"z": 2, "w": 3}}, "b": [], "c": {"k": 1}, "d": null})"));
  EXPECT_EQ(base["a"]["y"].size(), 1u);
  EXPECT_EQ(deep_merge(base, nullptr), base);
  J zahl = deep_merge(base, J{{"a", 5}});
  EXPECT_EQ(zahl["a"], 5);
}

}  // namespace
}  // namespace quorvel::config
