#include "core/json_wert.h"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

namespace quorvel::json_wert {
namespace {

using J = nlohmann::ordered_json;

TEST(JsonWert, WahrheitUndText) {
  for (const J& falsch : {J(nullptr), J(false), J(0), J(0.0), J(""), J::array(), J::object()}) {
    EXPECT_FALSE(wahr(falsch)) << falsch;
    EXPECT_EQ(text_oder_leer(falsch), "") << falsch;
  }
  EXPECT_EQ(als_text("äh"), "äh");
  EXPECT_EQ(als_text(7), "7");
  EXPECT_EQ(als_text(7.0), "7.0");
  EXPECT_EQ(als_text(true), "True");
}

TEST(JsonWert, Ganzzahl) {
  struct Fall {
    J wert;
    std::optional<long long> zahl;
  };
  const Fall faelle[] = {{5, 5},           {-2.7, -2},  {" 12 ", 12},       {"+3", 3},    {"-4", -4},
                         {"+-4", {}},      {"1.5", {}}, {"", {}},           {true, 1},    {nullptr, {}},
                         {J::array(), {}}, {1e300, {}}, {"99999999999999999999", {}}};
  for (const auto& f : faelle) EXPECT_EQ(als_ganzzahl(f.wert), f.zahl) << f.wert;
}

TEST(JsonWert, Zahl) {
  struct Fall {
    J wert;
    std::optional<double> zahl;
  };
  const Fall faelle[] = {{17, 17.0},    {17.0, 17.0},  {" 17 ", 17.0},  {"1700000000.25", 1700000000.25},
                         {nullptr, 0.0}, {"", 0.0},    {false, 0.0},    {true, 1.0},
                         {"nan", {}},   {"inf", {}},   {"   ", {}},      {"17x", {}},
                         {J::array(), {}}, {J::object(), {}}, {std::numeric_limits<double>::infinity(), {}}};
  for (const auto& f : faelle) EXPECT_EQ(als_zahl(f.wert), f.zahl) << f.wert;
}

}  // namespace
}  // namespace quorvel::json_wert
