#include <gtest/gtest.h>

#include "phone/abschrift/abschrift.h"

namespace quorvel::handy::abschrift {
namespace {

TEST(Teile, CutsAtTheQuietestFrameBeforeEachBorder) {
  struct Fall {
    const char* name;
    std::vector<float> audio;
    double stueck;
    std::vector<std::size_t> laengen;  // of every piece but the last; empty: one piece
  };
  std::vector<float> laut(900000, 0.5f);
  for (std::size_t i = 456000; i < 457600; ++i) laut[i] = 0;  // 28.5 s to 28.6 s
  std::vector<Fall> faelle = {
      {"empty", {}, 30, {}},
      {"36 s stay whole", std::vector<float>(576000, 0.1f), 30, {}},
      {"no length", std::vector<float>(1000000, 0.1f), 0, {}},
      {"one sample more: the first tie wins", std::vector<float>(576001, 0.0f), 30, {432800}},
      {"all zero", std::vector<float>(1400000, 0.0f), 30, {432800, 432800}},
      {"one silent frame", laut, 30, {456800}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto stuecke = teile(f.audio, f.stueck);
    ASSERT_EQ(stuecke.size(), f.laengen.size() + 1);
    const float* weiter = f.audio.data();
    std::size_t summe = 0;
    for (std::size_t i = 0; i < stuecke.size(); ++i) {
      if (i < f.laengen.size()) {
        EXPECT_EQ(stuecke[i].size(), f.laengen[i]) << i;
      }
      EXPECT_EQ(stuecke[i].data(), weiter);
      weiter += stuecke[i].size();
      summe += stuecke[i].size();
    }
    EXPECT_EQ(summe, f.audio.size());
  }
}

TEST(Teile, ShortPiecesKeepTheirCutsPastTheFirstFrame) {
  std::vector<float> audio(100000);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<float>((i * 7919) % 13) / 13.0f;
  std::size_t start = 0;
  const auto stuecke = teile(audio, 1.0);
  ASSERT_GT(stuecke.size(), 2u);
  for (std::size_t i = 0; i + 1 < stuecke.size(); ++i) {
    EXPECT_GE(stuecke[i].size(), 2400u);
    EXPECT_LE(stuecke[i].size(), 15200u);
    start += stuecke[i].size();
  }
  EXPECT_EQ(start + stuecke.back().size(), audio.size());
  EXPECT_LE(stuecke.back().size(), 16000u + 3200u);
}

}  // namespace
}  // namespace quorvel::handy::abschrift
