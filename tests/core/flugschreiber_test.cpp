#include "core/flugschreiber.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace quorvel::diktat_codes {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct Handuhr {
  std::chrono::steady_clock::time_point jetzt{};
  Flugschreiber::Uhr uhr() {
    return [this] { return jetzt; };
  }
};

TEST(Flugschreiber, StationDataIsWrittenTheWayTheReportReadsIt) {
  struct Fall {
    Feld feld;
    std::string_view text;
  };
  const Fall faelle[] = {
      {{"x", 0.012346}, "x=0.01235"}, {{"x", 12345.678}, "x=1.235e+04"}, {{"x", 2.0}, "x=2"},
      {{"x", 0.00001234}, "x=1.234e-05"}, {{"x", 3}, "x=3"}, {{"x", true}, "x=True"},
      {{"x", false}, "x=False"}, {{"x", std::size_t{7}}, "x=7"}, {{"x", "wort"}, "x=wort"},
      {{"x", 0.5f}, "x=0.5"},
  };
  for (const auto& f : faelle) EXPECT_EQ(f.feld.text(), f.text);

  Handuhr h;
  Flugschreiber fs("k-1", h.uhr());
  h.jetzt += 12300us;
  fs.station("start");
  h.jetzt += 1s;
  fs.station("tor", {{"spitze", 0.25}, {"stimme", false}});
  EXPECT_EQ(fs.bericht(), "+0.012s start | +1.012s tor spitze=0.25 stimme=False");
  EXPECT_EQ(Flugschreiber("leer").bericht(), "");
}

TEST(Flugschreiber, TheRingKeepsTheLastStations) {
  Flugschreiber fs("k-2");
  for (int i = 1; i <= 49; ++i) fs.station("s" + std::to_string(i));
  auto s = fs.stationen();
  ASSERT_EQ(s.size(), Flugschreiber::GROESSE);
  EXPECT_EQ(s.front().name, "s2");
  EXPECT_EQ(s.back().name, "s49");
}

TEST(Flugschreiber, OnlyTheFirstEndStateHolds) {
  Flugschreiber fs("k-3");
  EXPECT_FALSE(fs.beendet());
  EXPECT_EQ(fs.code(), std::nullopt);
  EXPECT_TRUE(fs.beende("D-305"));
  EXPECT_FALSE(fs.beende("D-000"));
  EXPECT_TRUE(fs.beendet());
  EXPECT_EQ(fs.code(), "D-305");
  EXPECT_EQ(fs.ergebnis(), "nichts_erkannt");

  Flugschreiber fremd("k-4");
  EXPECT_TRUE(fremd.beende("D-999"));
  EXPECT_EQ(fremd.ergebnis(), "unbekannt");

  Flugschreiber umkaempft("k-5");
  std::atomic<int> gewonnen{0};
  std::vector<std::jthread> faeden;
  for (int i = 0; i < 8; ++i) faeden.emplace_back([&] { gewonnen += umkaempft.beende("D-401") ? 1 : 0; });
  faeden.clear();
  EXPECT_EQ(gewonnen.load(), 1);
}

TEST(Flugschreiber, TheDurationNeverRunsBackAndAnEmptyIdGetsANewOne) {
  Handuhr h;
  h.jetzt += 10s;
  Flugschreiber fs("", h.uhr());
  EXPECT_TRUE(std::regex_match(fs.kennung(), std::regex(R"(\d{6}-\d{3,})"))) << fs.kennung();
  EXPECT_EQ(fs.dauer(), 0.0);
  h.jetzt += 1500ms;
  EXPECT_DOUBLE_EQ(fs.dauer(), 1.5);
  h.jetzt -= 5s;  // a clock that jumps back reads as no time at all
  EXPECT_EQ(fs.dauer(), 0.0);

  Flugschreiber echt("k-6");
  double vorher = echt.dauer();
  EXPECT_GE(vorher, 0.0);
  EXPECT_GE(echt.dauer(), vorher);
  echt.setze_kennung("0911-113805-3");
  echt.setze_ton_s(2.5);
  EXPECT_EQ(echt.kennung(), "0911-113805-3");
  EXPECT_EQ(echt.ton_s(), 2.5);
}

}  // namespace
}  // namespace quorvel::diktat_codes
