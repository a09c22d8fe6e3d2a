#include "notes/verbrauch/prozesse.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using Paare = std::vector<std::pair<int, Pid>>;

PidAbfrage fest(std::optional<Pid> pid) {
  return [pid] { return pid; };
}

TEST(VerbrauchProzesse, ReplacingKeepsThePlaceAndAsksOnlyTheNewQuery) {
  Prozesse p;
  int alt_gefragt = 0;
  p.anmelden("haupt", GROSSES, [&]() -> std::optional<Pid> {
    ++alt_gefragt;
    return 1;
  });
  p.anmelden("weck", WECKWORT, fest(2));
  p.anmelden("haupt", GROSSES, fest(3));
  EXPECT_EQ(p.zuordnung(), (Paare{{GROSSES, 3}, {WECKWORT, 2}}));
  EXPECT_EQ(alt_gefragt, 0);

  p.abmelden("haupt");
  p.abmelden("haupt");
  p.abmelden("nie");
  p.anmelden("haupt", GROSSES, fest(4));
  EXPECT_EQ(p.zuordnung(), (Paare{{WECKWORT, 2}, {GROSSES, 4}}));
}

TEST(VerbrauchProzesse, ServersThatAreNotRunningAreLeftOutOfThisCallOnly) {
  Prozesse p;
  bool laeuft = false;
  p.anmelden("null", GROSSES, fest(0));
  p.anmelden("nichts", GROSSES, fest(std::nullopt));
  p.anmelden("wirft", WECKWORT, []() -> std::optional<Pid> { throw std::runtime_error("weg"); });
  p.anmelden("leer", WECKWORT, PidAbfrage{});
  p.anmelden("spaeter", GROSSES, [&]() -> std::optional<Pid> {
    if (laeuft) return 77;
    return std::nullopt;
  });
  p.anmelden("a", APP, fest(9));
  p.anmelden("b", TITEL, fest(9));
  EXPECT_EQ(p.zuordnung(), (Paare{{APP, 9}, {TITEL, 9}})) << "the same pid under two keys gives two pairs";
  laeuft = true;
  EXPECT_EQ(p.zuordnung(), (Paare{{GROSSES, 77}, {APP, 9}, {TITEL, 9}}));
}

TEST(VerbrauchProzesse, AQueryMayUseTheRegistryItself) {
  Prozesse p;
  p.anmelden("selbst", GROSSES, [&p]() -> std::optional<Pid> {
    p.anmelden("neu", WECKWORT, fest(5));
    return 1;
  });
  EXPECT_EQ(p.zuordnung(), (Paare{{GROSSES, 1}}));
  EXPECT_EQ(p.zuordnung(), (Paare{{GROSSES, 1}, {WECKWORT, 5}}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
