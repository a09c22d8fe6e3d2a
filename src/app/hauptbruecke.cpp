#include "app/hauptbruecke.h"

#include "account/account.h"

namespace quorvel::start {

void Hauptbruecke::set_error_banner(const QString& text, const QString& quelle, const QString& code) {
  banner_ = text;
  banner_quelle_ = quelle;
  banner_code_ = code;
}

void Hauptbruecke::set_account_transition(bool laeuft, long long generation) {
  transition_generation_.store(generation);
  transition_laeuft_.store(laeuft);
  Q_EMIT accountTransitionChanged(laeuft);
}

bool Hauptbruecke::correction_offer_valid(const std::string& account_id, long long generation) const {
  return !account_id.empty() && !transition_laeuft_.load() && generation == transition_generation_.load() &&
         account::rescue_owner_key() == "account:" + account_id;
}

void Hauptbruecke::rettungVorschauStart(const QString& pfad) {
  if (transition_laeuft_.load()) return;
  const long long epoch = ++vorschau_epoch_;
  Q_EMIT rettungPreviewChanged();
  Q_EMIT rettungVorschauRequested(pfad, QString::fromStdString(account::rescue_owner_key()), epoch);
}

void Hauptbruecke::rettungVorschauAbbrechen() {
  ++vorschau_epoch_;
  Q_EMIT rettungPreviewChanged();
}

}  // namespace quorvel::start
