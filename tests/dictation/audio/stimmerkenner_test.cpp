#include "dictation/audio/stimmerkenner.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::stimmerkenner {
namespace {

// A model that answers the mean of the piece as probability and counts calls
// in its state, so context, leftovers and state handling show.
class MittelModell : public Stimmmodell {
 public:
  std::size_t zustand_groesse() const override { return 1; }
  double wahrscheinlichkeit(std::span<const float> eingabe,
                            std::vector<float>& zustand) const override {
    ++laeufe;
    if (werfen) throw std::runtime_error("model broke");
    EXPECT_EQ(eingabe.size(), KONTEXT_SAMPLES + STUECK_SAMPLES);
    zustand[0] += 1.0f;
    letzter_kontext = eingabe[0];
    double sum = 0;
    for (std::size_t i = KONTEXT_SAMPLES; i < eingabe.size(); ++i) sum += eingabe[i];
    return sum / STUECK_SAMPLES;
  }
  bool werfen = false;
  mutable int laeufe = 0;
  mutable float letzter_kontext = 0;
};

std::vector<float> filled(std::size_t n, float v) { return std::vector<float>(n, v); }

TEST(Stimmerkenner, WithoutModelAnswersNothing) {
  Stimmerkenner detector(nullptr);
  EXPECT_FALSE(detector.verfuegbar());
  EXPECT_EQ(detector.block(filled(1024, 1.0f), 0.0), std::make_pair(0.0, false));
}

TEST(Stimmerkenner, JudgesFullPiecesAndKeepsTheRemainder) {
  auto model = std::make_shared<MittelModell>();
  Stimmerkenner detector(model);
  EXPECT_EQ(detector.block(filled(300, 0.9f), 0.0), std::make_pair(0.0, false));  // no piece yet
  const auto [p, voice] = detector.block(filled(300, 0.9f), 0.02);
  EXPECT_NEAR(p, 0.9, 1e-6);
  EXPECT_TRUE(voice);
  // The next piece sees the last 64 samples of the previous one as context.
  detector.block(filled(512, 0.0f), 0.1);
  EXPECT_FLOAT_EQ(model->letzter_kontext, 0.9f);
}

TEST(Stimmerkenner, VoiceHoldsForAQuarterSecond) {
  auto model = std::make_shared<MittelModell>();
  Stimmerkenner detector(model);
  detector.block(filled(512, 1.0f), 1.0);
  EXPECT_TRUE(detector.block(filled(512, 0.0f), 1.25).second);  // not more than 0.25 s later
  EXPECT_FALSE(detector.block(filled(512, 0.0f), 1.26).second);
}

TEST(Stimmerkenner, ResetForgetsTheStream) {
  auto model = std::make_shared<MittelModell>();
  Stimmerkenner detector(model);
  detector.block(filled(512, 1.0f), 0.0);
  detector.zuruecksetzen();
  EXPECT_FALSE(detector.block(filled(100, 0.0f), 5.0).second);
}

TEST(Stimmerkenner, ResamplesOtherRatesLinearly) {
  const std::vector<float> in{0.0f, 1.0f, 2.0f, 3.0f};
  EXPECT_EQ(auf_16k(in, 32000), (std::vector<float>{0.0f, 2.0f}));
  EXPECT_EQ(auf_16k(std::vector<float>{0, 1, 2, 3, 4}, 32000), (std::vector<float>{0.0f, 2.5f}))
      << "2.5 samples round to 2";
  EXPECT_EQ(auf_16k(std::vector<float>{0, 1}, 8000), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
  EXPECT_TRUE(auf_16k(std::vector<float>{1}, 44100).empty());
  EXPECT_EQ(auf_16k(in, 16000), in);
}

TEST(Stimmerkenner, HoldEndsAfterTheEighthQuietPiece) {
  auto model = std::make_shared<MittelModell>();
  Stimmerkenner detector(model, 0);
  EXPECT_TRUE(detector.block(filled(512, 0.5f), 0.0).second) << "exactly 0.5 is voice";
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(detector.block(filled(512, 0.0f), i * 0.032).second) << i;
  EXPECT_FALSE(detector.block(filled(512, 0.0f), 8 * 0.032).second);
}

// A failed run is no "no voice": the detector drops out with the run's error
// until its stream is reset.
TEST(Stimmerkenner, AFailedRunMakesTheDetectorUnavailableUntilTheReset) {
  auto model = std::make_shared<MittelModell>();
  Stimmerkenner detector(model);
  EXPECT_EQ(detector.ausfall(), nullptr);
  detector.block(filled(300, 1.0f), 0.0);
  model->werfen = true;
  EXPECT_EQ(detector.block(filled(300, 1.0f), 0.01), std::make_pair(0.0, false));
  EXPECT_FALSE(detector.verfuegbar());
  ASSERT_NE(detector.ausfall(), nullptr);
  EXPECT_THROW(std::rethrow_exception(detector.ausfall()), std::runtime_error);
  model->werfen = false;
  detector.block(filled(1024, 1.0f), 0.02);
  EXPECT_EQ(model->laeufe, 1) << "a detector that dropped out asks the model no more";
  detector.zuruecksetzen();
  EXPECT_TRUE(detector.verfuegbar());
  EXPECT_EQ(detector.ausfall(), nullptr);
  EXPECT_EQ(detector.block(filled(512, 1.0f), 0.03), std::make_pair(1.0, true));
}

}  // namespace
}  // namespace quorvel::stimmerkenner
