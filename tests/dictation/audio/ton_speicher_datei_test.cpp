#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "data_folders.h"
#include "dictation/audio/ton_speicher.h"

namespace quorvel::audio {
namespace {

class TonSpeicherDateiTest : public quorvel::testing::DataFolderTest {};

TEST_F(TonSpeicherDateiTest, WriterAndReaderAgreeAndAudioIsSealed) {
  const auto ordner = work() / "take" / "roh";
  auto w = datei_ton_speicher(ordner, "local", 8000, {true, 0});
  std::vector<float> a(8000), b(4000);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i) / 8000.0f;
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = -static_cast<float>(i) / 4000.0f;
  w->append(a, false);
  w->append(b, true);
  EXPECT_EQ(w->size(), 12000);
  EXPECT_EQ(w->read(7990, 8010)[10], b[0]);

  std::ifstream bin(ordner / "audio.bin", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
  float probe = a[4000];
  EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(&probe), 4)), std::string::npos)
      << "no sample in the clear";
  w->close();

  auto r = datei_ton_speicher(ordner, "local", 8000, {false, 0});
  EXPECT_FALSE(r->writable());
  EXPECT_EQ(r->size(), 12000);
  EXPECT_EQ(r->read(0, 12000)[11999], b[3999]);
  EXPECT_THROW(r->append(a, false), SpeicherFehler);
  EXPECT_THROW(datei_ton_speicher(ordner, "account:x", 8000, {false, 0}), SpeicherFehler);
  EXPECT_THROW(datei_ton_speicher(ordner, "local", 16000, {false, 0}), SpeicherFehler);
}

TEST_F(TonSpeicherDateiTest, RefusalsAndPlainCopy) {
  EXPECT_THROW(datei_ton_speicher(work() / "a", "", 8000, {}), SpeicherFehler);
  EXPECT_THROW(datei_ton_speicher(work() / "b", "local", 0, {}), std::invalid_argument);
  auto w = datei_ton_speicher(work() / "c", "local", 100, {true, 800});
  EXPECT_THROW(datei_ton_speicher(work() / "c", "local", 100, {}), SpeicherFehler)
      << "an existing folder";
  EXPECT_THROW(w->append(std::vector<float>(3'000'000), false), std::invalid_argument);
  EXPECT_THROW(w->read(0, 6001), SpeicherFehler) << "more than 60 seconds at once";
  for (int i = 0; i < 3; ++i) w->append(std::vector<float>(100, static_cast<float>(i)), false);
  KlarKopie k = w->klar_abgeben();
  ASSERT_EQ(k.abschnitte.size(), 2u) << "800 bytes hold the newest two sections";
  EXPECT_EQ(k.abschnitte[0].first, 100);
  EXPECT_TRUE(w->klar_abgeben().abschnitte.empty());
  k.abschnitte.emplace_back(999, std::make_shared<const std::vector<float>>(5, 0.0f));
  auto r = datei_ton_speicher(work() / "c", "local", 100, {false, 800});
  r->klar_uebernehmen(k);
  EXPECT_EQ(r->klar_abgeben().abschnitte.size(), 2u) << "only matching sections are adopted";
}

}  // namespace
}  // namespace quorvel::audio
