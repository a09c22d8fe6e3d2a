#include "watch/stromsparen.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::stromsparen {
namespace {

// One record: relationship, size, flags and efficiency class, padded to
// `groesse` bytes.
std::vector<std::uint8_t> satz(std::uint32_t art, std::uint32_t groesse, std::uint8_t klasse) {
  std::vector<std::uint8_t> s(std::max<std::uint32_t>(groesse, 10), 0);
  for (int i = 0; i < 4; ++i) {
    s[i] = static_cast<std::uint8_t>(art >> (8 * i));
    s[4 + i] = static_cast<std::uint8_t>(groesse >> (8 * i));
  }
  s[9] = klasse;
  return s;
}

std::vector<std::uint8_t> folge(std::initializer_list<std::vector<std::uint8_t>> saetze) {
  std::vector<std::uint8_t> p;
  for (const auto& s : saetze) p.insert(p.end(), s.begin(), s.end());
  return p;
}

TEST(Stromsparen, TheRecordBufferIsReadUpToTheFirstDamage) {
  auto kurz = satz(0, 48, 1);
  kurz.resize(20);
  struct Fall {
    std::vector<std::uint8_t> puffer;
    std::vector<int> klassen;
  };
  const Fall faelle[] = {
      {{}, {}},
      {satz(0, 10, 7), {7}},
      {folge({satz(0, 9, 1), satz(0, 48, 1)}), {}},
      {folge({satz(0, 48, 1), satz(2, 32, 9), satz(0, 48, 0)}), {1, 0}},
      {folge({satz(0, 48, 1), kurz}), {1}},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(parse_kernpuffer(fall.puffer), fall.klassen) << fall.puffer.size();
}

TEST(Stromsparen, OnlyTheTopClassOfAHybridProcessorCounts) {
  struct Fall {
    std::vector<int> klassen;
    std::optional<int> kerne;
  };
  for (const Fall& fall : {Fall{{}, std::nullopt}, Fall{{0, 0, 0, 0}, std::nullopt}, Fall{{1, 0}, 1},
                           Fall{{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 4}, Fall{{2, 2, 1, 1, 0, 0}, 2}})
    EXPECT_EQ(leistungskerne_aus(fall.klassen), fall.kerne) << fall.klassen.size();
  struct Zahl {
    int bisher;
    std::optional<int> p_kerne;
    int threads;
  };
  for (const Zahl& z : {Zahl{8, 6, 6}, Zahl{4, 6, 4}, Zahl{8, std::nullopt, 8}, Zahl{8, 0, 8}, Zahl{0, std::nullopt, 1}})
    EXPECT_EQ(thread_zahl(z.bisher, z.p_kerne), z.threads) << z.bisher;
}

TEST(Stromsparen, AGivenReaderMeasuresEveryTimeAndIsNeverRemembered) {
  vergessen();
  int gelesen = 0;
  auto lesen = [&] {
    ++gelesen;
    return folge({satz(0, 48, 1), satz(0, 48, 0)});
  };
  EXPECT_EQ(leistungskerne(lesen), 1);
  EXPECT_EQ(leistungskerne(lesen), 1);
  EXPECT_EQ(gelesen, 2);
  auto einmal = leistungskerne();
  EXPECT_EQ(leistungskerne(), einmal);
}

TEST(Stromsparen, OnlyAnAcceptedChangeMovesTheMode) {
  vergessen();
  int gefragt = 0;
  auto verweigert = [&](bool) {
    ++gefragt;
    return false;
  };
  auto nimmt = [&](bool) {
    ++gefragt;
    return true;
  };
  EXPECT_TRUE(effizienzmodus(false, nimmt)) << "the first call after the seam asks";
  EXPECT_EQ(gefragt, 1);
  EXPECT_TRUE(effizienzmodus(false, nimmt));
  EXPECT_EQ(gefragt, 1) << "no change, no question";
  EXPECT_FALSE(effizienzmodus(true, verweigert));
  EXPECT_FALSE(ist_an());
  EXPECT_FALSE(effizienzmodus(true, [](bool) -> bool { throw std::runtime_error("weg"); }));
  EXPECT_TRUE(effizienzmodus(true, nimmt));
  EXPECT_EQ(gefragt, 3);
  EXPECT_TRUE(ist_an());
  vergessen();
}

}  // namespace
}  // namespace quorvel::stromsparen
