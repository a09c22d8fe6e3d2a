#include "account/konto_stand.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/app_log.h"
#include "dictation/textrules/dictionary_store.h"
#include "records/history/history.h"

namespace quorvel::controller {

// The history and the dictionary follow the account on disk:
// at start and after every sign-in or sign-out. Without it a signed-in
// user's dictations would never reach a history (it answers nothing for an
// account it is not bound to). Each step on its own, so one that fails
// leaves the others bound.
void Controller::_konto_daten_binden() {
  std::string key;
  // An account that cannot be read is no account, as everywhere at start.
  try {
    key = account::account_key(account::email(bausteine_.konto_laden()));
  } catch (...) {
  }
  try {
    if (history_) history_->set_account(key);
  } catch (...) {
    verdrahtung::log_internal("konto_daten_history", std::current_exception());
  }
  try {
    dictionary::set_account(key);
  } catch (...) {
    verdrahtung::log_internal("konto_daten_woerterbuch", std::current_exception());
  }
}

}  // namespace quorvel::controller
