#include "dictation/engines/cpu_engine/leiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::transcriber {
namespace {

TEST(TemperaturLeiterTest, StartsAtTheAskedTemperatureAndClimbsToOne) {
  struct Fall {
    double t;
    std::optional<std::vector<double>> leiter;
  };
  const Fall faelle[] = {
      {0.0, std::nullopt},
      {-0.5, std::nullopt},
      {0.2, std::vector<double>{0.2, 0.4, 0.6, 0.8, 1.0}},
      {0.3, std::vector<double>{0.3, 0.5, 0.7, 0.9}},
      {0.4, std::vector<double>{0.4, 0.6, 0.8, 1.0}},
      {0.8, std::vector<double>{0.8, 1.0}},
      {0.9, std::vector<double>{0.9}},
      {1.0, std::vector<double>{1.0}},
      {1.2, std::vector<double>{}},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(temperatur_leiter(f.t), f.leiter) << f.t;
  }
}

TEST(TemperaturLeiterTest, RepetitionCompressesAboveTheThreshold) {
  EXPECT_EQ(kompressionsrate(""), 0.0);
  EXPECT_LT(kompressionsrate("Heute scheint die Sonne über dem See."), KOMPRESSIONS_SCHWELLE);
  std::string schleife;
  for (int i = 0; i < 20; ++i) schleife += "und dann und dann ";
  EXPECT_GT(kompressionsrate(schleife), KOMPRESSIONS_SCHWELLE);
}

struct Probe {
  double temperatur;
  std::string text;
};
std::string text_von(const Probe& p) { return p.text; }

TEST(TemperaturLeiterTest, ALoopingDecodeClimbsTheLadderUntilTheTextIsPlain) {
  std::string schleife;
  for (int i = 0; i < 20; ++i) schleife += "ja ja ja ";
  std::vector<double> versucht;
  auto dekodieren = [&](double t) {
    versucht.push_back(t);
    return Probe{t, t < 0.5 ? schleife : "Endlich ein klarer Satz."};
  };
  EXPECT_EQ(mit_leiter(STANDARD_LEITER, dekodieren).temperatur, 0.6);
  EXPECT_EQ(versucht, (std::vector<double>{0.0, 0.2, 0.4, 0.6}));

  versucht.clear();
  auto immer = [&](double t) {
    versucht.push_back(t);
    return Probe{t, schleife};
  };
  EXPECT_EQ(mit_leiter({0.8, 1.0}, immer).temperatur, 1.0);  // the last rung stands
  versucht.clear();
  EXPECT_EQ(mit_leiter({}, immer).temperatur, 1.0);
  EXPECT_EQ(versucht.size(), 1u);
}

TEST(TemperaturLeiterTest, UnusableTimeMarksAreAbsentNeverZero) {
  EXPECT_EQ(_sekunde(1.25), 1.25);
  EXPECT_EQ(_sekunde(0.0), 0.0);
  EXPECT_EQ(_sekunde(std::nullopt), std::nullopt);
  EXPECT_EQ(_sekunde(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(_sekunde(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(_sekunde(-std::numeric_limits<double>::infinity()), std::nullopt);
}

}  // namespace
}  // namespace quorvel::transcriber
