#include "files/abschrift/lauf/melden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace quorvel::abschrift::lauf {
namespace {

struct RestFall {
  std::optional<double> rest_s;
  const char* key;
  const char* text;
};

TEST(RestText, EachEstimateGetsItsSentence) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<RestFall> faelle = {
      {std::nullopt, "abschrift.phase.erkennen", "Text wird erkannt"},
      {nan, "abschrift.phase.erkennen", "Text wird erkannt"},
      {inf, "abschrift.phase.erkennen", "Text wird erkannt"},
      {-5, "abschrift.phase.restSek", "Text wird erkannt, gleich fertig"},
      {0, "abschrift.phase.restSek", "Text wird erkannt, gleich fertig"},
      {59.9, "abschrift.phase.restSek", "Text wird erkannt, gleich fertig"},
      {60, "abschrift.phase.restMin", "Text wird erkannt, noch etwa 1 Minuten"},
      {60.5, "abschrift.phase.restMin", "Text wird erkannt, noch etwa 2 Minuten"},
      {61, "abschrift.phase.restMin", "Text wird erkannt, noch etwa 2 Minuten"},
      {5340, "abschrift.phase.restMin", "Text wird erkannt, noch etwa 89 Minuten"},
      {5341, "abschrift.phase.restStd", "Text wird erkannt, noch etwa 1 Std. 30 Min."},
      {7260, "abschrift.phase.restStd", "Text wird erkannt, noch etwa 2 Std. 0 Min."},
      {7261, "abschrift.phase.restStd", "Text wird erkannt, noch etwa 2 Std. 0 Min."},
      {7380, "abschrift.phase.restStd", "Text wird erkannt, noch etwa 2 Std. 5 Min."},
      {36000, "abschrift.phase.restStd", "Text wird erkannt, noch etwa 10 Std. 0 Min."},
  };
  for (const auto& f : faelle) {
    const T t = rest_text(f.rest_s);
    EXPECT_EQ(t.k(), f.key) << (f.rest_s ? *f.rest_s : -1);
    EXPECT_EQ(t.text(), f.text) << (f.rest_s ? *f.rest_s : -1);
  }
}

TEST(MeldeAn, AReceiverWithoutPhaseGetsValuesAndAFailingPhaseKeepsTheValue) {
  std::vector<double> werte;
  melde_an(Melde{[&](double w) { werte.push_back(w); }, {}}, 0.0, &PHASE_TON());
  EXPECT_EQ(werte, std::vector<double>{0.0});

  Melde wirft{[&](double w) { werte.push_back(w); },
              [](const T&) { throw std::runtime_error("phase kaputt"); }};
  EXPECT_NO_THROW(melde_an(wirft, 0.5, &PHASE_PLAN()));
  EXPECT_EQ(werte, (std::vector<double>{0.0, 0.5}));

  Melde wirft_immer{[](double) { throw std::runtime_error("wert kaputt"); }, {}};
  EXPECT_NO_THROW(melde_an(wirft_immer, 1.0, &PHASE_FERTIG()));
  EXPECT_NO_THROW(melde_an(Melde{}, 1.0, &PHASE_FERTIG()));
}

}  // namespace
}  // namespace quorvel::abschrift::lauf
