// The onboarding's test field hears from the controller why a trial
// dictation did not work, so it never stays empty or contradicts the pill.
#include <algorithm>

#include "app/controller.h"
#include "app/hauptbruecke.h"
#include "app/hauptfenster.h"

namespace quorvel::start {

void Controller::probetest_fehler(const std::string& art) {
  if (!onb_test_pill_) return;
  try {
    if (Hauptbruecke* b = window_ ? window_->backend() : nullptr) b->onboardingTestFehler(QString::fromStdString(art));
  } catch (const std::exception&) {
  }
}

void Controller::probetest_code(const std::string& code) {
  if (code.empty() ||
      std::find(PROBETEST_TON_CODES.begin(), PROBETEST_TON_CODES.end(), code) != PROBETEST_TON_CODES.end()) {
    return;
  }
  try {
    if (Hauptbruecke* b = window_ ? window_->backend() : nullptr) {
      b->onboardingTestFehler("erkennung", QString::fromStdString(code));
    }
  } catch (const std::exception&) {
  }
}

void Controller::engine_zustand_melden() {
  Hauptbruecke* b = window_ ? window_->backend() : nullptr;
  if (!b) return;
  try {
    auto e = engine_.load();
    b->set_engine_ready(e && e->loaded() && engine_bereit(last_pill_state_));
  } catch (const std::exception&) {
  }
}

}  // namespace quorvel::start
