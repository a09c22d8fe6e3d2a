#include "dictation/audio/tor_frueh_ende.h"

#include <gtest/gtest.h>

#include <vector>

#include "dictation/audio/stimmerkenner.h"

namespace quorvel::tor_frueh_ende {
namespace {

class ImmerStimme : public erkenner::Erkenner {
 public:
  bool verfuegbar() const override { return true; }
  void zuruecksetzen() override { ++resets; }
  std::pair<double, bool> block(std::span<const float>, double) override {
    ++calls;
    return {0.9, true};
  }
  int calls = 0;
  int resets = 0;
};

TEST(FruehEnde, StopsAskingOnceEnoughLoudVoiceWasHeard) {
  ImmerStimme inner;
  FruehEnde wrapper(inner, 0.03, 0, 0.15);
  const std::vector<float> loud(512, 0.05f);
  const std::vector<float> quiet(512, 0.01f);
  wrapper.block(quiet, 0.0);  // voice but below the threshold: no hit
  for (int i = 0; i < 4; ++i) EXPECT_EQ(wrapper.block(loud, 0.0).second, true);
  EXPECT_FALSE(wrapper.abgekuerzt());  // 4 × 512 / 16000 = 0.128 s
  wrapper.block(loud, 0.0);
  EXPECT_TRUE(wrapper.abgekuerzt());
  EXPECT_EQ(wrapper.block(loud, 0.0), std::make_pair(0.0, false));
  EXPECT_EQ(inner.calls, 6);
  wrapper.zuruecksetzen();
  EXPECT_FALSE(wrapper.abgekuerzt());
  EXPECT_EQ(inner.resets, 1);
  EXPECT_EQ(wrapper.block(loud, 0.0).second, true);
}

TEST(FruehEnde, WrapsOnlyADetector) {
  EXPECT_EQ(umhuellen(nullptr, 0.03, 16000, 0.15), nullptr);
  ImmerStimme inner;
  auto w = umhuellen(&inner, 0.03, 16000, 0.15);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->verfuegbar());
}

TEST(FruehEnde, WarmUpLoadsTheSessionOnce) {
  warte_auf_vorwaermen(-1.0);  // never started: returns at once
  vorwaermen();
  vorwaermen();
  warte_auf_vorwaermen();
  vorwaermen();
  EXPECT_NE(stimmerkenner::_sitzung_laden(), nullptr);
}

}  // namespace
}  // namespace quorvel::tor_frueh_ende
