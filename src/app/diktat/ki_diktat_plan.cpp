#include "app/diktat/ki_diktat_plan.h"

#include "app/diktat/diktatweg_pruefungen.h"

#include <algorithm>

namespace quorvel::diktat {
namespace {

using Json = nlohmann::ordered_json;
using Schreibweisen = std::vector<std::pair<std::string, std::string>>;

// The dictionary's replacements in their order; none when one is no text.
std::optional<Schreibweisen> schreibweisen(const Json& dict_data) {
  if (!dict_data.is_object() || !dict_data.contains("replacements")) return Schreibweisen{};
  return ersetzungspaare(dict_data["replacements"]);
}

std::string text_von(const Json& werte, const char* key) {
  if (!werte.is_object() || !werte.contains(key) || !werte[key].is_string()) return {};
  return werte[key].get<std::string>();
}

bool enthaelt(const std::vector<std::string>& liste, const std::string& wert) {
  return std::find(liste.begin(), liste.end(), wert) != liste.end();
}

using Katalog = std::map<std::string, ki_bruecke::KiDatei>;

// The model key of the user's own choice `art`; none for any other kind.
const char* modell_schluessel(const std::string& art) {
  if (art == "local") return "correction_local_model";
  if (art == "openai") return "correction_openai_model";
  return nullptr;
}

// Both released lists hold something and `model` stands in that of `art`;
// a local model must also be quality approved in the catalogue.
bool freigegeben(const ki_bruecke::KorrekturBruecke& bruecke, const Katalog* katalog, const std::string& art,
                 const std::string& model) {
  const auto lokale = bruecke.correctionLocalModels();
  const auto offene = bruecke.correctionOpenAiModels();
  if (lokale.empty() || offene.empty()) return false;
  if (art == "openai") return enthaelt(offene, model);
  if (!katalog) return false;
  auto eintrag = katalog->find(model);
  return eintrag != katalog->end() && eintrag->second.id == model && eintrag->second.quality_approved &&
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
  const char* schluessel = modell_schluessel(art);
  if (!schluessel) return std::nullopt;
  const std::string model = text_von(werte, schluessel);
  if (model.empty() || !freigegeben(bruecke, lage.katalog, art, model)) return std::nullopt;
  return plan(model, art, 0);
}

}  // namespace

bool ki_wahl_gilt(const KiDiktatPlan& plan, const ki_bruecke::KorrekturBruecke& bruecke, const Katalog* katalog) {
  const Json werte = bruecke.settings_snapshot(plan.account_id);
  if (plan.provider_kind == "groq") {
    const auto* pilot = bruecke.groq_pilot();
    return pilot && pilot->is_selected(plan.account_id) && pilot->model() == plan.model &&
           pilot->generation() == plan.pilot_generation;
  }
  const char* schluessel = modell_schluessel(plan.provider_kind);
  return schluessel && text_von(werte, "correction_mode") == plan.provider_kind &&
         text_von(werte, schluessel) == plan.model && freigegeben(bruecke, katalog, plan.provider_kind, plan.model);
}

std::optional<KiDiktatPlan> ki_diktat_plan(const KiPlanLage& lage) noexcept {
  try {
    return planen(lage);
  } catch (...) {
    // The dictation then runs without AI correction.
    return std::nullopt;
  }
}

}  // namespace quorvel::diktat
