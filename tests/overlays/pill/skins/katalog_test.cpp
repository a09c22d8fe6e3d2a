#include "overlays/pill/skins/katalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/qt/tokens.h"

namespace quorvel::ui::pill::skins {
namespace {

TEST(SkinKatalog, HoldsTheThirtyOneSkinsInGalleryOrder) {
  std::vector<std::string> ids;
  for (const Skin& s : SKINS()) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"capsule", "eE", "kA", "kB", "kC", "kD", "uA", "uB", "uC", "uD", "eA",
                                           "eB",      "eC", "eD", "mA", "mB", "mC", "mD", "pA", "pB", "pC", "pD",
                                           "sA",      "sB", "sC", "sD", "zE", "zA", "zB", "zC", "zD"}));
  EXPECT_EQ(SKIN_MAP().size(), 31u);
  for (const Skin& s : SKINS()) EXPECT_EQ(SKIN_MAP().at(s.id), &s);
}

TEST(SkinKatalog, EveryRecordIsWhole) {
  const std::set<std::string> kategorien{"Kompakt", "Ultra", "Elegant", "Minimal", "Spezial", "Zen", "Premium"};
  const std::set<std::string> modi{"capsule",   "sbars",      "hudline",    "aurora",    "liquid",
                                   "glassripple", "snapbar",  "pulseline",  "dotpunch",  "neondot",
                                   "orbit",     "blast",      "champagne",  "silk",      "pixelblast",
                                   "discogrid", "pastelbloom", "pulsedial", "vaporwave", "echobeads",
                                   "signalfold"};
  for (const Skin& s : SKINS()) {
    SCOPED_TRACE(s.id);
    EXPECT_TRUE(kategorien.count(s.cat));
    EXPECT_TRUE(modi.count(s.mode));
    EXPECT_TRUE(s.glow);
    for (const std::string& farbe : {s.c1, s.c2, s.core}) {
      EXPECT_EQ(farbe.size(), 7u);
      EXPECT_EQ(farbe[0], '#');
    }
    // The card's fill is set by every entry but the capsules and the premium
    // skins, which bring their own bodies.
    bool eigener_koerper = s.mode == "capsule" || s.cat == "Premium";
    EXPECT_EQ(s.extra("bg") == nullptr, eigener_koerper);
  }
}

struct Eintrag {
  const char* id;
  const char* name;
  const char* cat;
  const char* mode;
  int w, h;
  const char *c1, *c2, *core;
  int bars;
};

class SkinEintrag : public ::testing::TestWithParam<Eintrag> {};

TEST_P(SkinEintrag, CarriesItsFields) {
  const Eintrag& e = GetParam();
  const Skin& s = get_skin(e.id);
  EXPECT_EQ(s.id, e.id);
  EXPECT_EQ(s.name, e.name);
  EXPECT_EQ(s.cat, e.cat);
  EXPECT_EQ(s.mode, e.mode);
  EXPECT_EQ(s.w, e.w);
  EXPECT_EQ(s.h, e.h);
  EXPECT_EQ(s.c1, e.c1);
  EXPECT_EQ(s.c2, e.c2);
  EXPECT_EQ(s.core, e.core);
  EXPECT_EQ(s.bars, e.bars);
}

INSTANTIATE_TEST_SUITE_P(
    Stichproben, SkinEintrag,
    ::testing::Values(Eintrag{"capsule", "Kapsel", "Elegant", "capsule", 224, 80, "#5b8cff", "#3a63e6", "#e6efff", 12},
                      Eintrag{"kA", "Pure Snap", "Kompakt", "sbars", 190, 44, "#f5f5f7", "#f5f5f7", "#ffffff", 12},
                      Eintrag{"kB", "HUD Mini", "Kompakt", "hudline", 210, 50, "#67e8f9", "#22d3ee", "#a5f3fc", 20},
                      Eintrag{"mB", "Pulse Line", "Minimal", "pulseline", 190, 40, "#e5e7eb", "#e5e7eb", "#ffffff", 26},
                      Eintrag{"pA", "Pulse Dial", "Premium", "pulsedial", 86, 86, "#819cff", "#1b4dff", "#c8d6ff", 12},
                      Eintrag{"zC", "Pastel Bloom", "Zen", "pastelbloom", 112, 112, "#f9a8d4", "#c4b5fd", "#ffffff",
                              12},
                      Eintrag{"zD", "Mist Wave", "Zen", "liquid", 230, 60, "#93c5fd", "#c4b5fd", "#e0e7ff", 12}));

