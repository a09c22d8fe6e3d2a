#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "dictation/audio/stimmerkenner.h"
#include "dictation/guards/speech_guard/stille.h"
#include "platform/audio_simulated.h"
#include "start_fixture.h"

namespace quorvel::start::testing_ctl {
namespace {

// A long take's recognition store on disk; reading a take that must not be
// read fails the test.
class Archiv final : public audio::TonSpeicher {
 public:
  Archiv(std::int64_t n, bool lesbar) : n_(n), lesbar_(lesbar) {}
  bool writable() const override { return false; }
  std::int64_t size() const override { return n_; }
  std::int64_t append(std::span<const float>, bool) override { return n_; }
  void sichern() override {}
  void close() override {}
  std::vector<float> read(std::int64_t ab, std::int64_t bis) override {
    EXPECT_TRUE(lesbar_) << "a take of more than 60 s was loaded";
    std::vector<float> ton(static_cast<std::size_t>(bis - ab));
    for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.4f * static_cast<float>(std::sin(0.17 * double(ab + i)));
    return ton;
  }
  audio::KlarKopie klar_abgeben() override { return {}; }
  void klar_uebernehmen(audio::KlarKopie) override {}
  void klar_freigeben() override {}

 private:
  std::int64_t n_;
  bool lesbar_;
};

diktat::DiktatTon ton(std::vector<float> samples) {
  return std::make_shared<audio::TakeTon>(audio::TakeTon{std::move(samples), {}});
}
diktat::DiktatTon archiv(double sekunden, bool lesbar) {
  return std::make_shared<audio::TakeTon>(
      audio::TakeTon{{}, std::make_shared<Archiv>(static_cast<std::int64_t>(sekunden * 16000), lesbar)});
}

std::vector<float> sinus(double sekunden) {
  std::vector<float> s(static_cast<std::size_t>(sekunden * 16000));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.4f * static_cast<float>(std::sin(0.17 * double(i)));
  return s;
}

using StartStille = StartFixture;

TEST_F(StartStille, OnlyCertainSilenceIsDiscarded) {
  const bool erkenner = stimmerkenner::holen().verfuegbar();
  struct Fall {
    const char* name;
    diktat::DiktatTon audio;
    double spitze;
    bool still;
    std::string regel;
    bool braucht_erkenner;
  };
  const std::vector<Fall> faelle{
      {"digital zeros", ton(std::vector<float>(16000, 0.0f)), 0.0, true, "nullaufnahme", false},
      {"61 s on disk", archiv(61, false), 0.4, false, "langaufnahme_im_zweifel", false},
      // A steady tone above the threshold is no voice: the level alone
      // would have kept it.
      {"tone, no voice", ton(sinus(1.0)), 0.4, true, "", true},
      {"59 s on disk is judged", archiv(59, true), 0.4, true, "", true},
  };
  bauen_mit(std::make_unique<config::Config>());
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    if (f.braucht_erkenner && !erkenner) continue;
    audio::AudioRecorder rec;
    rec.sample_spitze = f.spitze;
    EXPECT_EQ(c->_mikro_ist_wirklich_still(rec, f.audio), f.still);
    const auto urteil = c->tor_urteil();
    ASSERT_TRUE(urteil.has_value());
    if (!f.regel.empty()) {
      EXPECT_EQ(urteil->value("regel", ""), f.regel);
    }
    EXPECT_EQ(urteil->value("stimme", true), !f.still);
  }
}

// Speech decides the verdict within its first pieces; the record the
// flight recorder reads says that the detector stopped there.
TEST_F(StartStille, AVerdictThatStoppedEarlySaysSoAndOneThatRanThroughDoesNot) {
  ASSERT_TRUE(stimmerkenner::holen().verfuegbar()) << "the voice model lies beside the tests";
  auto sprache = platform::audio::SimQuelle::aus_wav(std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" /
                                                     "bench30.wav");
  ASSERT_EQ(sprache.wav_rate, 16000);
  sprache.wav.resize(5 * 16000);
  bauen_mit(std::make_unique<config::Config>());
  audio::AudioRecorder rec;
  rec.sample_spitze = 0.7;
  EXPECT_FALSE(c->_mikro_ist_wirklich_still(rec, ton(sprache.wav)));
  auto urteil = c->tor_urteil();
  ASSERT_TRUE(urteil.has_value());
  EXPECT_EQ(urteil->value("regel", ""), "stimme_ueber_schwelle");
  EXPECT_EQ(urteil->value("abgekuerzt", false), true) << urteil->dump();
  // A tone is no voice: every piece is run and nothing was cut short.
  rec.sample_spitze = 0.4;
  EXPECT_TRUE(c->_mikro_ist_wirklich_still(rec, ton(sinus(1.0))));
  urteil = c->tor_urteil();
  ASSERT_TRUE(urteil.has_value());
  EXPECT_FALSE(urteil->contains("abgekuerzt")) << urteil->dump();
}

// Without calibration the threshold follows the room at four times its
// level, only in memory and only while a take runs.
TEST_F(StartStille, TheThresholdFollowsTheRoomWhileRecording) {
  sys->geraet(eingebaut).quelle.amplitude = 0.01;
  auto cfg = std::make_unique<config::Config>();
  cfg->set("aufnahme_limit_minuten", 10);
  starten(std::move(cfg));
  ASSERT_NE(c->recorder(), nullptr);
  EXPECT_EQ(speech_guard::stille_schwelle(), speech_guard::STILLE_SAMPLE_SPITZE) << "uncalibrated: the standard";
  vor(500);
  EXPECT_EQ(speech_guard::stille_schwelle(), speech_guard::STILLE_SAMPLE_SPITZE) << "no room level known yet";
  sys->liefern(5);
  vor(500);
  EXPECT_NEAR(speech_guard::stille_schwelle(), 0.04, 0.002);
  EXPECT_EQ(c->config().get("mikro_einmessung", nullptr), Json::object()) << "the calibration is never written";

  c->recorder()->schliessen();
  speech_guard::setze_stille_schwelle(std::optional<double>());
  sys->liefern(5);
  vor(1000);
  EXPECT_EQ(speech_guard::stille_schwelle(), speech_guard::STILLE_SAMPLE_SPITZE) << "no follow-up without a take";
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
