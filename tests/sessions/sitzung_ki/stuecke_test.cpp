#include "sessions/sitzung_ki/stuecke.h"

#include <gtest/gtest.h>

#include <string>

#include "sessions/sitzung_ki/aufbereitung.h"

namespace quorvel::sitzung_ki {
namespace {

// A paragraph whose line costs exactly `kosten` (line break included).
struct Fest {
  std::size_t kosten;
  std::string zeile(bool) const { return std::string(kosten - 1, 'x'); }
};

std::vector<std::size_t> groessen(const std::vector<std::size_t>& kosten, int stueck_zeichen) {
  std::vector<Fest> absaetze;
  for (auto k : kosten) absaetze.push_back({k});
  std::vector<std::size_t> aus;
  for (const auto& s : teile_in_stuecke(absaetze, stueck_zeichen)) aus.push_back(s.size());
  return aus;
}

TEST(SitzungKiStuecke, GroesseAusDemKontext) {
  const std::pair<std::optional<long long>, int> faelle[] = {
      {std::nullopt, 24000}, {0, 24000},      {-5, 24000},      {1, 200},      {2048, 200},
      {2100, 225},           {4096, 4716},    {8192, 13932},    {16384, 32364}, {25596, 60000},
      {32768, 60000},        {128000, 60000}, {1LL << 62, 60000}};
  for (auto [k, erwartet] : faelle) EXPECT_EQ(stueck_zeichen_aus_kontext(k), erwartet) << k.value_or(-1);
}

TEST(SitzungKiStuecke, GleichmaessigeStueckeNurZwischenAbsaetzen) {
  using V = std::vector<std::size_t>;
  EXPECT_EQ(groessen({}, 600), V{});
  EXPECT_EQ(groessen(V(10, 100), 600), (V{5, 5}));
  EXPECT_EQ(groessen(V(10, 100), 300), (V{3, 3, 3, 1}));
  EXPECT_EQ(groessen(V(5, 60), 150), (V{2, 2, 1}));
  EXPECT_EQ(groessen({1000}, 300), (V{1}));
  EXPECT_EQ(groessen({1000, 10}, 300), (V{1, 1}));
  EXPECT_EQ(groessen({100, 100, 100}, 300), (V{3}));
  EXPECT_EQ(groessen({100, 100, 101}, 300), (V{2, 1}));
}

TEST(SitzungKiStuecke, NamenZaehlenNurMitSpuren) {
  const std::vector<Absatz> a = {{"mikro", 0, 1, std::string(90, 'a')}, {"desktop", 1, 2, std::string(90, 'b')}};
  // "[00:00:00] " is 11, "You: " 5 and "Others: " 8 more.
  EXPECT_EQ(teile_in_stuecke(a, 204, false).size(), 1u);
  EXPECT_EQ(teile_in_stuecke(a, 204, true).size(), 2u);
}

}  // namespace
}  // namespace quorvel::sitzung_ki
