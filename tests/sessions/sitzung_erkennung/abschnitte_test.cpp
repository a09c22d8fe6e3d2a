#include "sessions/sitzung_erkennung/abschnitte.h"

#include <gtest/gtest.h>

#include "aufnahme_helfer.h"

namespace quorvel::sitzung_erkennung {
namespace {

using testing::Ordner;
using testing::wav;

constexpr std::int16_t LAUT = 3000;

// A recording from window levels: `wert(fenster, kanal)` for every window.
std::filesystem::path aus_fenstern(const Ordner& o, std::int64_t fenster, int kanaele,
                                   const std::function<std::int16_t(std::int64_t, int)>& wert,
                                   std::int64_t rest = 0) {
  return wav(o.pfad / "a.wav", fenster * RAHMEN + rest, kanaele,
             [&](std::int64_t i, int k) { return wert(i / RAHMEN, k); });
}

TEST(ErkennungAbschnitte, LongSpeechIsCutAtItsQuietestPlaceBetweenSecondTwentyAndThirty) {
  Ordner o;
  // 45 s of speech from window 100, a softer stretch around window 100 + 833.
  const auto p = aus_fenstern(o, 2000, 1, [](std::int64_t w, int) -> std::int16_t {
    if (w < 100 || w >= 1600) return 0;
    return (w >= 930 && w <= 936) ? 1000 : LAUT;
  });
  const auto s = bilde_abschnitte(p);
  ASSERT_EQ(s.size(), 2u);
  // The island starts 10 windows early; the cut is the lowest smoothed window.
  EXPECT_EQ(s[0].a, 90 * RAHMEN);
  EXPECT_EQ(s[0].b, 933 * RAHMEN);
  EXPECT_EQ(s[1].a, 933 * RAHMEN);
  EXPECT_EQ(s[1].b, 1610 * RAHMEN);
  EXPECT_EQ(s[0].spur, "mikro");
}

TEST(ErkennungAbschnitte, IslandsOfThirtySecondsStayWholeOneMoreIsCut) {
  for (const auto& [laenge, stuecke] : std::vector<std::pair<std::int64_t, std::size_t>>{{1000, 1}, {1001, 2}}) {
    Ordner o;
    // Loud for laenge − 20 windows: the margins make it laenge.
    const auto p = aus_fenstern(o, 1300, 1, [&](std::int64_t w, int) -> std::int16_t {
      return (w >= 110 && w < 110 + laenge - 20) ? LAUT : 0;
    });
    EXPECT_EQ(bilde_abschnitte(p).size(), stuecke) << laenge;
  }
}

TEST(ErkennungAbschnitte, UtterancesShareASegmentBelowTheSeparatingPause) {
  for (const auto& [stille, segmente] : std::vector<std::pair<std::int64_t, std::size_t>>{{20, 1}, {152, 1}, {153, 2}}) {
    Ordner o;
    const auto p = aus_fenstern(o, 800, 1, [&](std::int64_t w, int) -> std::int16_t {
      return ((w >= 100 && w < 120) || (w >= 120 + stille && w < 140 + stille)) ? LAUT : 0;
    });
    const auto s = bilde_abschnitte(p);
    ASSERT_EQ(s.size(), segmente) << stille;
    if (segmente == 1) {
      EXPECT_EQ(s[0].b - s[0].a, (40 + stille + 20) * RAHMEN);
    }
  }
}

TEST(ErkennungAbschnitte, AClickIsNothingTwoWindowsAreASegment) {
  Ordner o;
  const auto p = aus_fenstern(o, 400, 1, [](std::int64_t w, int) -> std::int16_t {
    return (w == 50 || w == 200 || w == 201) ? LAUT : 0;
  });
  const auto s = bilde_abschnitte(p);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].a, 190 * RAHMEN);
  EXPECT_EQ(s[0].b, 212 * RAHMEN);  // 22 windows, 0.66 s
}

TEST(ErkennungAbschnitte, TracksInTimeOrderTheMicrophoneFirstAndTheEndAtTheLastFrame) {
  Ordner o;
  // Both tracks loud from window 100; the desktop once more up to the end.
  const auto p = aus_fenstern(
      o, 1000, 2,
      [](std::int64_t w, int k) -> std::int16_t {
        if (w >= 100 && w < 140) return LAUT;
        return (k == 1 && w >= 900) ? LAUT : 0;
      },
      123);
  const auto s = bilde_abschnitte(p);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], (Abschnitt{0, "mikro", 90 * RAHMEN, 150 * RAHMEN}));
  EXPECT_EQ(s[1], (Abschnitt{1, "desktop", 90 * RAHMEN, 150 * RAHMEN}));
  // The last window is partial: the segment ends at the frame count.
  EXPECT_EQ(s[2], (Abschnitt{2, "desktop", 890 * RAHMEN, 1000 * RAHMEN + 123}));
  const auto zeit = sprechzeit_s(s);
  ASSERT_EQ(zeit.size(), 2u);
  EXPECT_EQ(zeit[0].first, "mikro");
  EXPECT_DOUBLE_EQ(zeit[1].second, (60.0 * 480 + (110 * 480 + 123)) / 16000.0);
  EXPECT_TRUE(sprechzeit_s({}).empty());
}

TEST(ErkennungAbschnitte, SilenceGivesNothingAndACancelStopsBeforeAnyRead) {
  Ordner o;
  EXPECT_TRUE(bilde_abschnitte(aus_fenstern(o, 300, 2, [](auto, int) { return std::int16_t{0}; })).empty());
  bool berichtet = false;
  EXPECT_THROW(bilde_abschnitte(o.pfad / "a.wav", std::nullopt, [&](double) { berichtet = true; }, [] { return true; }),
               Abgebrochen);
  EXPECT_FALSE(berichtet);
  const auto p = wav(o.pfad / "b.wav", 480, 1, [](auto, int) { return std::int16_t{0}; }, 48000);
  EXPECT_THROW(bilde_abschnitte(p), FalscheRate);
}

}  // namespace
}  // namespace quorvel::sitzung_erkennung
