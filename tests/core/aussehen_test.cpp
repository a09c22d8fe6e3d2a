#include "core/aussehen.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/farbwelten_daten.h"
#include "platform/system_parameters.h"

namespace quorvel::aussehen {
namespace {

using J = nlohmann::ordered_json;

TEST(Aussehen, Neuinstallation) {
  const std::array<const char*, 2> geraet = {"asr_profile", "asr_previous"};
  EXPECT_TRUE(ist_neuinstallation(J::object()));
  EXPECT_TRUE(ist_neuinstallation(J::array()));
  EXPECT_TRUE(ist_neuinstallation(J{{"asr_profile", "x"}}, geraet));
  EXPECT_FALSE(ist_neuinstallation(J{{"asr_profile", "x"}, {"skin", "y"}}, geraet));
  EXPECT_FALSE(ist_neuinstallation(J{{"asr_profile", "x"}}));
}

TEST(Aussehen, BewegungOhneGueltigeStufe) {
  EXPECT_EQ(bewegung_aus_datei(J{{"bewegung", "wild"}}, true), "ruhig");
  EXPECT_EQ(bewegung_aus_datei(J{{"reduced_motion", true}}, false), "aus");
  // Any true value of the older switch counts, as in every stored switch.
  EXPECT_EQ(bewegung_aus_datei(J{{"reduced_motion", 1}}, false), "aus");
  EXPECT_EQ(bewegung_aus_datei(J{{"bewegung", "aus"}, {"reduced_motion", 0}}, false), "voll");
  EXPECT_EQ(bewegung_aus_datei(J{{"bewegung", "ruhig"}, {"reduced_motion", false}}, true), "ruhig");
  EXPECT_EQ(normalisiere_theme("light"), "dark");
}

TEST(Aussehen, BewegungTabelle) {
  struct Fall {
    J bewegung, reduced;
    bool neu;
    const char* erwartet;
  };
  const J fehlt;  // null: the key is left out
  const Fall faelle[] = {
      {fehlt, fehlt, true, "ruhig"},     {fehlt, fehlt, false, "voll"},      {fehlt, true, false, "aus"},
      {fehlt, false, false, "voll"},     {"ruhig", fehlt, false, "ruhig"},   {"ruhig", true, false, "aus"},
      {"voll", true, false, "aus"},      {"aus", true, false, "aus"},        {"aus", false, false, "voll"},
      {"aus", fehlt, false, "aus"},      {"voll", false, false, "voll"},     {"Ruhig", fehlt, false, "voll"},
      {"Ruhig", fehlt, true, "ruhig"},
  };
  for (const Fall& f : faelle) {
    J roh = J::object();
    if (!f.bewegung.is_null()) roh["bewegung"] = f.bewegung;
    if (!f.reduced.is_null()) roh["reduced_motion"] = f.reduced;
    EXPECT_EQ(bewegung_aus_datei(roh, f.neu), f.erwartet) << roh.dump() << f.neu;
  }
}

TEST(Aussehen, StufeAusDerOberflaecheUndWirksameStufe) {
  EXPECT_EQ(normalisiere_bewegung("  Ruhig "), "ruhig");
  EXPECT_EQ(normalisiere_bewegung("RUHIG"), "ruhig");
  for (const J& w : {J(""), J(), J("wild"), J(false)}) EXPECT_EQ(normalisiere_bewegung(w), std::nullopt) << w.dump();
  EXPECT_EQ(wirksame_bewegung("ruhig", true), "aus");
  EXPECT_EQ(wirksame_bewegung("ruhig", false), "ruhig");
  EXPECT_EQ(wirksame_bewegung("wild", false), "voll");
  EXPECT_EQ(wirksame_bewegung("wild", true), "aus");
}

TEST(Aussehen, SystemAnimationenNurAusWennDasSystemEsSagt) {
  EXPECT_FALSE(windows_animationen_aus());
  platform::sim_set_system_parameter(platform::SPI_GETCLIENTAREAANIMATION, 0U);
  EXPECT_TRUE(windows_animationen_aus());
  platform::sim_set_system_parameter(platform::SPI_GETCLIENTAREAANIMATION, std::nullopt);
  EXPECT_FALSE(windows_animationen_aus());
  platform::sim_reset_system_parameters();
}

TEST(Aussehen, NaechsteFarbwelt) {
  for (const auto& w : FARBWELTEN()) EXPECT_EQ(naechste_farbwelt(w.akzent), w.id);
  struct Fall {
    const char* farbe;
    const char* welt;
  };
  const Fall faelle[] = {
      {"#FF8800", "glut"},     {"#8B4000", "glut"},      {"#FF0000", "glut"},    {"#FF00FF", "rubin"},
      {"#00FFFF", "tiefsee"},  {"#00FF00", "nordlicht"}, {"#FFFF00", "glut"},    {"#0000FF", "blau"},
      {"#4080FF", "blau"},     {"#808080", "graphit"},   {"#FFFFFF", "graphit"}, {"abc", "graphit"},
      {"#140000", "graphit"},  {"#150000", "glut"},      {"#FFAABBCC", "graphit"}, {"1B4DFF00", "nordlicht"},
      {"  ##1b4dff ", "blau"}, {"", "blau"},             {"12345", "blau"},      {"zzzzzz", "blau"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(naechste_farbwelt(f.farbe), f.welt) << f.farbe;
}

TEST(Aussehen, FarbweltenTabelle) {
  ASSERT_EQ(FARBWELT_IDS(), (std::vector<std::string>{"blau", "eis", "tiefsee", "nordlicht", "glut", "rubin", "iris",
                                                      "graphit"}));
  Farbwelt iris = farbwelt("iris");
  EXPECT_EQ(iris.name_en, "Iris");
  EXPECT_EQ(iris.akzent, "#783ED8");
  EXPECT_EQ(iris.akzent_text, "#C2B1F9");
  EXPECT_EQ(iris.grund, "#09070D");
  Farbwelt kopie = farbwelt("");
  EXPECT_EQ(kopie.id, "blau");
  kopie.akzent = "#000000";
  EXPECT_EQ(farbwelt("gibt-es-nicht").akzent, "#1B4DFF");
  auto rgb = _rgb("#616B79");
  ASSERT_TRUE(rgb);
  auto [h, sat, v] = _hsv((*rgb)[0], (*rgb)[1], (*rgb)[2]);
  EXPECT_NEAR(h, 0.5972, 1e-4);
  EXPECT_NEAR(sat, 0.198, 1e-3);
  EXPECT_NEAR(v, 0x79 / 255.0, 1e-12);
  for (const auto& w : farbwelten_daten::WELTEN()) {
    ASSERT_EQ(w.token.size(), 45U) << w.id;
    EXPECT_EQ(w.farbe("fokusRing"), w.farbe("akzentText")) << w.id;
    EXPECT_EQ(w.farbe("akzentTinte"), "#FFFFFF") << w.id;
    EXPECT_EQ(w.token.front().first, "flaeche");
    EXPECT_EQ(w.token.back().first, "kugelTief");
  }
}

}  // namespace
}  // namespace quorvel::aussehen
