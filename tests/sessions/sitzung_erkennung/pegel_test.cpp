#include "sessions/sitzung_erkennung/pegel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "aufnahme_helfer.h"

namespace quorvel::sitzung_erkennung {
namespace {

using testing::Ordner;
using testing::wav;

TEST(ErkennungOeffne, OnlySixteenKilohertzSixteenBit) {
  Ordner o;
  for (const auto& [rate, bits, text] : std::vector<std::tuple<int, int, std::string>>{
           {44100, 16, "44100 Hz, 16 Bit statt 16000 Hz, 16 Bit"}, {16000, 24, "16000 Hz, 24 Bit statt 16000 Hz, 16 Bit"}}) {
    const auto p = wav(o.pfad / "x.wav", 480, 1, [](auto, int) { return std::int16_t{1}; }, rate, bits);
    try {
      _oeffne(p);
      ADD_FAILURE() << "opened";
    } catch (const FalscheRate& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  }
  std::ofstream(o.pfad / "kein.wav") << "nicht einmal ein Kopf";
  EXPECT_THROW(_oeffne(o.pfad / "kein.wav"), KeineTondatei);
  EXPECT_THROW(_oeffne(o.pfad / "fehlt.wav"), std::system_error);
}

TEST(ErkennungSpurnamen, Table) {
  using V = std::vector<std::string>;
  EXPECT_EQ(_spurnamen(1, std::nullopt), V{"mikro"});
  EXPECT_EQ(_spurnamen(1, V{"desktop"}), V{"desktop"});
  EXPECT_EQ(_spurnamen(2, V{}), (V{"mikro", "desktop"}));
  EXPECT_EQ(_spurnamen(3, std::nullopt), (V{"mikro", "desktop", "spur3"}));
  EXPECT_EQ(_spurnamen(2, V{"desktop"}), (V{"desktop", "spur2"}));
  EXPECT_EQ(_spurnamen(2, V{"a", "b", "c"}), (V{"a", "b"}));
}

TEST(ErkennungPegel, StepsWindowsProgressAndAPartialLastWindow) {
  Ordner o;
  struct Fall {
    std::int64_t rahmen;
    std::int64_t fenster;
    std::vector<double> berichte;
  };
  for (const Fall& f : std::vector<Fall>{{0, 0, {}}, {480000, 1000, {1.0}}, {480001, 1001, {480000.0 / 480001, 1.0}}}) {
    SCOPED_TRACE(f.rahmen);
    auto d = _oeffne(wav(o.pfad / "p.wav", f.rahmen, 2, [](std::int64_t i, int k) {
      return static_cast<std::int16_t>(k == 0 ? 1000 : (i % 2 ? 300 : -300));
    }));
    std::vector<double> berichte;
    int gefragt = 0;
    const auto p = _pegel(d.f, d.kopf, [&](double x) { berichte.push_back(x); }, [&] { return ++gefragt > 99; });
    EXPECT_EQ(p.fenster, f.fenster);
    EXPECT_EQ(berichte, f.berichte);
    EXPECT_EQ(gefragt, static_cast<int>(f.berichte.size()));
    if (f.fenster) {
      EXPECT_FLOAT_EQ(p.zeile(0)[0], 1000.0f / 32768.0f);
      EXPECT_FLOAT_EQ(p.zeile(1)[0], 300.0f / 32768.0f);
    }
    if (f.rahmen == 480001) {
      // One sample in the last window: its mean counts the 479 zeros after it.
      EXPECT_FLOAT_EQ(p.zeile(0)[1000], std::sqrt(1000.0f * 1000.0f / 480.0f) / 32768.0f);
    }
  }
}

TEST(ErkennungPegel, ACancelBeforeTheFirstStepReadsNothing) {
  Ordner o;
  auto d = _oeffne(wav(o.pfad / "p.wav", 960001, 1, [](auto, int) { return std::int16_t{5}; }));
  bool berichtet = false;
  EXPECT_THROW(_pegel(d.f, d.kopf, [&](double) { berichtet = true; }, [] { return true; }), Abgebrochen);
  EXPECT_FALSE(berichtet);
}

TEST(ErkennungLiesTon, ExactlyTheStretchZerosPastTheEnd) {
  Ordner o;
  auto d = _oeffne(wav(o.pfad / "t.wav", 1000, 2, [](std::int64_t i, int k) {
    return static_cast<std::int16_t>(k == 1 ? i : -i);
  }));
  EXPECT_TRUE(_lies_ton(d.f, d.kopf, 1, 10, 10).empty());
  const auto x = _lies_ton(d.f, d.kopf, 1, 998, 1003);
  ASSERT_EQ(x.size(), 5u);
  EXPECT_FLOAT_EQ(x[0], 998.0f / 32768.0f);
  EXPECT_FLOAT_EQ(x[1], 999.0f / 32768.0f);
  EXPECT_EQ(x[2], 0.0f);
  EXPECT_EQ(x[4], 0.0f);
  EXPECT_FLOAT_EQ(_lies_ton(d.f, d.kopf, 0, 3, 4)[0], -3.0f / 32768.0f);
}

TEST(ErkennungSchwelle, NoiseFloorCappedAtATenthOfThePeak) {
  auto spur = [](float grund, float spitze) {
    std::vector<float> p(100, grund);
    p[50] = spitze;
    return p;
  };
  EXPECT_NEAR(*_schwelle(spur(0.002f, 0.3f)), 0.006, 1e-9);
  EXPECT_NEAR(*_schwelle(spur(0.02f, 0.1f)), 0.01, 1e-9);
  EXPECT_NEAR(*_schwelle(spur(0.5f / 1000, 0.01f)), 0.0015, 1e-12);
  EXPECT_NEAR(*_schwelle(spur(0.0f, 0.01f)), 0.0015, 1e-12);
  EXPECT_FALSE(_schwelle(spur(0.0f, 0.0f)));
  EXPECT_FALSE(_schwelle(spur(0.0f, 0.0014f)));
  EXPECT_FALSE(_schwelle({}));
  EXPECT_FALSE(_schwelle(spur(0.0f, NAN)));
}

TEST(ErkennungInseln, WidenedMergedAndNeverFromOneWindow) {
  auto laut = [](std::size_t n, std::vector<std::size_t> idx, float wert = 1.0f) {
    std::vector<float> p(n, 0.0f);
    for (auto i : idx) p[i] = wert;
    return p;
  };
  using I = std::vector<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(_inseln(laut(40, {5, 6}), 0.5), (I{{0, 17}}));
  EXPECT_EQ(_inseln(laut(40, {5, 6, 20, 21}), 0.5), (I{{0, 32}}));
  EXPECT_TRUE(_inseln(laut(40, {5}), 0.5).empty());
  EXPECT_EQ(_inseln(laut(40, {38, 39}), 0.5), (I{{28, 40}}));
  // Equal to the threshold is loud (at the levels' own precision).
  EXPECT_EQ(_inseln(laut(40, {15, 16}, 0.0015f), 0.0015), (I{{5, 27}}));
  // Ending at 30 and starting at 30 after widening: one island.
  EXPECT_EQ(_inseln(laut(80, {18, 19, 40, 41}), 0.5), (I{{8, 52}}));
}

}  // namespace
}  // namespace quorvel::sitzung_erkennung
