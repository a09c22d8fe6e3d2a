#include <gtest/gtest.h>

#include "app/fenster/lb_abstaende.h"

namespace quorvel::fenster::lb_seite {
namespace {

using Json = nlohmann::ordered_json;

Json zeilen(std::initializer_list<std::pair<long long, bool>> liste) {
  Json rows = Json::array();
  long long rang = 0;
  for (const auto& [w, du] : liste) rows.push_back({{"rank", ++rang}, {"words", w}, {"isYou", du}});
  return rows;
}

TEST(LbAbstaende, GapsToThePlaceAheadThePursuerAndTheTopTen) {
  struct Fall {
    const char* name;
    Json rows;
    long long you;
    Json ahead;
    Abstaende erwartet;
  };
  const Fall faelle[] = {
      {"own count", zeilen({{500, false}, {320, false}, {310, true}, {300, false}}), 310, nullptr, {11, 10, 0}},
      {"the service decides ahead", zeilen({{500, false}, {320, false}, {310, true}, {300, false}}), 310,
       Json{{"gap", 10}}, {10, 10, 0}},
      {"a negative service gap", zeilen({{500, false}, {310, true}}), 310, Json{{"gap", -5}}, {0, 0, 0}},
      {"an empty service record counts as absent", zeilen({{500, false}, {310, true}}), 310, Json::object(),
       {191, 0, 0}},
      {"all tied", zeilen({{310, false}, {310, true}, {310, false}}), 310, nullptr, {0, 0, 0}},
      {"first", zeilen({{310, true}, {100, false}}), 310, nullptr, {0, 210, 0}},
      {"no words", zeilen({{500, false}, {300, false}}), 0, nullptr, {0, 0, 0}},
      {"top ten", zeilen({{2000, false}, {1900, false}, {1800, false}, {1700, false}, {1600, false}, {1500, false},
                          {1400, false}, {1300, false}, {1200, false}, {1000, false}, {400, true}}),
       400, nullptr, {601, 0, 601}},
      {"the user on place ten", zeilen({{2000, false}, {1900, false}, {1800, false}, {1700, false}, {1600, false},
                                        {1500, false}, {1400, false}, {1300, false}, {1200, false}, {1000, true}}),
       1000, nullptr, {201, 0, 0}},
  };
  for (const Fall& f : faelle) {
    Json rows = f.rows;
    EXPECT_EQ(verfolger_abstaende(rows, f.you, f.ahead), f.erwartet) << f.name;
    for (const Json& z : rows) {
      const long long erwartet = z["isYou"].get<bool>() ? 0 : z["words"].get<long long>() - f.you;
      EXPECT_EQ(z["gap"], erwartet) << f.name;
    }
  }
  Json kaputt = Json::array({Json{{"rank", 1}}});
  EXPECT_THROW(verfolger_abstaende(kaputt, 5), std::invalid_argument);
}

TEST(LbAbstaende, ABacklogIsReportedForTheTotalOnlyAndSpacedOut) {
  EXPECT_TRUE(rueckstand_melden("gesamt", true, 30, 1000.0, std::nullopt));
  EXPECT_TRUE(rueckstand_melden("gesamt", true, 30, 5.0, std::nullopt));
  EXPECT_FALSE(rueckstand_melden("gesamt", true, 24, 1000.0, std::nullopt));
  EXPECT_FALSE(rueckstand_melden("woche", true, 5000, 1000.0, std::nullopt));
  EXPECT_FALSE(rueckstand_melden("gesamt", false, 5000, 1000.0, std::nullopt));
  EXPECT_FALSE(rueckstand_melden("gesamt", true, 30, 1119.0, 1000.0));
  EXPECT_TRUE(rueckstand_melden("gesamt", true, 30, 1120.0, 1000.0));
}

}  // namespace
}  // namespace quorvel::fenster::lb_seite
