#include "app/diktat/ki_diktat_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class FakePilot final : public ki_bruecke::Pilot {
 public:
  bool is_selected(const std::string& konto) const override { return gewaehlt && konto == "a1"; }
  std::string model() const override { return "pilot-m"; }
  long long generation() const override { return 4; }
  bool gewaehlt = true;
};

class FakeBruecke final : public ki_bruecke::KorrekturBruecke {
 public:
  std::string execution_access_account_id() const override { return konto; }
  Json settings_snapshot(const std::string&) const override {
    if (lesefehler) throw std::runtime_error("settings");
    return werte;
  }
  std::vector<std::string> correctionLocalModels() const override { return lokale; }
  std::vector<std::string> correctionOpenAiModels() const override { return offene; }
  const ki_bruecke::Pilot* groq_pilot() const override { return pilot ? &*pilot : nullptr; }

  std::string konto = "a1";
  Json werte = {{"correction_mode", "local"}, {"correction_local_model", "lok-1"}, {"correction_openai_model", "gpt-x"}};
  std::vector<std::string> lokale{"lok-1", "lok-roh"};
  std::vector<std::string> offene{"gpt-x"};
  std::optional<FakePilot> pilot;
  bool lesefehler = false;
};

const std::map<std::string, ki_bruecke::KiDatei> KATALOG{
    {"lok-1", {"lok-1", true}},
    {"lok-roh", {"lok-roh", false}},
};

struct Aufbau {
  FakeBruecke bruecke;
  diktat::KiPlanLage lage{.legal_accepted = true,
                  .bruecke = nullptr,
                  .katalog = &KATALOG,
                  .aufnahme_owner_key = "account:a1",
                  .dict_account_key = "a1",
                  .dict_data = Json{{"replacements", Json{{"kwerl", "Quorvel"}, {"ab", "AB"}}}},
                  .ziel_hwnd = platform::Hwnd(77),
                  .account_transition_in_progress = false,
                  .account_transition_generation = 3};
  std::optional<diktat::KiDiktatPlan> plan() {
    lage.bruecke = &bruecke;
    return diktat::ki_diktat_plan(lage);
  }
};

TEST(KiDiktatPlan, AnExplicitChoiceOfAReleasedModelIsFrozenWithItsSpellingsInOrder) {
  Aufbau a;
  auto plan = a.plan();
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->account_id, "a1");
  EXPECT_EQ(plan->model, "lok-1");
  EXPECT_EQ(plan->provider_kind, "local");
  EXPECT_EQ(plan->ziel_hwnd, platform::Hwnd(77));
  const std::vector<std::pair<std::string, std::string>> erwartet{{"kwerl", "Quorvel"}, {"ab", "AB"}};
  EXPECT_EQ(plan->spellings, erwartet);
  EXPECT_EQ(plan->account_generation, 3);
  EXPECT_EQ(plan->pilot_generation, 0);

  a.bruecke.werte["correction_mode"] = "openai";
  a.lage.dict_data = Json{{"replacements", Json::object()}};
  plan = a.plan();
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->model, "gpt-x");
  EXPECT_EQ(plan->provider_kind, "openai");
  EXPECT_TRUE(plan->spellings.empty()) << "no replacements is no reason against a plan";
}

TEST(KiDiktatPlan, EveryMissingConditionGivesNoPlan) {
  const std::pair<const char*, std::function<void(Aufbau&)>> faelle[] = {
      {"terms not accepted", [](Aufbau& a) { a.lage.legal_accepted = false; }},
      {"no account may use AI", [](Aufbau& a) { a.bruecke.konto = ""; }},
      {"recording owned locally", [](Aufbau& a) { a.lage.aufnahme_owner_key = "local"; }},
      {"dictionary of another account", [](Aufbau& a) { a.lage.dict_account_key = "b2"; }},
      {"no mode chosen", [](Aufbau& a) { a.bruecke.werte["correction_mode"] = "off"; }},
      {"no model chosen", [](Aufbau& a) { a.bruecke.werte["correction_local_model"] = ""; }},
      {"local model not quality approved", [](Aufbau& a) { a.bruecke.werte["correction_local_model"] = "lok-roh"; }},
      {"local model not released", [](Aufbau& a) { a.bruecke.lokale = {"lok-roh", "anderes"}; }},
      {"openai with no released local models",
       [](Aufbau& a) {
         a.bruecke.werte["correction_mode"] = "openai";
         a.bruecke.lokale.clear();
       }},
      {"replacement that is no text", [](Aufbau& a) { a.lage.dict_data["replacements"]["zahl"] = 5; }},
      {"account switch under way", [](Aufbau& a) { a.lage.account_transition_in_progress = true; }},
      {"settings cannot be read", [](Aufbau& a) { a.bruecke.lesefehler = true; }},
  };
  for (const auto& [was, aendern] : faelle) {
    Aufbau a;
    aendern(a);
    EXPECT_FALSE(a.plan()) << was;
  }
  EXPECT_FALSE(diktat::ki_diktat_plan(Aufbau{}.lage)) << "no bridge";
}

TEST(KiDiktatPlan, TheSelectedPilotPlansUnlessAnAccountSwitchRuns) {
  Aufbau a;
  a.bruecke.pilot.emplace();
  a.bruecke.werte["correction_mode"] = "off";
  auto plan = a.plan();
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->provider_kind, "groq");
  EXPECT_EQ(plan->model, "pilot-m");
  EXPECT_EQ(plan->pilot_generation, 4);

  a.lage.account_transition_in_progress = true;
  EXPECT_FALSE(a.plan());
  a.lage.account_transition_in_progress = false;
  EXPECT_TRUE(a.plan()) << "after the switch the next recording plans again";
}

}  // namespace
}  // namespace quorvel::start
