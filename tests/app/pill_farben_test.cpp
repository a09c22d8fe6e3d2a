#include "app/fenster/pill_farben.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
namespace skins = ui::pill::skins;

TEST(PillFarben, PresetOfTheSkinWithTheAccent) {
  struct Fall {
    Json daten;
    std::string skin_id;
    std::optional<skins::Tripel> farben;
  };
  const Fall faelle[] = {
      {{{"skin", "pC"}}, "", std::nullopt},  // no entry: the skin's own colours
      {{{"skin", "pC"}, {"skin_colors", {{"pC", "accent"}}}}, "", skins::accent_colors("#1B4DFF")},
      {{{"skin", "pC"}, {"skin_colors", {{"pC", "accent"}}}, {"accent", ""}}, "", skins::accent_colors("#1B4DFF")},
      {{{"skin_colors", {{"pC", "accent"}}}, {"accent", "#FF8800"}}, "pC", skins::accent_colors("#FF8800")},
      {{{"skin_colors", {{"capsule", "ocean"}}}}, "", skins::resolve_preset("ocean")},
      {{{"skin", ""}, {"skin_colors", {{"capsule", "12ab34"}}}}, "", skins::resolve_preset("12ab34")},
      {{{"skin", "pC"}, {"skin_colors", {{"pC", "ocean"}, {"pX", "orig"}}}}, "pX", std::nullopt},
  };
  for (const auto& f : faelle) {
    config::ObjektQuelle cfg(f.daten);
    EXPECT_EQ(fenster::_skin_colors(cfg, f.skin_id), f.farben) << f.daten.dump() << " " << f.skin_id;
  }
  ASSERT_TRUE(skins::resolve_preset("ocean"));
}

struct FakePill {
  std::vector<std::string> aufrufe;
  std::optional<skins::Tripel> farben;
  void set_skin(const std::string& id, const std::optional<skins::Tripel>& c) {
    aufrufe.push_back("skin " + id);
    farben = c;
  }
  void set_bg_mode(const std::string& m) { aufrufe.push_back("bg " + m); }
  void demo() { aufrufe.push_back("demo"); }
};

TEST(PillFarben, ASkinChangeShowsAtOnceAndDemonstratesOnlyWhenIdle) {
  const Json daten = {{"skin_colors", {{"pX", "royal"}}}};
  config::ObjektQuelle cfg(daten);
  FakePill ruhig;
  fenster::_on_skin_changed(ruhig, cfg, true, "pX");
  EXPECT_EQ(ruhig.aufrufe, (std::vector<std::string>{"skin pX", "bg solid", "demo"}));
  EXPECT_EQ(ruhig.farben, skins::resolve_preset("royal"));
  FakePill beschaeftigt;
  fenster::_on_skin_changed(beschaeftigt, cfg, false, "pX", "glass");
  EXPECT_EQ(beschaeftigt.aufrufe, (std::vector<std::string>{"skin pX", "bg glass"}));
}

}  // namespace
}  // namespace quorvel::start
