#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

#include "ai/ki_bruecke.h"
#include "app/diktat/diktatlauf.h"

// Whether one recording's text is corrected by an AI model, and with which
// account, provider, model, target and spellings: decided once at the start
// and frozen, so nothing that changes during the dictation can redirect the
// correction. Correction only with an explicit choice and a released model.
namespace quorvel::diktat {

// What the plan is made from, read at the recording start.
struct KiPlanLage {
  bool legal_accepted = false;
  // None: no plan.
  const ki_bruecke::KorrekturBruecke* bruecke = nullptr;
  const std::map<std::string, ki_bruecke::KiDatei>* katalog = nullptr;
  std::string aufnahme_owner_key;
  std::string dict_account_key;
  nlohmann::ordered_json dict_data;
  std::optional<platform::Hwnd> ziel_hwnd;
  bool account_transition_in_progress = false;
  long long account_transition_generation = 0;
};

// The plan, or none; a failure anywhere gives none.
std::optional<KiDiktatPlan> ki_diktat_plan(const KiPlanLage& lage) noexcept;

// Whether the plan's provider choice and model release still stand as the
// bridge answers now: the pilot with the plan's model and generation, or
// the settings' mode and model with the model still released. Raises what
// the bridge raises.
bool ki_wahl_gilt(const KiDiktatPlan& plan, const ki_bruecke::KorrekturBruecke& bruecke,
                  const std::map<std::string, ki_bruecke::KiDatei>* katalog);

}  // namespace quorvel::diktat
