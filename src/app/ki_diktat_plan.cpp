#include "app/ki_diktat_plan.h"

#include <algorithm>

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using Schreibweisen = std::vector<std::pair<std::string, std::string>>;

// The dictionary's replacements in their order; none when one is no text.
std::optional<Schreibweisen> schreibweisen(const Json& dict_data) {
  Schreibweisen paare;
  if (!dict_data.is_object() || !dict_data.contains("replacements")) return paare;
  const Json& ersatz = dict_data["replacements"];
  if (!ersatz.is_object()) return std::nullopt;
  for (const auto& [von, nach] : ersatz.items()) {
    if (!nach.is_string()) return std::nullopt;
    paare.emplace_back(von, nach.get<std::string>());
  }
  return paare;
}

std::string text_von(const Json& werte, const char* key) {
  if (!werte.is_object() || !werte.contains(key) || !werte[key].is_string()) return {};
  return werte[key].get<std::string>();
}

bool enthaelt(const std::vector<std::string>& liste, const std::string& wert) {
  return std::find(liste.begin(), liste.end(), wert) != liste.end();
}

bool lokal_freigegeben(const KiPlanLage& lage, const std::string& model, const std::vector<std::string>& lokale) {
  if (!lage.katalog) return false;
  auto eintrag = lage.katalog->find(model);
  return eintrag != lage.katalog->end() && eintrag->second.id == model && eintrag->second.quality_approved &&
         enthaelt(lokale, model);
}

std::optional<KiDiktatPlan> planen(const KiPlanLage& lage) {
  if (!lage.legal_accepted || !lage.bruecke) return std::nullopt;
  const auto& bruecke = *lage.bruecke;
  const std::string konto = bruecke.execution_access_account_id();
  if (konto.empty()) return std::nullopt;
  if (lage.aufnahme_owner_key != "account:" + konto || lage.dict_account_key != konto) return std::nullopt;
  const Json werte = bruecke.settings_snapshot(konto);

  auto plan = [&](std::string model, std::string art, long long pilot_generation) -> std::optional<KiDiktatPlan> {
    auto paare = schreibweisen(lage.dict_data);
    if (!paare || lage.account_transition_in_progress) return std::nullopt;
    return KiDiktatPlan{.account_id = konto,
                        .model = std::move(model),
                        .ziel_hwnd = lage.ziel_hwnd,
                        .spellings = std::move(*paare),
                        .provider_kind = std::move(art),
                        .account_generation = lage.account_transition_generation,
                        .pilot_generation = pilot_generation};
  };

  if (const auto* pilot = bruecke.groq_pilot(); pilot && pilot->is_selected(konto)) {
    return plan(pilot->model(), "groq", pilot->generation());
  }
  const std::string art = text_von(werte, "correction_mode");
  if (art != "local" && art != "openai") return std::nullopt;
  const std::string model = text_von(werte, art == "local" ? "correction_local_model" : "correction_openai_model");
  if (model.empty()) return std::nullopt;
  const auto lokale = bruecke.correctionLocalModels();
  const auto offene = bruecke.correctionOpenAiModels();
  if (lokale.empty() || offene.empty()) return std::nullopt;
  const bool freigegeben = art == "local" ? lokal_freigegeben(lage, model, lokale) : enthaelt(offene, model);
  if (!freigegeben) return std::nullopt;
  return plan(model, art, 0);
}

}  // namespace

std::optional<KiDiktatPlan> ki_diktat_plan(const KiPlanLage& lage) noexcept {
  try {
    return planen(lage);
  } catch (...) {
    // The dictation then runs without AI correction.
    return std::nullopt;
  }
}

}  // namespace quorvel::start
