#include "core/aussehen.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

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
  EXPECT_EQ(bewegung_aus_datei(J{{"reduced_motion", 1}}, false), "voll");
  EXPECT_EQ(bewegung_aus_datei(J{{"bewegung", "ruhig"}, {"reduced_motion", false}}, true), "ruhig");
  EXPECT_EQ(normalisiere_theme("light"), "dark");
}

}  // namespace
}  // namespace quorvel::aussehen
