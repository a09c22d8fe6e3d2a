#include "sessions/sitzung/mischung.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "sessions/audio/sitzung_ton/pegel.h"

namespace quorvel::sitzung {
namespace {

using sitzung_ton::Block;
using sitzung_ton::Leser;

// A track in memory made by a formula; silence past its end. Fails every
// read from frame `kaputt_ab` on; counts reads.
class FormelSpur : public Leser {
 public:
  FormelSpur(std::int64_t rahmen, int kanaele, float schritt, std::int64_t kaputt_ab = -1)
      : rahmen_(rahmen), kanaele_(kanaele), schritt_(schritt), kaputt_ab_(kaputt_ab) {}
  int kanaele() const override { return kanaele_; }
  std::int64_t rahmen() const override { return rahmen_; }
  Block lies(std::int64_t a, std::int64_t b) override {
    ++lesungen;
    if (kaputt_ab_ >= 0 && b > kaputt_ab_) throw std::runtime_error("Spur kaputt");
    const std::int64_t n = std::max<std::int64_t>(0, b - a);
    std::vector<float> x(static_cast<std::size_t>(n * kanaele_), 0.0f);
    for (std::int64_t r = 0; r < n; ++r)
      for (int k = 0; k < kanaele_; ++k)
        if (a + r >= 0 && a + r < rahmen_)
          x[static_cast<std::size_t>(r * kanaele_ + k)] = 0.5f * std::sin(static_cast<float>(a + r) * schritt_ + k);
    return Block::neu(std::move(x), kanaele_);
  }
  std::atomic<int> lesungen{0};

 private:
  std::int64_t rahmen_;
  int kanaele_;
  float schritt_;
  std::int64_t kaputt_ab_;
};

// Records every block as bytes; optionally converts by itself, optionally
// fails writing its n-th block (1-based).
class Aufzeichner : public MischZiel {
 public:
  explicit Aufzeichner(bool wandeln, int fehler_bei = 0) : wandeln_(wandeln), fehler_bei_(fehler_bei) {}
  void schreibe(std::span<const float> x) override {
    if (wandeln_) throw std::logic_error("schreibe an ein wandelndes Ziel");
    nimm(std::string(reinterpret_cast<const char*>(x.data()), x.size_bytes()));
  }
  bool kann_wandeln() const override { return wandeln_; }
  std::string wandle(std::span<const float> x) const override {
    std::string s(reinterpret_cast<const char*>(x.data()), x.size_bytes());
    std::reverse(s.begin(), s.end());
    return s;
  }
  void schreibe_roh(std::string_view roh) override { nimm(std::string(roh)); }
  void fertig() override {}
  void verwirf() override {}

  std::vector<std::string> bloecke;
  std::string alles() const {
    std::string s;
    for (const auto& b : bloecke) s += b;
    return s;
  }

 private:
  void nimm(std::string s) {
    if (static_cast<int>(bloecke.size()) + 1 == fehler_bei_) throw std::runtime_error("Platte voll");
    bloecke.push_back(std::move(s));
  }
  bool wandeln_;
  int fehler_bei_;
};

std::size_t floats(const std::string& s) { return s.size() / sizeof(float); }

TEST(Zuege, ChunkTable) {
  struct Fall {
    std::int64_t rahmen, lang;
    std::vector<Zug> soll;
  } faelle[] = {
      {0, 0, {}},
      {0, 5000, {}},
      {480000, 160000, {{0, 480000, 0, 160000}}},
      {1000000, 333333, {{0, 480000, 0, 160000}, {480000, 960000, 160000, 320000}, {960000, 1000000, 320000, 333333}}},
      // a recognition track longer than the mix ends in the last chunk
      {500000, 200000, {{0, 480000, 0, 160000}, {480000, 500000, 160000, 200000}}},
      // a shorter one caps every range
      {1000000, 100000, {{0, 480000, 0, 100000}, {480000, 960000, 100000, 100000}, {960000, 1000000, 100000, 100000}}},
      {960001, 0, {{0, 480000, 0, 0}, {480000, 960000, 0, 0}, {960000, 960001, 0, 0}}},
  };
  for (const auto& f : faelle) EXPECT_EQ(zuege(f.rahmen, f.lang), f.soll) << f.rahmen << "/" << f.lang;
}

struct Lauf {
  FormelSpur mikro, desktop, e1, e2;
  sitzung_ton::Mischer mischer;
  Aufzeichner wav{true}, video{false}, erkennung{false};
  std::vector<double> stand;

  Lauf(std::int64_t rahmen, std::int64_t e1_laenge, std::int64_t e2_laenge, std::int64_t kaputt_ab = -1)
      : mikro(rahmen, 1, 0.01f), desktop(rahmen, 2, 0.003f), e1(e1_laenge, 1, 0.02f, kaputt_ab),
        e2(e2_laenge, 1, 0.05f), mischer(&mikro, &desktop, 3.0) {}

