#include "dictation/audio/normalisiere_pegel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::audio {
namespace {

// 1000 samples: 999 at `bezug`, one click at `spitze`; the 99th percentile is
// then exactly `bezug`.
Ton mit_pegel(float bezug, float spitze) {
  auto v = std::make_shared<std::vector<float>>(1000, bezug);
  (*v)[500] = -spitze;
  return v;
}

class PegelTest : public ::testing::Test {
 protected:
  ~PegelTest() override {
    setze_vorstufe({});
    setze_pegel_faktor(1.0);
  }
};

TEST_F(PegelTest, GainFollowsTheReferenceNotTheClick) {
  struct Fall {
    float bezug, spitze;
    double gain;  // 0: unchanged, the same object
  };
  for (const Fall& f : {Fall{0.05f, 0.3f, 0.95 / 0.3}, Fall{0.01f, 0.3f, 0},
                        Fall{0.25f, 0.3f, 0}, Fall{0.02f, 0.05f, 8.0},
                        // The floor itself is no reason to stay quiet (0.015 as float32
                        // lies just below 0.015, so the float just above it stands in).
                        Fall{std::nextafter(0.015f, 1.0f), 0.1f, 8.0}}) {
    const Ton in = mit_pegel(f.bezug, f.spitze);
    const std::vector<float> vorher = *in;
    const Ton out = normalisiere_pegel(in);
    EXPECT_EQ(*in, vorher) << "never writes into its input";
    if (f.gain == 0) {
      EXPECT_EQ(out.get(), in.get()) << f.bezug;
    } else {
      ASSERT_NE(out.get(), in.get()) << f.bezug;
      EXPECT_FLOAT_EQ((*out)[0], f.bezug * static_cast<float>(f.gain)) << f.bezug;
    }
  }
}

TEST_F(PegelTest, GainOfExactlyOneKeepsTheObject) {
  const Ton in = mit_pegel(0.2f, 0.2f);
  EXPECT_EQ(normalisiere_pegel(in).get(), in.get());
}

TEST_F(PegelTest, EmptyNonFiniteAndSilentStayUnchanged) {
  EXPECT_EQ(normalisiere_pegel(nullptr), nullptr);
  const Ton leer = std::make_shared<std::vector<float>>();
  EXPECT_EQ(normalisiere_pegel(leer).get(), leer.get());
  auto nan = std::make_shared<std::vector<float>>(100, 0.05f);
  (*nan)[3] = std::numeric_limits<float>::quiet_NaN();
  const Ton nan_ton = nan;
  EXPECT_EQ(normalisiere_pegel(nan_ton).get(), nan_ton.get());
  const Ton null = std::make_shared<std::vector<float>>(100, 0.0f);
  EXPECT_EQ(normalisiere_pegel(null).get(), null.get());
}

TEST_F(PegelTest, PreStageReplacesInputsAndItsFailuresAreIgnored) {
  const Ton in = mit_pegel(0.05f, 0.3f);
  const float ohne = (*normalisiere_pegel(in))[0];
  setze_vorstufe([](const Ton&, const PegelGrenzen&) -> std::optional<VorstufeErgebnis> {
    throw std::runtime_error("kaputt");
  });
  EXPECT_FLOAT_EQ((*normalisiere_pegel(in))[0], ohne);
  setze_vorstufe([](const Ton&, const PegelGrenzen&) { return std::optional<VorstufeErgebnis>(); });
  EXPECT_FLOAT_EQ((*normalisiere_pegel(in))[0], ohne);
  setze_vorstufe([](const Ton& a, const PegelGrenzen& g) {
    PegelGrenzen neu = g;
    neu.max_verstaerkung = 2.0;
    return std::optional<VorstufeErgebnis>({a, neu});
  });
  EXPECT_FLOAT_EQ((*normalisiere_pegel(in))[0], 0.1f);
  setze_vorstufe({});
  EXPECT_FLOAT_EQ((*normalisiere_pegel(in))[0], ohne);
}

TEST_F(PegelTest, LevelFactor) {
  for (const char* t : {"abc", "0", "-2.0", "", "nan"}) {
    setze_pegel_faktor(3.0);
    setze_pegel_faktor(std::string_view(t));
    EXPECT_EQ(pegel_faktor(), 1.0) << t;
  }
  setze_pegel_faktor(std::string_view(" 1.5 "));
  EXPECT_EQ(pegel_faktor(), 1.5);
  setze_pegel_faktor(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(pegel_faktor(), 1.0);
  setze_pegel_faktor(2.0);
  EXPECT_EQ(pegel_faktor(), 2.0);
}

}  // namespace
}  // namespace quorvel::audio
