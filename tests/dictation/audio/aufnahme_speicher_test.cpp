#include "dictation/audio/aufnahme_speicher.h"

#include "../ton_im_speicher.h"

#include <gtest/gtest.h>

#include <numeric>

namespace quorvel::aufnahme_speicher {
namespace {

std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), 0.0f);
  return v;
}

TEST(AufnahmeSpeicher, SlicesClipAsSlicesDo) {
  auto archive = testing::TonImSpeicher::make(ramp(10));
  EXPECT_EQ(archive->slice(2, 5), (std::vector<float>{2, 3, 4}));
  EXPECT_EQ(archive->slice(-2, 100), (std::vector<float>{8, 9}));
  EXPECT_TRUE(archive->slice(7, 3).empty());
}

TEST(AufnahmeSpeicher, RefusesReadsLongerThanSixtySeconds) {
  auto archive = testing::TonImSpeicher::make(std::vector<float>(61 * 10), 10);
  EXPECT_NO_THROW(archive->slice(0, 600));
  try {
    archive->slice(0, 601);
    FAIL();
  } catch (const SpeicherFehler& error) {
    EXPECT_STREQ(error.what(), "Ton nur abschnittsweise lesen");
  }
}

TEST(AufnahmeSpeicher, ViewsCountFromTheirStartAndReadNothing) {
  auto archive = testing::TonImSpeicher::make(ramp(10));
  const TonAusschnitt view = archive->view(2, 8);
  EXPECT_EQ(archive->gelesen, 0u);
  EXPECT_EQ(view.laenge(), 6u);
  EXPECT_EQ(view.slice(1, 3), (std::vector<float>{3, 4}));
  EXPECT_EQ(view.slice(4, 99), (std::vector<float>{6, 7}));
  const TonAusschnitt narrower = view.view(1);
  EXPECT_EQ(narrower.laenge(), 5u);
  EXPECT_EQ(narrower.slice(0, 1), (std::vector<float>{3}));
  EXPECT_EQ(archive->view().laenge(), 10u);
}

TEST(AufnahmeSpeicher, FailingSectionReachesTheReader) {
  auto archive = testing::TonImSpeicher::make(ramp(10));
  archive->kaputt = true;
  EXPECT_THROW(archive->view(0, 5).slice(0, 5), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::aufnahme_speicher
