#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "audio/mikro_ampel.h"
#include "audio/mikro_mass.h"

namespace quorvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(MikroMass, DecibelsHaveOneFloorAndNoCeiling) {
  struct Fall {
    std::optional<double> amplitude;
    double boden;
    double db;
  };
  const Fall faelle[] = {
      {0.0, -70, -70.0},       {-0.5, -70, -70.0},     {NaN, -70, -70.0},     {INF, -70, -70.0},
      {std::nullopt, -70, -70.0}, {0.00001, -70, -70.0}, {0.01, -70, -40.0}, {0.5, -70, -6.0206},
      {2.0, -70, 6.0206},      {0.0, -90, -90.0},      {0.00001, -120, -100.0},
  };
  for (const Fall& f : faelle) EXPECT_NEAR(mikro_mass::db(f.amplitude, f.boden), f.db, 1e-4);
}

TEST(MikroMass, AmplitudesOfLevelsAndBack) {
  EXPECT_NEAR(mikro_mass::amplitude(-70.0), 0.000316, 1e-6);
  EXPECT_EQ(mikro_mass::amplitude(0.0), 1.0);
  for (std::optional<double> kaputt : {std::optional<double>(INF), std::optional<double>(-INF),
                                       std::optional<double>(NaN), std::optional<double>()})
    EXPECT_EQ(mikro_mass::amplitude(kaputt), 0.0);
  EXPECT_NEAR(mikro_mass::db(mikro_mass::amplitude(-30.0)), -30.0, 1e-12);
}

TEST(MikroMass, GeneralBarMapping) {
  struct Fall {
    double ein, boden, decke, anteil;
  };
  const Fall hin[] = {{-35, -70, 0, 0.5}, {-80, -70, 0, 0.0}, {3, -70, 0, 1.0}, {-10, 0, 0, 0.0}, {NaN, -70, 0, 0.0}};
  for (const Fall& f : hin) EXPECT_DOUBLE_EQ(mikro_mass::anteil(f.ein, f.boden, f.decke), f.anteil);
  const Fall zurueck[] = {{0.5, -70, 0, -35.0}, {2.0, -70, 0, 0.0}, {-1.0, -70, 0, -70.0},
                          {NaN, -70, 0, -70.0}, {INF, -70, 0, 0.0}};
  for (const Fall& f : zurueck) EXPECT_DOUBLE_EQ(mikro_mass::aus_anteil(f.ein, f.boden, f.decke), f.anteil);
  // The two bars are not interchangeable.
  EXPECT_NEAR(mikro_mass::anteil(-30.0), 0.5714, 1e-4);
  EXPECT_NEAR(mikro_ampel::anteil(-30.0), 0.4167, 1e-4);
}

TEST(MikroAmpel, ZonesTakeTheirLowerBound) {
  struct Fall {
    std::optional<double> db;
    const char* zone;
  };
  const Fall faelle[] = {{-30.0, "gut"},   {-30.0001, "leise"}, {-20.0, "perfekt"},    {-8.0, "laut"},
                         {0.0, "zu_laut"}, {25.0, "zu_laut"},   {-70.0, "leise"},      {std::nullopt, "leise"},
                         {NaN, "leise"},   {INF, "leise"}};
  for (const Fall& f : faelle) EXPECT_STREQ(mikro_ampel::zone(f.db), f.zone) << f.db.value_or(-999);
}

TEST(MikroAmpel, BarPositionsCeilingAndZones) {
  struct Fall {
    std::optional<double> ein;
    double aus;
  };
  const Fall anteile[] = {{-60, 0.0}, {-24, 0.5}, {0, 60.0 / 72}, {12, 1.0}, {30, 1.0}, {-70, 0.0}, {std::nullopt, 0.0}};
  for (const Fall& f : anteile) EXPECT_DOUBLE_EQ(mikro_ampel::anteil(f.ein), f.aus);
  const Fall zurueck[] = {{0.5, -24.0}, {1.5, 12.0}, {std::nullopt, -60.0}, {INF, -60.0}};
  for (const Fall& f : zurueck) EXPECT_DOUBLE_EQ(mikro_ampel::aus_anteil(f.ein), f.aus);
  const Fall anschlag[] = {{12, 12.0}, {-5, 0.0}, {std::nullopt, 0.0}, {NaN, 0.0}};
  for (const Fall& f : anschlag) EXPECT_DOUBLE_EQ(mikro_ampel::anschlag_db(f.ein), f.aus);

  const auto zonen = mikro_ampel::zonen_anteile();
  const double grenzen[] = {0.0, 30.0 / 72, 40.0 / 72, 52.0 / 72, 60.0 / 72, 1.0};
  const char* namen[] = {"leise", "gut", "perfekt", "laut", "zu_laut"};
  for (std::size_t i = 0; i < zonen.size(); ++i) {
    EXPECT_STREQ(zonen[i].name, namen[i]);
    EXPECT_DOUBLE_EQ(zonen[i].von, grenzen[i]);
    EXPECT_DOUBLE_EQ(zonen[i].bis, grenzen[i + 1]);
  }
}

}  // namespace
}  // namespace quorvel
