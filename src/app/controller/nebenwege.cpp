// The controller's side roads: their timers, tones and connections made at
// construction, the frozen AI plan of a recording and the tray's quick
// change of the writing style.
#include <QApplication>

#include "account/legal_acceptance.h"
#include "app/controller/controller.h"
#include "app/diktat/ki_diktat_plan.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/config_appdata.h"
#include "core/json_wert.h"
#include "core/paths.h"
#include "core/branding.h"
#include "dictation/textrules/text_styles.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "discord/discord_recording.h"
#include "discord/f24_journal.h"
#include "discord/push_mute.h"
#include "ui/widgets/tray.h"

namespace quorvel::controller {

void Controller::nebenwege_verbinden() {
  sound_ = std::make_unique<fenster::SoundPlayer>(paths::app_root() / "assets" / "sounds");
  _sound_konfigurieren();
  _ton_einrichten();
  // The guard asks the same questions once more right before the key goes
  // down, and presses F24 without upsetting a Windows key the user holds.
  discord_pushmute::GuardOptions schutz_optionen;
  schutz_optionen.before_input = [this] { discord_vor_eingabe(); };
  schutz_optionen.windows_state = [this]() -> std::optional<std::set<std::uint32_t>> {
    return hotkeys_ ? hotkeys_->discord_windows_state() : std::nullopt;
  };
  discord_schutz_ = discord_pushmute::make_guard(discord_pushmute::journal_path(), std::move(schutz_optionen));
  discord_config_enabled_ = json_wert::wahr(config_->get("discord_automute", false));
  discord_pruef_timer_ = &neuer_takt("_discord_pruef_timer", 250, true, [this] { _discord_pruefen(); });
  discord_freigabe_timer_ = &neuer_takt("_discord_freigabe_timer", 2000, true, [this] { _discord_freigabe_nochmal(); });
  discord_freigabe_langsam_ =
      &neuer_takt("_discord_freigabe_timer_langsam", 30000, true, [this] { _discord_freigabe_nochmal(); });
  // A key an earlier run left held keeps Discord muted until it is let go.
  // Without a journal the repair finds nothing to do.
  geschuetzt("discord_wiederherstellen", [this] { discord_pushmute::recover(discord_schutz_->path()); });
  connect(this, &Controller::sig_shatter, this, &Controller::_on_shattered, Qt::QueuedConnection);
  connect(tray_.get(), &ui::tray::Tray::style_changed, this,
          [this](const QString& stil) { _on_style_changed(stil.toStdString()); });
  if (fenster::Hauptbruecke* bruecke = window_ ? window_->backend() : nullptr) {
    connect(bruecke, &fenster::Hauptbruecke::loginGateActiveChanged, this, &Controller::_on_gate_changed);
  }
}

std::optional<diktat::KiDiktatPlan> Controller::_ki_diktat_planen() noexcept {
  try {
    const fenster::Hauptfenster* fenster = window_.get();
    const fenster::Hauptbruecke* bruecke = fenster ? fenster->backend() : nullptr;
    return diktat::ki_diktat_plan(diktat::KiPlanLage{
        .legal_accepted = account::legal_acceptance::cached_accepted(),
        .bruecke = fenster ? fenster->ki_korrektur() : nullptr,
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
  fenster::Hauptbruecke* bruecke = window_ ? window_->backend() : nullptr;
  if (!bruecke) return;
  // Through the bridge, never into the settings directly: only its writer
  // marks the change for the account's settings sync.
  bruecke->setStylePreset(QString::fromStdString(preset));
  std::string name = preset;
  if (const auto* stil = text_styles::angeboten(preset); stil && !stil->name.empty()) name = stil->name;
  const auto& o = verdrahtung::nachbarn::alle().oberflaeche;
  tray_->notify(branding::APP_NAME, o.t("main.style_set", {{"name", name}}));
}

}  // namespace quorvel::controller
