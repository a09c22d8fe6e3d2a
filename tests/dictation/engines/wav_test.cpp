#include "dictation/engines/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace quorvel::engines {
namespace {

std::int16_t probe(const std::string& wav, std::size_t i) {
  auto lo = static_cast<unsigned char>(wav[44 + 2 * i]), hi = static_cast<unsigned char>(wav[45 + 2 * i]);
  return static_cast<std::int16_t>(lo | (hi << 8));
}

TEST(Wav, SamplesAreClippedScaledBy32767AndTruncated) {
  std::vector<float> a{1.5f, -1.5f, 0.5f, -1.0f, std::nanf(""), 0.0f};
  auto wav = to_wav_bytes(a);
  ASSERT_EQ(wav.size(), 44u + 2 * a.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(probe(wav, 0), 32767);
  EXPECT_EQ(probe(wav, 1), -32767);
  EXPECT_EQ(probe(wav, 2), 16383);
  EXPECT_EQ(probe(wav, 3), -32767);
  EXPECT_EQ(probe(wav, 4), 0);
}

TEST(Wav, LengthFromTheFinishedBytes) {
  EXPECT_DOUBLE_EQ(audio_sekunden(to_wav_bytes(std::vector<float>(160000, 0.0f))), 10.0);
  EXPECT_DOUBLE_EQ(audio_sekunden(to_wav_bytes({}, 16000)), 0.0);
  EXPECT_DOUBLE_EQ(audio_sekunden(to_wav_bytes(std::vector<float>(8, 0.0f), 0)), 8.0);  // rate 0 counts as 1
  EXPECT_DOUBLE_EQ(audio_sekunden("RIFF...."), 0.0);
}

}  // namespace
}  // namespace quorvel::engines
