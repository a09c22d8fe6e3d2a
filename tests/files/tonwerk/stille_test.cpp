#include "files/tonwerk/stille.h"

#include "dictation/audio/stimmerkenner.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele_tonwerk/dienste.h"

#include <gtest/gtest.h>

#include <numeric>

#include "../medien/proben.h"
#include "data_folders.h"
#include "platform/process.h"

namespace quorvel::tonwerk::stille {
namespace {

namespace fs = std::filesystem;
namespace proben = testing::medien_proben;
using konverter::fehler::Abbruch;
using konverter::fehler::KonverterAbbruch;
using konverter::ziele_tonwerk::StilleNichtBereit;

constexpr double W = 0.032;

// Probabilities from a pattern: '#' speech (0.9), '.' silence (0.0).
std::vector<float> muster(const std::string& m) {
  std::vector<float> p;
  for (char c : m) p.push_back(c == '#' ? 0.9F : 0.0F);
  return p;
}

struct StueckeFall {
  const char* name;
  std::vector<float> wahrsch;
  double dauer;
  Stuecke erwartet;
};

TEST(Sprachstuecke, HysteresisBridgingLengthAndMargins) {
  const std::vector<StueckeFall> faelle = {
      {"four windows stay", muster("..........####.........."), 10.0, {{10 * W - 0.1, 14 * W + 0.1}}},
      {"three windows go", muster("..........###..........."), 10.0, {}},
      {"two bursts bridged over a gap of four windows",
       muster("..........###....###.........."),
       10.0,
       {{10 * W - 0.1, 20 * W + 0.1}}},
      {"a gap of five windows is no bridge: both bursts too short", muster("..........###.....###......"), 10.0, {}},
      {"from the start the margin stops at 0.0", muster("#####......"), 10.0, {{0.0, 5 * W + 0.1}}},
      {"open at the end, clamped by the duration", muster("......######"), 0.3, {{6 * W - 0.1, 0.3}}},
      {"open at the end, margin added to the analysed end", muster("......######"), 10.0,
       {{6 * W - 0.1, 12 * W + 0.1}}},
      {"0.5 starts, 0.49 and 0.36 hold, 0.35f ends",
       {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.5F, 0.49F, 0.36F, 0.4F, 0.9F, 0.35F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F},
       10.0,
       {{5 * W - 0.1, 10 * W + 0.1}}},
      {"below 0.5 never starts", {0.0F, 0.49F, 0.49F, 0.49F, 0.49F, 0.49F, 0.49F, 0.0F}, 10.0, {}},
      {"widened pieces that touch are joined",
       muster("..........#####.....#####.........."),
       10.0,
       {{10 * W - 0.1, 25 * W + 0.1}}},
      {"nothing", {}, 10.0, {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const Stuecke s = sprachstuecke(f.wahrsch, f.dauer);
    ASSERT_EQ(s.size(), f.erwartet.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      EXPECT_DOUBLE_EQ(s[i].first, f.erwartet[i].first);
      EXPECT_DOUBLE_EQ(s[i].second, f.erwartet[i].second);
    }
  }
}

TEST(Sprachstuecke, ThirtyFivePercentInSinglePrecisionLiesBelowTheThreshold) {
  // 0.35f is 0.3499999940..., compared as a double with 0.35 it ends speech.
  const auto s = sprachstuecke({0.9F, 0.9F, 0.9F, 0.9F, 0.9F, 0.35F, 0.9F, 0.9F, 0.9F, 0.9F, 0.9F}, 10.0,
                               {.min_luecke_s = 0.0, .rand_s = 0.0});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_DOUBLE_EQ(s[0].second, 5 * W);
  EXPECT_DOUBLE_EQ(s[1].first, 6 * W);
}

TEST(Sprachstuecke, SpeakingTime) {
  EXPECT_EQ(Analyse{}.sprechzeit(), 0.0);
  Analyse a;
  a.sprache = {{0.0, 0.5}, {1.0, 1.25}};
  EXPECT_EQ(a.sprechzeit(), 0.75);
}

struct PausenFall {
  const char* name;
  Stuecke sprache;
  double dauer, ab_s, behalten_s;
  std::vector<std::pair<double, double>> erwartet;
};

TEST(PausenKuerzen, Table) {
  const std::vector<PausenFall> faelle = {
      {"lead, inner and tail pause", {{1.0, 2.0}, {3.0, 4.0}}, 6.0, AB_S, BEHALTEN_S,
       {{0.0, 0.825}, {2.175, 2.825}, {4.175, 6.0}}},
      {"an inner pause of 0.71 s keeps 0.35 s", {{0.0, 1.0}, {1.71, 2.0}}, 2.0, AB_S, BEHALTEN_S,
       {{1.175, 1.71 - 0.175}}},
      {"a pause as long as the threshold stays", {{0.25, 1.0}, {1.5, 2.0}}, 2.0, 0.5, 0.25, {}},
      {"speech from 0 to the end: nothing to cut", {{0.0, 2.0}}, 2.0, AB_S, BEHALTEN_S, {}},
      {"no speech cuts nothing", {}, 600.0, AB_S, BEHALTEN_S, {}},
      {"no duration cuts nothing", {{1.0, 2.0}}, 0.0, AB_S, BEHALTEN_S, {}},
      {"ab_s below behalten_s: the latter is the threshold", {{0.0, 1.0}, {1.35, 2.0}}, 2.0, 0.2, 0.35, {}},
      {"ab_s below behalten_s: a longer pause is cut", {{0.0, 1.0}, {1.4, 2.0}}, 2.0, 0.2, 0.35,
       {{1.175, 1.4 - 0.175}}},
      {"a cut of 0.00005 s is dropped", {{0.0, 1.0}, {1.35005, 2.0}}, 2.0, 0.35, 0.35, {}},
      {"touching pieces leave no pause", {{0.0, 1.0}, {1.0, 2.0}}, 2.0, AB_S, BEHALTEN_S, {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto weg = pausen_kuerzen(f.sprache, f.dauer, f.ab_s, f.behalten_s);
    ASSERT_EQ(weg.size(), f.erwartet.size());
    for (std::size_t i = 0; i < weg.size(); ++i) {
      EXPECT_DOUBLE_EQ(weg[i].first, f.erwartet[i].first);
      EXPECT_DOUBLE_EQ(weg[i].second, f.erwartet[i].second);
    }
  }
}

// A stream of given pieces that counts its pulls.
class Liste final : public Strom {
 public:
  explicit Liste(std::vector<std::vector<float>> s) : s_(std::move(s)) {}
  std::optional<std::vector<float>> naechstes() override {
    ++zuege;
    if (i_ >= s_.size()) return std::nullopt;
    return s_[i_++];
  }
  int zuege = 0;

 private:
  std::vector<std::vector<float>> s_;
  std::size_t i_ = 0;
};

// A model that writes down every input and the state it was handed, and
// changes the state so that a stale one would show.
class Mitschrift final : public stimmerkenner::Stimmmodell {
 public:
  std::size_t zustand_groesse() const override { return 256; }
  double wahrscheinlichkeit(std::span<const float> e, std::vector<float>& z) const override {
    eingaben.emplace_back(e.begin(), e.end());
    zustaende.push_back(z);
    for (float& x : z) x += 1.0F;
    return 0.25 * static_cast<double>(eingaben.size() % 4);
  }
  mutable std::vector<std::vector<float>> eingaben;
  mutable std::vector<std::vector<float>> zustaende;
};

std::vector<float> rampe(std::size_t n, float ab = 1.0F) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), ab);
  return v;
}

TEST(Wahrscheinlichkeiten, WindowsAcrossPiecesWithContextAndPadding) {
  struct Fall {
    const char* name;
    std::vector<std::size_t> stuecke;
    std::size_t laeufe;
  };
  for (const Fall& f : std::vector<Fall>{{"512", {512}, 1},
                                         {"513", {513}, 2},
                                         {"300 + 300", {300, 300}, 2},
                                         {"1024 in pieces of 1", std::vector<std::size_t>(1024, 1), 2},
                                         {"nothing", {}, 0}}) {
    SCOPED_TRACE(f.name);
    std::vector<std::vector<float>> teile;
    std::size_t n = 0;
    for (std::size_t k : f.stuecke) {
      teile.push_back(rampe(k, static_cast<float>(n + 1)));
      n += k;
    }
    auto modell = std::make_shared<Mitschrift>();
    Liste strom(teile);
    const auto p = silero_wahrscheinlichkeiten(strom, nullptr, [&] { return modell; });
    ASSERT_EQ(p.size(), f.laeufe);
    ASSERT_EQ(modell->eingaben.size(), f.laeufe);
    // The whole signal 1..n, zeros before it and after it.
    const auto probe = [&](std::ptrdiff_t i) { return i < 0 || i >= static_cast<std::ptrdiff_t>(n) ? 0.0F : i + 1.0F; };
    for (std::size_t w = 0; w < f.laeufe; ++w) {
      const auto& e = modell->eingaben[w];
      ASSERT_EQ(e.size(), 576u);
      for (std::size_t j = 0; j < 576; ++j) {
        ASSERT_EQ(e[j], probe(static_cast<std::ptrdiff_t>(w * 512 + j) - 64)) << "window " << w << " sample " << j;
      }
      EXPECT_EQ(modell->zustaende[w], std::vector<float>(256, static_cast<float>(w)))
          << "states start at zero and are passed on";
    }
  }
}

TEST(Wahrscheinlichkeiten, EveryAnalysisStartsFromZeroStates) {
  auto modell = std::make_shared<Mitschrift>();
  for (int lauf = 0; lauf < 2; ++lauf) {
    Liste strom({rampe(512)});
    silero_wahrscheinlichkeiten(strom, nullptr, [&] { return modell; });
  }
  ASSERT_EQ(modell->zustaende.size(), 2u);
  EXPECT_EQ(modell->zustaende[1], std::vector<float>(256, 0.0F));
  EXPECT_EQ(modell->eingaben[1], modell->eingaben[0]) << "and from a zero context";
}

TEST(Wahrscheinlichkeiten, WithoutASessionTheFileIsNeverOpened) {
  using Laden = SitzungLaden;
  for (const Laden& laden : std::vector<Laden>{[] { return nullptr; },
                                                []() -> std::shared_ptr<const stimmerkenner::Stimmmodell> {
                                                  throw std::runtime_error("kaputt");
                                                }}) {
    Liste strom({rampe(512)});
    try {
      silero_wahrscheinlichkeiten(strom, nullptr, laden);
      ADD_FAILURE() << "no session, no probabilities";
    } catch (const StilleNichtBereit& e) {
      EXPECT_EQ(e.code, "modell_fehlt");
    }
    EXPECT_EQ(strom.zuege, 0);
  }
}

TEST(Wahrscheinlichkeiten, ACancelComesBeforeTheNextPieceIsUsed) {
  auto modell = std::make_shared<Mitschrift>();
  Abbruch ab;
  ab.setzen();
  Liste strom({rampe(512), rampe(512)});
  EXPECT_THROW(silero_wahrscheinlichkeiten(strom, &ab, [&] { return modell; }), KonverterAbbruch);
  EXPECT_TRUE(modell->eingaben.empty());
}

// The random-weight model of the older form, through ONNX Runtime: however
// the samples are cut into pieces, the windows and so the answers are the same.
TEST(Wahrscheinlichkeiten, ARealSessionGivesTheSameAnswersForAnyPieceSizes) {
  const auto modell = stimmerkenner::modell_aus_datei(fs::path(QUORVEL_TEST_MODELS) / "vad-hc.onnx");
  ASSERT_NE(modell, nullptr);
  std::vector<float> ton(5000);
  for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.5F * std::sin(0.05F * static_cast<float>(i));
  const auto laden = [&] { return modell; };
  Liste ganz({ton});
  const auto a = silero_wahrscheinlichkeiten(ganz, nullptr, laden);
  std::vector<std::vector<float>> teile;
  for (std::size_t i = 0; i < ton.size(); i += 700)
    teile.emplace_back(ton.begin() + static_cast<std::ptrdiff_t>(i),
                       ton.begin() + static_cast<std::ptrdiff_t>(std::min(ton.size(), i + 700)));
  Liste stueckweise(teile);
  const auto b = silero_wahrscheinlichkeiten(stueckweise, nullptr, laden);
  ASSERT_EQ(a.size(), 10u);
  EXPECT_EQ(a, b);
  for (float p : a) {
    EXPECT_GE(p, 0.0F);
    EXPECT_LE(p, 1.0F);
  }
  EXPECT_EQ(stimmerkenner::modell_aus_datei(fs::path(QUORVEL_TEST_MODELS) / "vad-hc-64.onnx"), nullptr);
}

class Analysieren : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("tonwerk_stille");

  fs::path ton(const std::string& name, double sekunden) {
    return proben::machen(d, name,
                          {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:d=" + std::to_string(sekunden),
                           "-ac", "2", "-c:a", "pcm_s16le"});
  }
  // Silence for the first `ruhe_s`, speech after it; counts the samples.
  WahrschFn nach(double ruhe_s, std::size_t* samples = nullptr) {
    return [=](Strom& s, const konverter::fehler::Abbruch*) {
      std::size_t n = 0;
      while (auto x = s.naechstes()) n += x->size();
      if (samples) *samples = n;
      std::vector<float> p((n + FENSTER - 1) / FENSTER);
      for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<double>(i) * W >= ruhe_s ? 0.9F : 0.0F;
      return p;
    };
  }
};

TEST_F(Analysieren, DecodesTo16kMonoAndTakesTheLargerDuration) {
  const auto pfad = ton("zwei.wav", 2.0);
  std::size_t n = 0;
  const Analyse a = analysiere(pfad, 0.0, nullptr, {}, nach(1.0, &n));
  EXPECT_EQ(n, 32000u);
  ASSERT_EQ(a.wahrsch.size(), 63u);
  EXPECT_DOUBLE_EQ(a.dauer, 63 * W);
  ASSERT_EQ(a.sprache.size(), 1u);
  EXPECT_DOUBLE_EQ(a.sprache[0].first, 32 * W - 0.1);
  EXPECT_DOUBLE_EQ(a.sprache[0].second, 63 * W);
  EXPECT_DOUBLE_EQ(analysiere(pfad, 5.0, nullptr, {}, nach(1.0)).dauer, 5.0);
}

// A container that states too short a length must not give a piece that
// ends before it starts: the pause cut would then take the speech away.
TEST_F(Analysieren, AShortStatedDurationNeverEndsAPieceBeforeItsStart) {
  const auto pfad = ton("vbr.wav", 2.0);
  const Analyse a = analysiere(pfad, 0.5, nullptr, {}, nach(1.0));
  EXPECT_DOUBLE_EQ(a.dauer, 63 * W);
  ASSERT_EQ(a.sprache.size(), 1u);
  EXPECT_LT(a.sprache[0].first, a.sprache[0].second);
  EXPECT_DOUBLE_EQ(a.sprache[0].second, 63 * W);
  for (const auto& [von, bis] : pausen_kuerzen(a.sprache, a.dauer)) {
    EXPECT_LE(bis, a.sprache[0].first) << "no cut reaches into the speech";
    EXPECT_GE(von, 0.0);
  }
}

TEST_F(Analysieren, ProgressOnlyWithADurationAndNeverAboveOne) {
  const auto pfad = ton("fort.wav", 2.0);
  std::vector<double> werte;
  analysiere(pfad, 1.0, nullptr, [&](double v) { werte.push_back(v); }, nach(0.0));
  ASSERT_FALSE(werte.empty());
  for (double v : werte) EXPECT_LE(v, 1.0);
  EXPECT_EQ(werte.back(), 1.0);
  werte.clear();
  analysiere(pfad, 0.0, nullptr, [&](double v) { werte.push_back(v); }, nach(0.0));
  EXPECT_TRUE(werte.empty());
}

TEST_F(Analysieren, AFileWithoutSoundIsEmptyAndKeepsTheCallersDuration) {
  const auto pfad = proben::machen(d, "bild.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:d=1", "-an",
                                                   "-c:v", "mpeg4"});
  for (double dauer : {0.0, 1.0}) {
    const Analyse a = analysiere(pfad, dauer, nullptr, {}, nach(0.0));
    EXPECT_TRUE(a.wahrsch.empty());
    EXPECT_TRUE(a.sprache.empty());
    EXPECT_EQ(a.dauer, dauer);
  }
}

TEST_F(Analysieren, ACancelStopsTheDecodingAndGivesNothing) {
  const auto pfad = ton("ab.wav", 2.0);
  Abbruch ab;
  ab.setzen();
  EXPECT_THROW(analysiere(pfad, 2.0, &ab, {}, nach(0.0)), KonverterAbbruch);
}

TEST_F(Analysieren, WithoutTheModelNothingIsDecoded) {
  // No file at all: the missing session is told before anything is opened.
  auto strom = strom_mono(d / "gibt-es-nicht.wav");
  try {
    silero_wahrscheinlichkeiten(*strom, nullptr, [] { return nullptr; });
    ADD_FAILURE();
  } catch (const StilleNichtBereit& e) {
    EXPECT_EQ(e.code, "modell_fehlt");
  }
}

// The shipped model on real speech: two sentences with a long pause between
// them give two pieces, and the pause is what gets cut.
TEST_F(Analysieren, TheShippedModelFindsTwoSentencesAndThePauseBetween) {
  ASSERT_NE(stimmerkenner::_sitzung_laden(), nullptr) << "the model lies beside the test binary";
  const fs::path satz = d / "satz.wav";
  platform::ProcessRequest r;
  r.program = "espeak-ng";
  r.arguments = {"-v", "de", "-w", satz.string(), "Guten Morgen, dies ist ein kurzer Satz."};
  r.timeout = std::chrono::minutes(2);
  const auto aus = platform::run_process(r);
  ASSERT_TRUE(aus.ok() && aus.value.exit_code == 0) << aus.value.err;
  const auto quelle = proben::machen(
      d, "zwei_saetze.wav",
      {"-i", satz.string(), "-i", satz.string(), "-filter_complex",
       "[0:a]adelay=500,apad=pad_dur=3[a];[a][1:a]concat=n=2:v=0:a=1,apad=pad_dur=1", "-ar", "22050", "-ac", "1",
       "-c:a", "pcm_s16le"});
  const Analyse a = analysiere(quelle, 0.0);
  ASSERT_EQ(a.sprache.size(), 2u);
  EXPECT_GT(a.sprache[1].first - a.sprache[0].second, 2.0);
  const auto weg = pausen_kuerzen(a.sprache, a.dauer);
  ASSERT_FALSE(weg.empty());
  bool mitte = false;
  for (const auto& [von, bis] : weg) {
    mitte = mitte || (von == a.sprache[0].second + BEHALTEN_S / 2 && bis == a.sprache[1].first - BEHALTEN_S / 2);
  }
  EXPECT_TRUE(mitte) << "the inner pause keeps 0.35 s";
}

}  // namespace
}  // namespace quorvel::tonwerk::stille
