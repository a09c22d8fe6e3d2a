#include "sessions/audio/sitzung_ton/mischer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "sessions/audio/sitzung_ton/hochpass.h"
#include "sessions/audio/sitzung_ton/umrechner.h"
#include "speicher_leser.h"

namespace quorvel::sitzung_ton {
namespace {

using testing::SpeicherLager;

std::vector<float> rauschen(std::size_t n, float amp, unsigned saat) {
  std::mt19937 gen(saat);
  std::uniform_real_distribution<float> v(-amp, amp);
  std::vector<float> x(n);
  for (auto& s : x) s = v(gen);
  return x;
}

TEST(LagerLeser, FillsSilenceOutsideTheTrack) {
  SpeicherLager lager({1, 2, 3, 4, 5, 6, 7});
  LagerLeser leser(lager, 2);
  EXPECT_EQ(leser.rahmen(), 3);
  const Block b = leser.lies(-2, 5);
  EXPECT_EQ(b.rahmen, 7);
  const std::vector<float> soll = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<float>(b.werte().begin(), b.werte().end()), soll);
  const int vorher = lager.lesungen;
  EXPECT_EQ(leser.lies(10, 14).rahmen, 4);
  EXPECT_EQ(leser.lies(3, 1).rahmen, 0);
  EXPECT_EQ(lager.lesungen, vorher);
}

TEST(Merker, ServesRequestsInsideItsPieceFromMemory) {
  SpeicherLager lager(rauschen(300, 0.5f, 1));
  LagerLeser leser(lager);
  Merker m(leser);
  const Block erst = m.lies(100, 200);
  const Block innen = m.lies(120, 180);
  EXPECT_EQ(lager.lesungen, 1);
  EXPECT_EQ(innen(0, 0), erst(20, 0));
  m.lies(150, 250);
  EXPECT_EQ(lager.lesungen, 2);
  EXPECT_EQ(innen(0, 0), erst(20, 0));  // the handed-out piece outlives the move
  m.lies(160, 240);
  EXPECT_EQ(lager.lesungen, 2);
}

TEST(Umgerechnet, RoundsItsLengthAndReadsNothingOutsideTheTrack) {
  SpeicherLager neun(std::vector<float>(9, 0.5f)), drei(std::vector<float>(3, 0.5f));
  LagerLeser l9(neun), l3(drei);
  EXPECT_EQ(Umgerechnet(l9, 96000, 16000).rahmen(), 2);
  EXPECT_EQ(Umgerechnet(l3, 96000, 16000).rahmen(), 0);
  Umgerechnet u(l9, 96000, 16000);
  EXPECT_EQ(u.lies(-10, 0).rahmen, 10);
  EXPECT_EQ(u.lies(2, 8).rahmen, 6);
  EXPECT_EQ(neun.lesungen, 0);
  Umgerechnet gleich(l3, 48000, 48000);
  const Block b = gleich.lies(-1, 4);
  EXPECT_EQ(b.rahmen, 5);
  EXPECT_EQ(b(1, 0), 0.5f);
}

TEST(Umgerechnet, PiecesJoinLikeTheStreamingConverter) {
  const auto x = rauschen(2 * 20000, 0.5f, 4);
  SpeicherLager lager(x);
  LagerLeser leser(lager, 2);
  Umgerechnet u(leser, 44100, 48000);
  Umrechner strom(44100, 48000, 2);
  const auto soll = strom.gib(x, true);
  ASSERT_EQ(u.rahmen() * 2, static_cast<std::int64_t>(soll.size()));
  for (std::int64_t a = 0; a < u.rahmen(); a += 777) {
    const std::int64_t b = std::min(u.rahmen(), a + 777);
    const Block teil = u.lies(a, b);
    for (std::int64_t r = 0; r < b - a; ++r) {
      for (int k = 0; k < 2; ++k) ASSERT_NEAR(teil(r, k), soll[static_cast<std::size_t>((a + r) * 2 + k)], 1e-5f);
    }
  }
}

TEST(Mono, AveragesTheChannels) {
  SpeicherLager lager({0.2f, 0.6f, -1.0f, 1.0f});
  LagerLeser leser(lager, 2);
  Mono m(leser);
  const Block b = m.lies(0, 2);
  EXPECT_EQ(b.kanaele, 1);
  EXPECT_FLOAT_EQ(b(0, 0), 0.4f);
  EXPECT_FLOAT_EQ(b(1, 0), 0.0f);
  // one channel passes as the wrapped reader's own block
  SpeicherLager eins({0.5f, 0.25f});
  LagerLeser einer(eins);
  Merker merker(einer);
  const Block gehalten = merker.lies(0, 2);
  EXPECT_EQ(Mono(merker).lies(0, 2).puffer, gehalten.puffer);
}

TEST(Mischer, CeilingFollowsTheMicrophone) {
  SpeicherLager lager(std::vector<float>(100, 0.1f));
  LagerLeser leser(lager);
  EXPECT_EQ(Mischer(nullptr, nullptr).decke(), DECKE_ALLEIN);
  EXPECT_EQ(Mischer(nullptr, nullptr).rahmen(), 0);
  EXPECT_EQ(Mischer(nullptr, &leser).decke(), DECKE_ALLEIN);
  EXPECT_EQ(Mischer(&leser, nullptr).decke(), DECKE_MISCHUNG);
  EXPECT_EQ(Mischer(&leser, &leser).decke(), DECKE_MISCHUNG);
  const Stueck s = Mischer(nullptr, nullptr).rechne(0, 96);
  EXPECT_EQ(s.x, std::vector<float>(192, 0.0f));
  EXPECT_EQ(s.absenkung, 1.0);
}

TEST(Mischer, DesktopKeepsItsStereoAndMonoGoesToBothEars) {
  SpeicherLager stereo({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
  LagerLeser st(stereo, 3);
  const auto s = Mischer(nullptr, &st).rechne(0, 3);
  EXPECT_EQ(s.x, (std::vector<float>{0.1f, 0.2f, 0.4f, 0.5f, 0.0f, 0.0f}));
  SpeicherLager mono({0.3f, -0.3f});
  LagerLeser mo(mono);
  EXPECT_EQ(Mischer(nullptr, &mo).rechne(0, 2).x, (std::vector<float>{0.3f, 0.3f, -0.3f, -0.3f}));
}

TEST(Mischer, MicrophoneIsHighPassedLiftedAndCentred) {
  const auto m = rauschen(2 * 20000, 0.05f, 8);
  SpeicherLager lager(m);
  LagerLeser mikro(lager, 2);
  Mischer mix(&mikro, nullptr, 2.0);
  const Stueck s = mix.rechne(4800, 9600);
  std::vector<float> erster(20000);
  for (std::size_t i = 0; i < erster.size(); ++i) erster[i] = m[2 * i];
  const auto hp = hochpass(erster);  // output i is frame i + 2048
  for (std::size_t r = 0; r < 4800; ++r) {
    const float soll = hp[4800 + r - HP_VORLAUF] * 2.0f;
    ASSERT_FLOAT_EQ(s.x[2 * r], s.x[2 * r + 1]);
    ASSERT_NEAR(s.x[2 * r], soll, 1e-5f) << r;
  }
  EXPECT_EQ(s.absenkung, 1.0);
}

// The same file in pieces of 10 s and of 1 s, and on four threads at once.
TEST(Mischer, PiecesOfAnySizeAndOnSeveralThreadsGiveTheSameFile) {
  const std::size_t n = 48000 * 12;
  auto d = rauschen(2 * n, 0.6f, 2);
  for (std::size_t i = 0; i < 50; ++i) d[(i * 104729) % d.size()] = 1.7f;
  const auto m = rauschen(n, 0.4f, 3);
  SpeicherLager dl(d), ml(m);
  LagerLeser desktop(dl, 2), mikro(ml);
  Mischer mix(&mikro, &desktop, 1.5);
  auto ganz = [&](std::int64_t stueck) {
    std::vector<float> raus;
    for (std::int64_t a = 0; a < mix.rahmen(); a += stueck) {
      const auto s = mix.lies(a, std::min(mix.rahmen(), a + stueck));
      raus.insert(raus.end(), s.begin(), s.end());
    }
    return raus;
  };
  const auto zehn = ganz(480000);
  const double absenkung = mix.staerkste_absenkung();
  EXPECT_LT(absenkung, 1.0);
  const auto eins = ganz(48000);
  ASSERT_EQ(zehn.size(), 2 * n);
  ASSERT_EQ(eins.size(), 2 * n);
  for (std::size_t i = 0; i < zehn.size(); ++i) ASSERT_NEAR(zehn[i], eins[i], 1e-5f) << i;

  std::vector<std::vector<float>> stuecke(12);
  std::vector<double> absenkungen(12, 1.0);
  {
    std::vector<std::jthread> faeden;
    for (int t = 0; t < 4; ++t) {
      faeden.emplace_back([&, t] {
        for (std::size_t k = static_cast<std::size_t>(t); k < 12; k += 4) {
          auto s = mix.rechne(static_cast<std::int64_t>(k) * 48000, static_cast<std::int64_t>(k + 1) * 48000);
          stuecke[k] = std::move(s.x);
          absenkungen[k] = s.absenkung;
        }
      });
    }
  }
  std::vector<float> parallel;
  for (const auto& s : stuecke) parallel.insert(parallel.end(), s.begin(), s.end());
  ASSERT_EQ(parallel.size(), eins.size());
  for (std::size_t i = 0; i < eins.size(); ++i) ASSERT_EQ(parallel[i], eins[i]) << i;
  EXPECT_DOUBLE_EQ(*std::min_element(absenkungen.begin(), absenkungen.end()), absenkung);
}

}  // namespace
}  // namespace quorvel::sitzung_ton
