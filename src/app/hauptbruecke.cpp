#include "app/hauptbruecke.h"

#include "account/account.h"

namespace quorvel::start {

void Hauptbruecke::set_error_banner(const QString& text, const QString& quelle, const QString& code) {
  banner_ = text;
  banner_quelle_ = quelle;
  banner_code_ = code;
}

void Hauptbruecke::begin_account_transition() {
  transition_generation_.fetch_add(1);
  transition_laeuft_.store(true);
  Q_EMIT accountTransitionChanged(true);
}

void Hauptbruecke::end_account_transition() {
  transition_laeuft_.store(false);
  Q_EMIT accountTransitionChanged(false);
}

bool Hauptbruecke::correction_offer_valid(const std::string& account_id, long long generation) const noexcept {
  try {
    if (generation != account_transition_generation() || account_transition_in_progress() || logout_in_progress()) {
      return false;
    }
    return !account_id.empty() && account::rescue_owner_key() == "account:" + account_id;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::start
