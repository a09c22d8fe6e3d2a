#include "app/hauptbruecke.h"

#include <algorithm>

#include "dictation/textrules/text_styles.h"

namespace quorvel::start {

void Hauptbruecke::set_error_banner(const QString& text, const QString& quelle, const QString& code) {
  banner_ = text;
  banner_quelle_ = quelle;
  banner_code_ = code;
}

void Hauptbruecke::setStylePreset(const QString& key) {
  std::string stil = key.toStdString();
  const auto& tabelle = text_styles::PRESETS();
  const bool bekannt =
      std::any_of(tabelle.begin(), tabelle.end(), [&](const auto& eintrag) { return eintrag.first == stil; });
  if (!bekannt) stil = "standard";
  if (preference_writer_) preference_writer_("style_preset", stil);
  Q_EMIT stylesChanged();
}

void Hauptbruecke::set_login_gate_active(bool aktiv) {
  if (login_gate_active_ == aktiv) return;
  login_gate_active_ = aktiv;
  Q_EMIT loginGateActiveChanged();
}

void Hauptbruecke::set_account_transition(bool laeuft) {
  if (laeuft && !account_transition_in_progress_) ++account_transition_generation_;
  account_transition_in_progress_ = laeuft;
  Q_EMIT accountTransitionChanged(laeuft);
}

}  // namespace quorvel::start
