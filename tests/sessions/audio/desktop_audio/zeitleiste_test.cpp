#include "sessions/audio/desktop_audio/zeitleiste.h"

#include <gtest/gtest.h>

namespace quorvel::desktop_audio {
namespace {

constexpr std::int64_t SEK = 10'000'000;
// The clock value at which a 48 kHz track should hold `rahmen` frames.
std::int64_t bei(std::int64_t rahmen) { return (rahmen * SEK + 47999) / 48000; }

TEST(Zeitleiste, SilenceBeforeAPacketOnlyPastTheThreshold) {
  struct Fall {
    std::int64_t vorne;  // frames already on the track
    std::int64_t soll;   // where the packet lies
    std::int64_t stille;
    std::int64_t luecken;
  };
  for (const Fall& f : {Fall{1000, 1000 + 2400, 0, 0}, Fall{1000, 1000 + 2401, 2401, 1}, Fall{1000, 500, 0, 0}}) {
    Zeitleiste z(48000, 0);
    z.vor_paket(0, f.vorne);
    EXPECT_EQ(z.vor_paket(bei(f.soll), 480), f.stille) << f.soll;
    EXPECT_EQ(z.luecken, f.luecken);
    EXPECT_EQ(z.geschrieben, f.vorne + f.stille + 480);
  }
}

TEST(Zeitleiste, UntrustedTimesEarlyPacketsAndEmptyPackets) {
  Zeitleiste z(48000, 5 * SEK);
  EXPECT_EQ(z._soll(SEK), 0);
  EXPECT_EQ(z.vor_paket(SEK, 100), 0);
  EXPECT_EQ(z.vor_paket(60 * SEK, 100, false), 0);
  EXPECT_EQ(z.luecken, 0);
  EXPECT_EQ(z.geschrieben, 200);
  EXPECT_EQ(z.vor_paket(6 * SEK, 0), 48000 - 200);
  EXPECT_EQ(z.geschrieben, 48000);
}

TEST(Zeitleiste, CatchUpLeavesAQuarterSecondOpen) {
  Zeitleiste z(48000, 0);
  const std::int64_t rand = SEK / 4;
  EXPECT_EQ(z.nachziehen(rand - 1), 0);
  EXPECT_EQ(z.nachziehen(bei(24000) + rand), 0);
  EXPECT_EQ(z.nachziehen(bei(24001) + rand), 24001);
  EXPECT_EQ(z.geschrieben, 24001);
  EXPECT_EQ(z.nachziehen(bei(24001) + rand), 0);
  EXPECT_EQ(z.stille, 24001);
  EXPECT_EQ(z.luecken, 0);
  // a late packet inside the filled stretch lands behind it
  EXPECT_EQ(z.vor_paket(bei(10000), 480), 0);
  EXPECT_EQ(z.geschrieben, 24481);
}

TEST(Zeitleiste, DaysAtHighRatesStayExact) {
  Zeitleiste z(192000, 0);
  const std::int64_t tage = 60LL * 24 * 3600 * SEK;
  EXPECT_EQ(z._soll(tage + SEK / 2), 60LL * 24 * 3600 * 192000 + 96000);
}

}  // namespace
}  // namespace quorvel::desktop_audio
