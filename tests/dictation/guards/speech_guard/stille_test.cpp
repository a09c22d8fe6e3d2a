#include "dictation/guards/speech_guard/stille.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

namespace quorvel::speech_guard {
namespace {

class Schwelle : public ::testing::Test {
 protected:
  void TearDown() override { setze_stille_schwelle(std::nullopt); }
};

TEST_F(Schwelle, TakesOnlyPlausibleValues) {
  EXPECT_DOUBLE_EQ(stille_schwelle(), 0.03);
  setze_stille_schwelle(0.012);
  EXPECT_DOUBLE_EQ(stille_schwelle(), 0.012);
  setze_stille_schwelle(std::nullopt);
  EXPECT_DOUBLE_EQ(stille_schwelle(), 0.03);
  for (double bad : {0.0, -0.01, 1.0, 1.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
    setze_stille_schwelle(0.012);
    setze_stille_schwelle(bad);
    EXPECT_DOUBLE_EQ(stille_schwelle(), 0.03) << bad;
  }
  setze_stille_schwelle(0.012);
  setze_stille_schwelle("abc");
  EXPECT_DOUBLE_EQ(stille_schwelle(), 0.03);
  setze_stille_schwelle(" 0.02 ");
  EXPECT_DOUBLE_EQ(stille_schwelle(), 0.02);
  setze_stille_schwelle("+0.025");
  EXPECT_DOUBLE_EQ(stille_schwelle(), 0.025);
  setze_stille_schwelle("+-0.02");
  EXPECT_DOUBLE_EQ(stille_schwelle(), 0.03);
  setze_stille_schwelle(0.999);
  EXPECT_DOUBLE_EQ(stille_schwelle(), 0.999);
}

TEST_F(Schwelle, EnergyGateIsStrict) {
  EXPECT_FALSE(is_probably_silence(std::nullopt));
  EXPECT_TRUE(is_probably_silence(0.029));
  EXPECT_FALSE(is_probably_silence(0.03));
  EXPECT_FALSE(is_probably_silence(0.02, 0.01));
}

// A detector scripted per piece: true flags voice; it may throw at one piece.
class Skript : public erkenner::Erkenner {
 public:
  explicit Skript(std::set<std::size_t> voiced, int throw_at = -1)
      : voiced_(std::move(voiced)), throw_at_(throw_at) {}
  bool verfuegbar() const override { return available; }
  void zuruecksetzen() override { piece_ = 0; }
  std::pair<double, bool> block(std::span<const float> samples, double) override {
    EXPECT_EQ(samples.size(), 512u);
    if (static_cast<int>(piece_) == throw_at_) throw std::out_of_range("boom");
    return {0.0, voiced_.count(piece_++) > 0};
  }
  bool abgekuerzt() const override { return stopped; }
  bool available = true;
  bool stopped = false;

 private:
  std::set<std::size_t> voiced_;
  int throw_at_;
  std::size_t piece_ = 0;
};

// `loud` pieces at 0.05 then `quiet` pieces at 0.01, 512 samples each.
std::vector<float> take(int loud, int quiet, int rest = 0) {
  std::vector<float> s;
  s.insert(s.end(), loud * 512, 0.05f);
  s.insert(s.end(), quiet * 512, 0.01f);
  s.insert(s.end(), rest * 512, 0.0f);
  return s;
}

std::set<std::size_t> range(std::size_t from, std::size_t to) {
  std::set<std::size_t> out;
  for (std::size_t i = from; i < to; ++i) out.insert(i);
  return out;
}

TEST(StimmeUrteil, WithoutUsableDetectorTheEnergyRuleDecides) {
  const std::vector<float> samples = take(1, 0);
  Stimmurteil u = stimme_urteil(samples, 16000, 0.03);
  EXPECT_TRUE(u.stimme);
  EXPECT_EQ(u.regel, "pegel_ohne_erkenner");
  EXPECT_FLOAT_EQ(static_cast<float>(u.spitze), 0.05f);
  EXPECT_EQ(u.bloecke, 0);
  EXPECT_EQ(u.fehler, "");
  EXPECT_FALSE(u.abgekuerzt);
  EXPECT_FALSE(stimme_urteil(samples, 16000, 0.06).stimme);
  Skript off({});
  off.available = false;
  EXPECT_EQ(stimme_urteil(samples, 16000, 0.03, &off).regel, "pegel_ohne_erkenner");
  EXPECT_FALSE(stimme_urteil({}, 16000, 0.03).stimme);
}

TEST(StimmeUrteil, CountsFlaggedPiecesAgainstBothFloors) {
  struct Case {
    int loud, quiet;
    std::set<std::size_t> voiced;
    const char* regel;
    double stimme_s, leise_s;
  };
  const Case cases[] = {
      {4, 0, range(0, 4), "keine_stimme", 0.128, 0.128},
      {5, 0, range(0, 5), "stimme_ueber_schwelle", 0.16, 0.16},
      {0, 10, range(0, 10), "leise_stimme", 0.0, 0.32},
      {0, 9, range(0, 9), "keine_stimme", 0.0, 0.288},
      {3, 7, range(0, 10), "leise_stimme", 0.096, 0.32},
      {5, 0, {}, "keine_stimme", 0.0, 0.0},  // loud but not voice
  };
  for (const Case& c : cases) {
    Skript detector(c.voiced);
    const std::vector<float> samples = take(c.loud, c.quiet, 5);
    const Stimmurteil u = stimme_urteil(samples, 16000, 0.03, &detector);
    EXPECT_EQ(u.regel, c.regel);
    EXPECT_DOUBLE_EQ(u.stimme_s, c.stimme_s);
    EXPECT_DOUBLE_EQ(u.leise_s, c.leise_s);
    EXPECT_EQ(u.stimme, u.regel != "keine_stimme");
    EXPECT_EQ(stimme_ueber_schwelle(samples, 16000, 0.03, &detector), u.stimme);
  }
}

TEST(StimmeUrteil, LastPieceIsFilledAndZeroRateMeans16k) {
  Skript detector({});
  const std::vector<float> samples(16000, 0.0f);
  const Stimmurteil u = stimme_urteil(samples, 0, 0.03, &detector);
  EXPECT_DOUBLE_EQ(u.dauer_s, 1.0);
  EXPECT_EQ(u.bloecke, 32);
}

TEST(StimmeUrteil, DetectorErrorFallsBackToTheEnergyRule) {
  Skript detector(range(0, 10), 2);
  const Stimmurteil u = stimme_urteil(take(10, 0), 16000, 0.03, &detector);
  EXPECT_EQ(u.regel, "pegel_nach_fehler");
  EXPECT_EQ(u.fehler, "std::out_of_range");
  EXPECT_TRUE(u.stimme);
  EXPECT_EQ(u.bloecke, 0);
  EXPECT_EQ(u.stimme_s, 0.0);
}

// A detector that swallows its failure and drops out answers "no voice" for
// the rest of the take; the verdict must not take that for silence.
TEST(StimmeUrteil, ADetectorThatDropsOutMidTakeFallsBackToTheEnergyRule) {
  class FaelltAus : public Skript {
   public:
    FaelltAus() : Skript(range(0, 2)) {}
    std::pair<double, bool> block(std::span<const float> samples, double zeit) override {
      if (++gefragt == 3) fehler = std::make_exception_ptr(std::length_error("run refused"));
      return fehler ? std::make_pair(0.0, false) : Skript::block(samples, zeit);
    }
    std::exception_ptr ausfall() const override { return fehler; }
    int gefragt = 0;
    std::exception_ptr fehler;
  } detector;
  const Stimmurteil u = stimme_urteil(take(10, 0), 16000, 0.03, &detector);
  EXPECT_EQ(u.regel, "pegel_nach_fehler");
  EXPECT_EQ(u.fehler, "std::length_error");
  EXPECT_TRUE(u.stimme);
  EXPECT_EQ(u.stimme_s, 0.0);
}

TEST(StimmeUrteil, EarlyExitIsReported) {
  Skript detector(range(0, 5));
  detector.stopped = true;
  EXPECT_EQ(stimme_urteil(take(5, 0), 16000, 0.03, &detector).abgekuerzt, true);
}

}  // namespace
}  // namespace quorvel::speech_guard
