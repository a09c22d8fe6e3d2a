#include "notes/sprachnotizen/dienst/zustand.h"

#include "notes/sprachnotizen/dienst/umgebung.h"
#include "notes/sprachnotizen/hoeren/hoeren.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvel::sprachnotizen::dienst {
namespace {

TEST(DienstZustand, FirstMatchingRuleWins) {
  const std::string L(hoeren::LAUSCHT), H(hoeren::HOERT_ZU), W(hoeren::WERTET);
  const std::pair<Zustandslage, std::string_view> faelle[] = {
      {{"Kein Mikrofon", true, H, true, false}, FEHLER},  // an error hides a recording
      {{"", true, H, true, false}, NIMMT_AUF},            // an empty text is no error
      {{std::nullopt, false, H, true, true}, AUS},
      {{std::nullopt, true, H, false, false}, NIMMT_AUF},
      {{std::nullopt, true, W, false, true}, WERTET_AUS},
      {{std::nullopt, true, L, true, true}, LAEDT},
      {{std::nullopt, true, L, true, false}, LAUSCHT_Z},
      {{std::nullopt, true, L, false, true}, AUS},  // a run for one manual dictation
  };
  for (const auto& [lage, erwartet] : faelle) {
    EXPECT_EQ(zustand_aus(lage), erwartet) << lage.phase << " an=" << lage.an;
  }
}

TEST(DienstZustand, ReportsOnlyChangesAndNeverRepeatsAFailedOne) {
  std::vector<std::string> gesehen;
  bool werfen = true;
  Zustandsmelder m([&](const std::string& z) {
    gesehen.push_back(z);
    if (werfen) throw std::runtime_error("Empfänger kaputt");
  });
  std::string jetzt(AUS);
  m.melden([&] { return jetzt; });
  EXPECT_TRUE(gesehen.empty());
  jetzt = LAUSCHT_Z;
  EXPECT_NO_THROW(m.melden([&] { return jetzt; }));
  m.melden([&] { return jetzt; });
  werfen = false;
  jetzt = AUS;
  m.melden([&] { return jetzt; });
  EXPECT_EQ(gesehen, (std::vector<std::string>{"lauscht", "aus"}));
}

TEST(DienstZustand, ConcurrentReportsArriveOneAtATimeWithoutRepeats) {
  std::vector<std::string> gesehen;
  std::atomic<bool> drin{false};
  std::atomic<bool> ueberlappt{false};
  Zustandsmelder m([&](const std::string& z) {
    if (drin.exchange(true)) ueberlappt = true;
    gesehen.push_back(z);
    drin = false;
  });
  std::atomic<int> schritt{0};
  const std::string zustaende[] = {std::string(LAUSCHT_Z), std::string(NIMMT_AUF), std::string(WERTET_AUS)};
  std::vector<std::thread> faeden;
  for (int f = 0; f < 8; ++f) {
    faeden.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const int s = ++schritt;
        m.melden([&] { return zustaende[(s / 7) % 3]; });
      }
    });
  }
  for (auto& t : faeden) t.join();
  EXPECT_FALSE(ueberlappt);
  ASSERT_FALSE(gesehen.empty());
  for (std::size_t i = 1; i < gesehen.size(); ++i) EXPECT_NE(gesehen[i], gesehen[i - 1]) << i;
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
