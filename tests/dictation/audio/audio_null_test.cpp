#include "dictation/audio/audio_null.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "data_folders.h"
#include "dictation/audio/ton_archiv.h"

namespace quorvel::audio_null {
namespace {

TEST(AudioNull, ArraysOfZeros) {
  std::vector<float> null(80001, 0.0f);
  EXPECT_TRUE(ist_nullaufnahme(null, 0.0)) << "two blocks, 80000 and 1";
  EXPECT_TRUE(ist_nullaufnahme(null, -0.0));
  EXPECT_FALSE(ist_nullaufnahme(null, 0.0001));
  EXPECT_FALSE(ist_nullaufnahme(null, std::nullopt));
  EXPECT_FALSE(ist_nullaufnahme(null, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(ist_nullaufnahme(std::vector<float>{}, 0.0)) << "an empty take";
  for (float anders : {-0.0f, 1e-30f, std::numeric_limits<float>::quiet_NaN()}) {
    auto take = null;
    take[80000] = anders;
    EXPECT_EQ(ist_nullaufnahme(take, 0.0), anders == 0.0f) << anders;
  }
}

class AudioNullArchivTest : public quorvel::testing::DataFolderTest {};

TEST_F(AudioNullArchivTest, ArchivedTakesAreReadInBlocks) {
  const auto d = work() / "a";
  {
    aufnahme_speicher::TonArchiv w(d, "local", 16000);
    w.append(std::vector<float>(100000, 0.0f));
    w.append(std::vector<float>(100, 0.0f));
  }
  auto r = std::make_shared<aufnahme_speicher::TonArchiv>(d, "local", 16000, false);
  EXPECT_TRUE(ist_nullaufnahme(static_cast<aufnahme_speicher::Tonquelle*>(r.get()), 0.0));
  EXPECT_TRUE(ist_nullaufnahme(static_cast<audio::TonSpeicher*>(r.get()), 0.0));
  const auto teil = r->view(50000, 60000);
  EXPECT_TRUE(ist_nullaufnahme(&teil, 0.0));
  r->close();
  // Damage the second record: its read fails, and so does the check, quietly.
  // The byte is turned over rather than overwritten: sealed bytes are random,
  // and a fixed one is already there once in 256 runs.
  std::fstream bin(d / "audio.bin", std::ios::in | std::ios::out | std::ios::binary);
  bin.seekg(-3, std::ios::end);
  const char alt = static_cast<char>(bin.get());
  bin.seekp(-3, std::ios::end);
  bin.put(static_cast<char>(~alt));
  bin.close();
  auto kaputt = std::make_shared<aufnahme_speicher::TonArchiv>(d, "local", 16000, false);
  EXPECT_FALSE(ist_nullaufnahme(static_cast<audio::TonSpeicher*>(kaputt.get()), 0.0));
}

}  // namespace
}  // namespace quorvel::audio_null