  void los(int faeden, std::function<bool()> abbruch = {}, std::vector<MischZiel*> ziele = {}) {
    MischOptionen o;
    o.faeden = faeden;
    o.abbruch = std::move(abbruch);
    o.fortschritt = [this](double x) { stand.push_back(x); };
    if (ziele.empty()) ziele = {&wav, &video};
    schreibe_mischung(mischer, ziele, {&e1, &e2}, &erkennung, o);
  }
};

TEST(SchreibeMischung, OneAndFourThreadsGiveIdenticalFiles) {
  Lauf eins(1000000, 333333, 200000), vier(1000000, 333333, 200000);
  eins.los(1);
  vier.los(4);
  EXPECT_EQ(eins.stand, (std::vector<double>{0.48, 0.96, 1.0}));
  EXPECT_EQ(vier.stand, eins.stand);
  ASSERT_EQ(eins.wav.bloecke.size(), 3u);
  EXPECT_EQ(floats(eins.video.alles()), 2000000u);
  EXPECT_EQ(vier.wav.alles(), eins.wav.alles());
  EXPECT_EQ(vier.video.alles(), eins.video.alles());
  EXPECT_EQ(vier.erkennung.alles(), eins.erkennung.alles());
  EXPECT_EQ(vier.mischer.staerkste_absenkung(), eins.mischer.staerkste_absenkung());
  EXPECT_LT(eins.mischer.staerkste_absenkung(), 1.0);  // the lift drives the limiter

  // recognition: 333333 frames × 2 channels; the shorter reader is silent
  // past its end, the longer one still sounds there
  const std::string e = eins.erkennung.alles();
  ASSERT_EQ(floats(e), 2u * 333333);
  std::vector<float> x(floats(e));
  std::memcpy(x.data(), e.data(), e.size());
  EXPECT_NE(x[2 * 199999 + 1], 0.0f);
  EXPECT_EQ(x[2 * 200000 + 1], 0.0f);
  EXPECT_EQ(x[2 * 333332 + 1], 0.0f);
  EXPECT_NE(x[2 * 333332], 0.0f);
}

TEST(SchreibeMischung, EmptyMixWritesOnlyTheRecognitionTailWithoutProgress) {
  Lauf l(0, 5000, 3000);
  l.los(4);
  EXPECT_TRUE(l.wav.bloecke.empty());
  EXPECT_TRUE(l.stand.empty());
  ASSERT_EQ(l.erkennung.bloecke.size(), 1u);
  EXPECT_EQ(floats(l.erkennung.bloecke[0]), 2u * 5000);

  sitzung_ton::Mischer leer(nullptr, nullptr);
  Aufzeichner z(false);
  schreibe_mischung(leer, {&z}, {}, nullptr);
  EXPECT_TRUE(z.bloecke.empty());
}

TEST(SchreibeMischung, NoReadersLeaveTheRecognitionFileAlone) {
  FormelSpur mikro(500000, 1, 0.01f);
  sitzung_ton::Mischer m(&mikro, nullptr);
  Aufzeichner z(true);
  std::vector<double> stand;
  MischOptionen o;
  o.faeden = 4;
  o.fortschritt = [&](double x) { stand.push_back(x); };
  schreibe_mischung(m, {&z}, {}, nullptr, o);
  EXPECT_EQ(z.bloecke.size(), 2u);
  EXPECT_EQ(stand.back(), 1.0);
}

TEST(SchreibeMischung, CancelBeforeThePassWritesNothing) {
  for (int faeden : {1, 4}) {
    Lauf l(2400000, 800000, 800000);
    EXPECT_THROW(l.los(faeden, [] { return true; }), sitzung_ton::SpeichernAbgebrochen) << faeden;
    EXPECT_TRUE(l.wav.bloecke.empty());
    EXPECT_TRUE(l.erkennung.bloecke.empty());
    EXPECT_TRUE(l.stand.empty());
    EXPECT_LE(l.e2.lesungen.load(), faeden == 1 ? 0 : faeden) << faeden;
  }
}

TEST(SchreibeMischung, CancelMidPassKeepsTheWrittenChunksAndSkipsTheTail) {
  Lauf l(2400000, 800000, 800000);
  int gefragt = 0;
  EXPECT_THROW(l.los(4, [&] { return ++gefragt > 3; }), sitzung_ton::SpeichernAbgebrochen);
  EXPECT_EQ(l.wav.bloecke.size(), 2u);
  EXPECT_EQ(l.erkennung.bloecke.size(), 2u);
}

TEST(SchreibeMischung, FailingThirdChunkWritesTheFirstTwoEverywhere) {
  for (int faeden : {1, 4}) {
    // recognition reads of chunk 3 reach beyond frame 320000
    Lauf l(2400000, 800000, 800000, 320001);
    try {
      l.los(faeden);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Spur kaputt");
    }
    EXPECT_EQ(l.wav.bloecke.size(), 2u) << faeden;
    EXPECT_EQ(l.video.bloecke.size(), 2u);
    EXPECT_EQ(l.erkennung.bloecke.size(), 2u);
    EXPECT_EQ(l.stand, (std::vector<double>{0.2, 0.4}));
  }
}

TEST(SchreibeMischung, SecondTargetFailingAtChunkTwoStopsThereAtOnce) {
  for (int faeden : {1, 4}) {
    Lauf l(1000000, 333333, 333333);
    Aufzeichner erstes(true), zweites(false, 2);
    EXPECT_THROW(l.los(faeden, {}, {&erstes, &zweites}), std::runtime_error);
    EXPECT_EQ(erstes.bloecke.size(), 2u) << faeden;
    EXPECT_EQ(zweites.bloecke.size(), 1u);
    EXPECT_EQ(l.erkennung.bloecke.size(), 1u);
    EXPECT_EQ(l.stand.size(), 1u);
  }
}

}  // namespace
}  // namespace quorvel::sitzung
