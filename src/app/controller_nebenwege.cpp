// The controller's small side roads at the recording start and in the tray:
// the frozen AI plan of a recording and the quick change of the writing style.
#include "account/legal_acceptance.h"
#include "app/controller.h"
#include "app/ki_diktat_plan.h"
#include "app/nachbarn.h"
#include "core/branding.h"
#include "dictation/textrules/text_styles.h"
#include "ui/widgets/tray.h"

namespace quorvel::start {

std::optional<KiDiktatPlan> Controller::_ki_diktat_planen() noexcept {
  try {
    const Hauptfenster* fenster = window_.get();
    const Hauptbruecke* bruecke = fenster ? fenster->backend() : nullptr;
    return ki_diktat_plan(KiPlanLage{
        .legal_accepted = account::legal_acceptance::cached_accepted(),
        .bruecke = fenster ? fenster->ki_app() : nullptr,
        .katalog = &ki_bruecke::MODELS(),
        .aufnahme_owner_key = aufnahme_owner_key_.get(),
        .dict_account_key = dict_account_key_,
        .dict_data = dict_data_,
        .ziel_hwnd = ziel_hwnd_.get(),
        .account_transition_in_progress = bruecke && bruecke->account_transition_in_progress(),
        .account_transition_generation = bruecke ? bruecke->account_transition_generation() : 0,
    });
  } catch (...) {
    return std::nullopt;
  }
}

void Controller::_on_style_changed(const std::string& preset) {
  Hauptbruecke* bruecke = window_ ? window_->backend() : nullptr;
  if (!bruecke) return;
  // Through the bridge, never into the settings directly: only its writer
  // marks the change for the account's settings sync.
  bruecke->setStylePreset(QString::fromStdString(preset));
  std::string name = preset;
  for (const auto& [key, stil] : text_styles::PRESETS()) {
    if (key == preset && !stil.name.empty()) name = stil.name;
  }
  const auto& o = nachbarn::alle().oberflaeche;
  tray_->notify(branding::APP_NAME, o.t("main.style_set", {{"name", name}}));
}

}  // namespace quorvel::start