TEST(SkinKatalog, ExtrasKeepTheirTypesAndMissingKeysApart) {
  const Skin& uA = get_skin("uA");
  EXPECT_EQ(std::get<std::string>(*uA.extra("bg")), "#0a0614");
  EXPECT_TRUE(std::get<bool>(*uA.extra("alt")));
  EXPECT_TRUE(std::get<bool>(*uA.extra("scan")));
  EXPECT_EQ(uA.extra("twin"), nullptr);
  EXPECT_DOUBLE_EQ(std::get<double>(*get_skin("uD").extra("speed")), 1.1);
  EXPECT_DOUBLE_EQ(std::get<double>(*get_skin("zA").extra("speed")), 0.5);
  EXPECT_EQ(std::get<std::string>(*get_skin("mA").extra("shock")), "#ffffff");
  EXPECT_EQ(std::get<std::string>(*get_skin("pA").extra("premium")), "graphite");
  for (const char* id : {"pB", "pC", "pD"}) EXPECT_EQ(std::get<std::string>(*get_skin(id).extra("premium")), "smoke");
  for (const char* id : {"pA", "pB", "pC", "pD"}) EXPECT_TRUE(std::get<bool>(*get_skin(id).extra("textless")));
}

TEST(SkinKatalog, SchalterIsTheTruthOfAnExtra) {
  Skin sk = get_skin("capsule");
  sk.extras = {{"an", true}, {"aus", false}, {"zahl", 0.5}, {"null", 0.0}, {"text", std::string("x")},
               {"leer", std::string()}};
  for (const char* key : {"an", "zahl", "text"}) EXPECT_TRUE(sk.schalter(key)) << key;
  for (const char* key : {"aus", "null", "leer", "fehlt"}) EXPECT_FALSE(sk.schalter(key)) << key;
  EXPECT_TRUE(get_skin("eE").schalter("aurora"));
  EXPECT_FALSE(get_skin("capsule").schalter("aurora"));
}

TEST(SkinKatalog, AnUnknownIdentifierGivesTheCapsule) {
  for (const char* id : {"", "zz", "KA", "capsule "}) {
    EXPECT_EQ(&get_skin(id), SKIN_MAP().at("capsule")) << '"' << id << '"';
  }
  EXPECT_EQ(get_skin("kA").name, "Pure Snap");
}

TEST(SkinKatalog, OnlyLiquidSurgeAndLavaPopNeedTheStageFrame) {
  std::vector<std::string> gerahmt;
  for (const Skin& s : SKINS()) {
    if (braucht_stage_rahmen(s)) gerahmt.push_back(s.id);
  }
  EXPECT_EQ(gerahmt, (std::vector<std::string>{"uB", "sD"}));
  EXPECT_NEAR(tokens::contrast_ratio("#0c4a6e", "#050506"), 2.15, 0.01);
  EXPECT_NEAR(tokens::contrast_ratio("#7f1d1d", "#050506"), 2.03, 0.01);
}

TEST(SkinKatalog, StageTestIsThreeToOneAgainstTheUpperStageTone) {
  EXPECT_TRUE(erkennbar_auf_buehne("#1b4dff"));  // the weakest that passes, about 3.45:1
  EXPECT_FALSE(erkennbar_auf_buehne("#0c4a6e"));
  EXPECT_FALSE(erkennbar_auf_buehne("#050506"));
  EXPECT_TRUE(erkennbar_auf_buehne("#ffffff"));
}

TEST(SkinKatalog, TheCoreIsNotTestedForTheStage) {
  Skin s = get_skin("kA");
  s.core = "#000000";
  EXPECT_FALSE(braucht_stage_rahmen(s));
  s.c2 = "#000000";
  EXPECT_TRUE(braucht_stage_rahmen(s));
}

}  // namespace
}  // namespace quorvel::ui::pill::skins
