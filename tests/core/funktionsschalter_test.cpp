#include "core/funktionsschalter.h"

#include <gtest/gtest.h>

#include <map>

#include "scoped_env.h"

namespace quorvel::funktionsschalter {
namespace {

using testing::ScopedEnv;

// Only the points that differ from "on".
std::map<std::string, bool> off_points(const Struktur& struktur) {
  std::map<std::string, bool> result;
  for (const auto& [name, on] : struktur) {
    if (!on) result[name] = on;
  }
  return result;
}

TEST(Funktionsschalter, EveryPointOnceInOrder) {
  Struktur struktur = struktur_schalter(false, "");
  ASSERT_EQ(struktur.size(), STRUKTUR_PUNKTE.size());
  for (std::size_t i = 0; i < struktur.size(); ++i) {
    EXPECT_EQ(struktur[i].first, STRUKTUR_PUNKTE[i]);
    EXPECT_TRUE(struktur[i].second);
  }
}

TEST(Funktionsschalter, OverrideTextRules) {
  struct Case {
    std::string_view text;
    std::map<std::string, bool> off;
  };
  const Case cases[] = {
      {"leistengruppen=0,start_eintrag=1", {{"leistengruppen", false}}},
      {" leistengruppen = AUS ", {{"leistengruppen", false}}},
      {"Leistengruppen=0", {}},
      {"leistengruppen,reihe_kurz=vielleicht,fremd=0", {}},
      {"suche_alles=0,suche_alles=1", {}},
      {"suche_alles=1,suche_alles=nein", {{"suche_alles", false}}},
      {"konto_zeile=false,,reihe_kurz=0=0", {{"konto_zeile", false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(off_points(struktur_schalter(false, c.text)), c.off) << c.text;
  }
}

TEST(Funktionsschalter, EnvironmentOverridesActOnlyOutsideThePackagedBuild) {
  ScopedEnv env("QUORVEL_STRUKTUR", "leistengruppen=0,start_eintrag=1");
  std::map<std::string, bool> off{{"leistengruppen", false}};
  EXPECT_EQ(off_points(struktur_schalter(std::nullopt, std::nullopt, false)), off);
  EXPECT_EQ(off_points(struktur_schalter(std::nullopt, std::nullopt, true)), (std::map<std::string, bool>{}));
  EXPECT_EQ(off_points(struktur_schalter(true, "reihe_kurz=0", true)), (std::map<std::string, bool>{{"reihe_kurz", false}}));
  EXPECT_FALSE(struktur_an("leistengruppen"));
  EXPECT_TRUE(struktur_an("start_eintrag"));
  EXPECT_FALSE(struktur_an("kein_punkt"));
}

TEST(Funktionsschalter, LiveRunNeedsExactlyOneAndNoPackage) {
  struct Case {
    std::optional<std::string> value;
    bool gepackt, live;
  };
  const Case cases[] = {
      {"1", false, true}, {"1", true, false},    {"1 ", false, false},
      {"true", false, false}, {std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    ScopedEnv env("QUORVEL_LIVE", c.value);
    EXPECT_EQ(entwicklerbetrieb(c.gepackt), c.live) << c.value.value_or("-") << c.gepackt;
  }
}

TEST(Funktionsschalter, GroqStaysOffEvenInTheLiveRun) {
  ScopedEnv env("QUORVEL_LIVE", "1");
  EXPECT_FALSE(groq_verbesserung_an());
}

}  // namespace
}  // namespace quorvel::funktionsschalter
