#include <gtest/gtest.h>

#include <cmath>

#include "models/optimizer.h"
#include "models/texte.h"

namespace quorvel::optimizer {
namespace {

using Json = nlohmann::ordered_json;

// The key with its values, so each case reads which text and which value.
class Karten : public ::testing::Test {
 protected:
  void SetUp() override {
    modelltexte::set_uebersetzer([](std::string_view key, const modelltexte::Werte& werte) {
      std::string s(key);
      for (const auto& [n, w] : werte) s += " " + n + "=" + w;
      return s;
    });
  }
  void TearDown() override { modelltexte::set_uebersetzer({}); }
};

TEST_F(Karten, TimePhrases) {
  const std::pair<Json, const char*> faelle[] = {
      {0, "perf.zeit.halbe_sekunde"},      {Json(), "perf.zeit.halbe_sekunde"},  {-2, "perf.zeit.halbe_sekunde"},
      {0.75, "perf.zeit.halbe_sekunde"},   {0.76, "perf.zeit.eine_sekunde"},    {1.49, "perf.zeit.eine_sekunde"},
      {1.5, "perf.zeit.sekunden n=2"},     {2.5, "perf.zeit.sekunden n=2"},      {3.5, "perf.zeit.sekunden n=4"},
      {29.6, "perf.zeit.sekunden n=30"},   {30.0, "perf.zeit.sekunden n=30"},    {30.01, "perf.zeit.ueber_halbe_minute"},
      {INFINITY, "perf.zeit.ueber_halbe_minute"},
  };
  for (const auto& [s, text] : faelle) EXPECT_EQ(zeit_text(s), text) << s.dump();
  for (const auto& [patch, t] : std::vector<std::pair<Json, double>>{
           {Json::object(), 0.0}, {{{"t_fenster_s", 0}}, 0.0}, {{{"t_fenster_s", ""}}, 0.0},
           {{{"t_fenster_s", nullptr}}, 0.0}, {{{"t_fenster_s", "2.5"}}, 2.5}, {{{"t_fenster_s", 3}}, 3.0}}) {
    EXPECT_EQ(wartezeit_s(patch), t) << patch.dump();
  }
  EXPECT_THROW(wartezeit_s({{"t_fenster_s", "schnell"}}), std::invalid_argument);
}

TEST_F(Karten, TheCardShowsAStoredWaitOnlyWhereTheRuleAllows) {
  const std::string chosen = "optimizer.desc.chosen";
  struct Fall {
    const char* was;
    Json patch;
    Karte karte;
  };
  const Fall faelle[] = {
      {"disturbed measurement",
       {{"bench_status", "unruhig"}, {"t_fenster_s", 2.0}, {"t_laden_s", 4.0}},
       {chosen, "perf.nicht_messbar", "", false, ""}},
      {"no wait", {{"bench_status", "ok"}, {"t_fenster_s", 0.0}}, {chosen, "perf.nicht_messbar", "", false, ""}},
      {"measured in use",
       {{"bench_status", "betrieb"}, {"t_fenster_s", 2.0}, {"perf_klasse", "B"}},
       {chosen, "perf.tempo.fluessig zeit=perf.zeit.sekunden n=2", "", false, ""}},
      {"slow with an offer",
       {{"bench_status", "ok"}, {"t_fenster_s", 8.0}, {"perf_klasse", "D"}, {"angebot_kleiner", true}},
       {chosen, "perf.tempo.neutral zeit=perf.zeit.sekunden n=8", "perf.angebot.kleiner", true, ""}},
      {"no class, no offer",
       {{"bench_status", "ok"}, {"t_fenster_s", 8.0}},
       {chosen, "perf.tempo.neutral zeit=perf.zeit.sekunden n=8", "", false, ""}},
      {"a smaller model chosen",
       {{"bench_status", "ok"}, {"t_fenster_s", 8.0}, {"perf_klasse", "E"}, {"angebot_kleiner", true}, {"accuracy_reduced", true}},
       {chosen, "", "perf.kleineres_modell zeit=perf.zeit.sekunden n=8", false, ""}},
      {"load time at the bound",
       {{"bench_status", "ok"}, {"t_fenster_s", 1.0}, {"perf_klasse", "A"}, {"t_laden_s", 0.5}},
       {chosen, "perf.tempo.fluessig zeit=perf.zeit.eine_sekunde", "", false, ""}},
      {"load time above it",
       {{"bench_status", "ok"}, {"t_fenster_s", 1.0}, {"perf_klasse", "A"}, {"t_laden_s", 0.51}},
       {chosen, "perf.tempo.fluessig zeit=perf.zeit.eine_sekunde", "", false, "perf.startzeit zeit=perf.zeit.halbe_sekunde"}},
      {"a long load",
       {{"bench_status", "ok"}, {"t_fenster_s", 1.0}, {"perf_klasse", "A"}, {"t_laden_s", 12.4}},
       {chosen, "perf.tempo.fluessig zeit=perf.zeit.eine_sekunde", "", false, "perf.startzeit zeit=perf.zeit.sekunden n=12"}},
  };
  for (const auto& f : faelle) EXPECT_EQ(anzeige(f.patch), f.karte) << f.was;
  EXPECT_EQ(describe({{"bench_status", "ok"}, {"t_fenster_s", 8.0}, {"angebot_kleiner", true}, {"perf_klasse", "D"}}),
            "optimizer.desc.chosen perf.tempo.neutral zeit=perf.zeit.sekunden n=8 perf.angebot.kleiner");
  EXPECT_TRUE(zeigt_zahl("betrieb"));
  EXPECT_FALSE(zeigt_zahl(Json()));
  EXPECT_FALSE(zeigt_zahl("partial"));
}

}  // namespace
}  // namespace quorvel::optimizer
