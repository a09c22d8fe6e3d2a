#include "dictation/guards/tor_urteil.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::tor_frueh_ende {
namespace {

class ZaehltStimme : public erkenner::Erkenner {
 public:
  bool verfuegbar() const override { return true; }
  void zuruecksetzen() override {}
  std::pair<double, bool> block(std::span<const float>, double) override {
    ++calls;
    return {0.9, true};
  }
  int calls = 0;
};

TEST(TorUrteil, DecidesVoiceWithoutRunningTheModelOverTheWholeTake) {
  const std::vector<float> take(16000 * 2, 0.05f);  // two loud seconds
  ZaehltStimme detector;
  auto verdict = urteil(take, 16000, 0.03, &detector);
  EXPECT_TRUE(verdict.stimme);
  EXPECT_EQ(verdict.abgekuerzt, std::optional<bool>(true));
  EXPECT_LT(detector.calls, static_cast<int>(take.size() / 512));

  // The same verdict as the full run, which asks the model for every piece.
  ZaehltStimme full;
  auto reference = speech_guard::stimme_urteil(take, 16000, 0.03, &full);
  EXPECT_EQ(reference.stimme, verdict.stimme);
  EXPECT_EQ(full.calls, static_cast<int>((take.size() + 511) / 512));  // the last piece is short
}

TEST(TorUrteil, WithoutADetectorItIsThePlainVerdict) {
  const std::vector<float> silence(16000, 0.0f);
  auto verdict = urteil(silence, 16000, 0.03);
  auto reference = speech_guard::stimme_urteil(silence, 16000, 0.03);
  EXPECT_EQ(verdict.stimme, reference.stimme);
  EXPECT_FALSE(verdict.stimme);
  EXPECT_FALSE(verdict.abgekuerzt);
}

}  // namespace
}  // namespace quorvel::tor_frueh_ende
