#include "sessions/sitzung/spur.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "data_folders.h"
#include "dictation/audio/ton_speicher.h"
#include "sessions/audio/sitzung_ton/pegel.h"
#include "sessions/sitzung/erkennung_mitlauf.h"

namespace quorvel::sitzung {
namespace {

using audio::SpeicherFehler;

std::vector<float> rampe(std::size_t n, float ab, int kanaele = 1) {
  std::vector<float> x(n * static_cast<std::size_t>(kanaele));
  std::iota(x.begin(), x.end(), ab);
  for (auto& v : x) v *= 1e-6f;
  return x;
}

struct Ablagen {
  std::vector<std::vector<float>> bloecke;
  std::function<void(std::span<const float>)> vorher;  // may raise
  Ablage ablage() {
    return [this](std::span<const float> b) {
      if (vorher) vorher(b);
      bloecke.emplace_back(b.begin(), b.end());
    };
  }
};

struct PegelFall {
  const char* name;
  int kanaele;
  std::vector<std::vector<float>> bloecke;  // interleaved as the track's
  double erwartet;
};

TEST(SpurPegel, HoldsTheLoudestSampleUntilReadAndClampsAtFullScale) {
  const std::vector<PegelFall> faelle = {
      {"nothing received", 1, {}, 0.0},
      {"two blocks keep the larger peak", 1, {{0.1f, 0.3f}, {-0.2f, 0.7f}}, 0.7},
      {"above full scale", 1, {{0.5f, 1.8f}}, 1.0},
      {"negative peak", 1, {{0.4f, -0.9f, 0.2f}}, 0.9},
      {"right channel of the desktop track", 2, {{0.1f, 0.2f, -0.1f, 0.6f}}, 0.6},
      {"silence adds nothing", 1, {{0.0f, 0.0f}}, 0.0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Ablagen a;
    Spur s(f.kanaele == 1 ? SPUR_MIKRO : SPUR_DESKTOP, a.ablage(), f.kanaele);
    for (const auto& b : f.bloecke) s.nimm(b, f.kanaele);
    EXPECT_FLOAT_EQ(static_cast<float>(s.pegel()), static_cast<float>(f.erwartet));
    EXPECT_DOUBLE_EQ(s.pegel(), 0.0);  // a new window starts at every call
  }
}

TEST(SpurNimm, BringsBlocksToTheTracksChannelCountAndDropsEmptyOnes) {
  Ablagen a, b;
  Spur stereo(SPUR_DESKTOP, a.ablage(), 2);
  Spur mono(SPUR_MIKRO, b.ablage(), 1);
  stereo.nimm(std::vector<float>{0.25f, -0.5f}, 1);
  mono.nimm(std::vector<float>{0.25f, 0.75f, -1.0f, 0.0f}, 2);
  stereo.nimm({}, 1);
  mono.nimm(std::vector<float>{0.5f}, 2);  // no whole frame
  EXPECT_EQ(stereo.gesamt(), 2);
  EXPECT_EQ(mono.gesamt(), 2);
  stereo.sichere(true);
  mono.sichere(true);
  ASSERT_EQ(a.bloecke.size(), 1u);
  EXPECT_EQ(a.bloecke[0], (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f}));
  ASSERT_EQ(b.bloecke.size(), 1u);
  EXPECT_EQ(b.bloecke[0], (std::vector<float>{0.5f, -0.5f}));
}

TEST(SpurStille, ComesInBlocksOfTenSecondsAtLevelZero) {
  Ablagen a;
  Spur s(SPUR_DESKTOP, a.ablage(), 2);
  s.stille(0);
  s.stille(-5);
  EXPECT_EQ(s.gesamt(), 0);
  s.stille(1'000'000);
  EXPECT_EQ(s.gesamt(), 1'000'000);
  EXPECT_DOUBLE_EQ(s.pegel(), 0.0);
  // the pieces go to the store together, as one block
  s.sichere();
  ASSERT_EQ(a.bloecke.size(), 1u);
  EXPECT_EQ(a.bloecke[0].size(), 2'000'000u);
}

TEST(SpurSichere, WritesOnlyFromTwoSecondsUnlessEverythingIsAsked) {
  Ablagen a;
  Spur s(SPUR_MIKRO, a.ablage());
  s.nimm(rampe(95999, 0));
  s.sichere();
  EXPECT_TRUE(a.bloecke.empty());
  EXPECT_EQ(s.ausstehend(), 95999);
  s.nimm(rampe(1, 95999));
  s.sichere();
  ASSERT_EQ(a.bloecke.size(), 1u);
  EXPECT_EQ(a.bloecke[0], rampe(96000, 0));
  EXPECT_EQ(s.ausstehend(), 0);

  s.sichere(true);  // nothing pending: the store is not called
  EXPECT_EQ(a.bloecke.size(), 1u);
  s.nimm(rampe(1, 7));
  s.sichere(true);
  ASSERT_EQ(a.bloecke.size(), 2u);
  EXPECT_EQ(a.bloecke[1], rampe(1, 7));
  EXPECT_EQ(s.gesamt(), 96001);
}

TEST(SpurSichere, StereoFramesCountOnceForTheThreshold) {
  Ablagen a;
  Spur s(SPUR_DESKTOP, a.ablage(), 2);
  s.nimm(rampe(60000, 0, 2), 2);  // 120000 values, but only 60000 frames
  s.sichere();
  EXPECT_TRUE(a.bloecke.empty());
  s.nimm(rampe(36000, 120000, 2), 2);
  s.sichere();
  ASSERT_EQ(a.bloecke.size(), 1u);
  EXPECT_EQ(a.bloecke[0], rampe(96000, 0, 2));
}

TEST(SpurSichere, AFailedPassPutsItsAudioBackInFrontAndRaisesTheSameError) {
  Ablagen a;
  auto zaehler = std::make_shared<sitzung_ton::PegelZaehler>();
  Spur s(SPUR_MIKRO, a.ablage(), 1, zaehler);
  s.nimm(rampe(50000, 0));
  s.nimm(rampe(50000, 50000));
  bool einmal = true;
  a.vorher = [&](std::span<const float>) {
    if (!std::exchange(einmal, false)) return;
    s.nimm(rampe(10, 100000));  // arrives while the pass is writing
    throw SpeicherFehler("Datentraeger fast voll");
  };
  try {
    s.sichere();
    FAIL() << "no error";
  } catch (const SpeicherFehler& e) {
    EXPECT_STREQ(e.what(), "Datentraeger fast voll");
  }
  EXPECT_TRUE(a.bloecke.empty());
  EXPECT_EQ(s.ausstehend(), 100010);
  EXPECT_EQ(s.gesamt(), 100010);
  EXPECT_EQ(std::accumulate(zaehler->rms().begin(), zaehler->rms().end(), std::int64_t{0}), 0);

  s.sichere();
  ASSERT_EQ(a.bloecke.size(), 1u);  // everything, in the order received, in one append
  EXPECT_EQ(a.bloecke[0], rampe(100010, 0));
  EXPECT_EQ(s.ausstehend(), 0);
  EXPECT_EQ(s.gesamt(), 100010);
  // 100010 frames at 48 kHz are 41 whole 50-ms windows
  EXPECT_EQ(std::accumulate(zaehler->rms().begin(), zaehler->rms().end(), std::int64_t{0}), 41);
}

TEST(SpurSichere, HandsTheStoredBlockToTheRecognitionFollower) {
  const auto ordner = testing::fresh_directory("spur_mitlauf");
  auto mitlauf = std::make_shared<ErkennungMitlauf>(ordner / "spuren.wav", std::vector<std::string>{SPUR_MIKRO});
  Ablagen a;
  Spur s(SPUR_MIKRO, a.ablage(), 1, nullptr, mitlauf);
  s.nimm(std::vector<float>(96000, 0.25f));
  a.vorher = [](std::span<const float>) { throw std::runtime_error("kein Platz"); };
  EXPECT_THROW(s.sichere(), std::runtime_error);
  EXPECT_EQ(mitlauf->rahmen(), 0);
  a.vorher = nullptr;
  s.sichere();
  EXPECT_GT(mitlauf->rahmen(), 0);
  EXPECT_LE(mitlauf->rahmen(), 32000);
}

TEST(SpurSichere, BlocksArrivingDuringAPassAreKeptForTheNext) {
  Ablagen a;
  Spur s(SPUR_MIKRO, a.ablage());
  s.nimm(rampe(96000, 0));
  a.vorher = [&](std::span<const float>) {
    if (a.bloecke.empty()) s.nimm(rampe(3, 96000));
  };
  s.sichere();
  s.sichere(true);
  ASSERT_EQ(a.bloecke.size(), 2u);
  EXPECT_EQ(a.bloecke[0], rampe(96000, 0));
  EXPECT_EQ(a.bloecke[1], rampe(3, 96000));
}

TEST(SpurSichere, ASecondPassWaitsForTheOneStillWriting) {
  std::mutex m;
  std::condition_variable cv;
  bool drin = false, weiter = false;
  std::vector<std::vector<float>> bloecke;
  Spur s(SPUR_MIKRO, [&](std::span<const float> b) {
    std::unique_lock l(m);
    const bool erster = bloecke.empty() && !drin;
    drin = true;
    cv.notify_all();
    if (erster) cv.wait(l, [&] { return weiter; });
    bloecke.emplace_back(b.begin(), b.end());
  });
  s.nimm(rampe(96000, 0));
  std::thread spaet([&] { s.sichere(); });
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return drin; });
  }
  s.nimm(rampe(4, 96000));
  auto letzter = std::async(std::launch::async, [&] { s.sichere(true); });
  // Without the serialisation the finishing pass would overtake the
  // stalled one; a slow machine can only hide that, never fake it.
  EXPECT_EQ(letzter.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  {
    std::lock_guard l(m);
    weiter = true;
  }
  cv.notify_all();
  spaet.join();
  letzter.get();
  ASSERT_EQ(bloecke.size(), 2u);
  EXPECT_EQ(bloecke[0], rampe(96000, 0));
  EXPECT_EQ(bloecke[1], rampe(4, 96000));
}

}  // namespace
}  // namespace quorvel::sitzung
