#include "dictation/guards/einmessung_live.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "dictation/audio/audio_system.h"
#include "platform/audio_simulated.h"

namespace quorvel::einmessung {
namespace {

// Answers every read at once with `pegel`; fails after `bis` reads.
class Skriptstrom final : public LeseStrom {
 public:
  Skriptstrom(float pegel, int bis, int* reads) : pegel_(pegel), bis_(bis), reads_(reads) {}
  void start() override {}
  std::vector<float> read(int frames) override {
    if (bis_ >= 0 && *reads_ >= bis_) throw std::runtime_error("weg");
    ++*reads_;
    std::vector<float> b(static_cast<std::size_t>(frames), 0.0f);
    b[0] = pegel_;
    return b;
  }
  void stop() override {}
  void close() override {}

 private:
  float pegel_;
  int bis_;
  int* reads_;
};

StromFabrik skript(float pegel, int bis, int* reads) {
  return [=](const StromAnfrage& a) {
    EXPECT_EQ(a.channels, 1);
    EXPECT_STREQ(a.dtype, "float32");
    return std::make_unique<Skriptstrom>(pegel, bis, reads);
  };
}

TEST(Aufnahme, BoundedBySamples) {
  Aufnahme a;
  EXPECT_EQ(a.fortschritt(), 0.0);
  EXPECT_TRUE(a.audio().empty());
  const std::vector<float> block(1024, 0.1f);
  for (int i = 0; i < 46; ++i) a.block(block);
  EXPECT_FALSE(a.fertig());
  a.block(block);
  EXPECT_TRUE(a.fertig());
  EXPECT_EQ(a.audio().size(), 48000u);
  EXPECT_EQ(a.fortschritt(), 1.0);
  a.block(std::vector<float>(10, 0.5f));
  EXPECT_EQ(a.pegel, 0.5);
  EXPECT_EQ(a.audio().size(), 48000u);
  a.block({});
  EXPECT_EQ(a.pegel, 0.5);
  Aufnahme null(16000, 0.0);
  null.block(std::vector<float>{0.3f, -0.2f, 0.9f, 0.1f}, 2);  // channel 0: 0.3, 0.9
  EXPECT_TRUE(null.fertig());
  EXPECT_EQ(null.audio(), std::vector<float>{0.3f});
}

TEST(EinmessungLive, FailuresEvaluateWhatCame) {
  const StromFabrik kaputt = [](const StromAnfrage&) -> std::unique_ptr<LeseStrom> { throw std::runtime_error("x"); };
  EXPECT_EQ(messe_live(std::nullopt, 16000, 1024, {}, kaputt).grund, ZU_KURZ);
  ProbeOptionen o;
  o.fabrik = kaputt;
  const auto [leer, probe] = nimm_probe(std::nullopt, 16000, 1024, o);
  EXPECT_TRUE(leer.empty());
  EXPECT_EQ(probe.urteil, U_KEIN_GERAET);

  int reads = 0;
  o.fabrik = skript(0.3f, 10, &reads);
  int takte = 0;
  o.auf_takt = [&](double, double) {
    ++takte;
    throw std::runtime_error("Anzeige kaputt");
  };
  const auto [zehn, urteil] = nimm_probe(std::nullopt, 16000, 1024, o);
  EXPECT_EQ(zehn.size(), 10240u);
  EXPECT_EQ(takte, 10);
  EXPECT_EQ(urteil.urteil, U_STUMM);  // less than half the sample

  reads = 0;
  int meldungen = 0;
  const Ergebnis e = messe_live(std::nullopt, 16000, 1024, [&](const Einmessung&) { ++meldungen; },
                                skript(0.3f, 10, &reads));
  EXPECT_EQ(e.grund, ZU_KURZ);
  EXPECT_EQ(meldungen, 10);

  reads = 0;
  const auto voll = nimm_probe(std::nullopt, 16000, 1024, ProbeOptionen{3.0, {}, skript(0.3f, -1, &reads)});
  EXPECT_EQ(reads, 47);
  EXPECT_EQ(voll.first.size(), 48000u);
}

TEST(EinmessungLive, Playback) {
  std::vector<float> gespielt;
  int rate = 0;
  const Ausgabe aus = [&](std::span<const float> s, int sr) {
    gespielt.assign(s.begin(), s.end());
    rate = sr;
  };
  EXPECT_FALSE(spiele_ab({}, 16000, aus));
  EXPECT_TRUE(gespielt.empty());
  const std::vector<float> ton = {0.1f, 0.2f};
  EXPECT_TRUE(spiele_ab(ton, 16000.5, aus));
  EXPECT_EQ(gespielt, ton);
  EXPECT_EQ(rate, 16000);
  EXPECT_FALSE(spiele_ab(ton, 16000, [](std::span<const float>, int) { throw std::runtime_error("kein Ton"); }));
  for (const double kaputt : {std::nan(""), std::numeric_limits<double>::infinity(), 0.5, -16000.0, 1e300}) {
    rate = 0;
    EXPECT_FALSE(spiele_ab(ton, kaputt, aus)) << kaputt;
    EXPECT_EQ(rate, 0) << kaputt;
  }
}

// Without an output path of its own, playback goes to the current audio
// system's default output.
class StandardAusgabe : public ::testing::Test {
 protected:
  StandardAusgabe() { audio::setze_audio_system(sim); }
  ~StandardAusgabe() override { audio::setze_audio_system(nullptr, "kein Audio im Test"); }
  std::shared_ptr<platform::audio::SimulatedAudioSystem> sim =
      std::make_shared<platform::audio::SimulatedAudioSystem>();
};

TEST_F(StandardAusgabe, PlaysOnTheAudioSystemAndANewPlaybackEndsTheRunningOne) {
  const std::vector<float> eins = {0.1f, -0.2f, 0.3f};
  const std::vector<float> zwei = {0.5f};
  EXPECT_FALSE(spiele_ab({}));
  EXPECT_TRUE(sim->wiedergaben().empty()) << "an empty series never reaches the output";
  ASSERT_TRUE(spiele_ab(eins, 22050.9));
  EXPECT_TRUE(sim->wiedergabe_laeuft());
  ASSERT_TRUE(spiele_ab(zwei));
  sim->wiedergabe_zu_ende();
  ASSERT_TRUE(spiele_ab(eins, 8000));
  const auto w = sim->wiedergaben();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].ton, eins);
  EXPECT_EQ(w[0].rate, 22050.0) << "the integer part of the rate";
  EXPECT_TRUE(w[0].abgebrochen);
  EXPECT_EQ(w[1].ton, zwei);
  EXPECT_EQ(w[1].rate, 16000.0);
  EXPECT_FALSE(w[1].abgebrochen) << "it had ended before the next one";
  EXPECT_EQ(w[2].rate, 8000.0);
}

TEST_F(StandardAusgabe, AFailingOrMissingOutputGivesFalse) {
  const std::vector<float> ton = {0.1f};
  sim->setze_ausgabe_scheitert("No output device");
  EXPECT_FALSE(spiele_ab(ton));
  EXPECT_TRUE(sim->wiedergaben().empty());
  sim->setze_ausgabe_scheitert(std::nullopt);
  EXPECT_TRUE(spiele_ab(ton));
  audio::setze_audio_system(nullptr, "kein Audio im Test");
  EXPECT_FALSE(spiele_ab(ton));
}

}  // namespace
}  // namespace quorvel::einmessung
