// The onboarding's test field hears from the controller why a trial
// dictation did not work, so it never stays empty or contradicts the pill.
#include <algorithm>

#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "audio/mikro_windows.h"

namespace quorvel::controller {

void Controller::probetest_fehler(const std::string& art) {
  if (!onb_test_pill_) return;
  std::string grund = art;
  // Then only the Windows privacy setting can help, and the test says so.
  if (grund == "mikro") {
    try {
      if (mikro_windows::zugriff() == std::string(mikro_windows::GESPERRT)) grund = "mikro_gesperrt";
    } catch (...) {
    }
  }
  try {
    if (fenster::Hauptbruecke* b = window_ ? window_->backend() : nullptr) b->onboardingTestFehler(QString::fromStdString(grund));
  } catch (const std::exception&) {
  }
}

void Controller::probetest_code(const std::string& code) {
  if (code.empty() ||
      std::find(PROBETEST_TON_CODES.begin(), PROBETEST_TON_CODES.end(), code) != PROBETEST_TON_CODES.end()) {
    return;
  }
  try {
    if (fenster::Hauptbruecke* b = window_ ? window_->backend() : nullptr) {
      b->onboardingTestFehler("erkennung", QString::fromStdString(code));
    }
  } catch (const std::exception&) {
  }
}

void Controller::engine_zustand_melden() {
  fenster::Hauptbruecke* b = window_ ? window_->backend() : nullptr;
  if (!b) return;
  try {
    auto e = engine_.load();
    b->set_engine_ready(e && e->loaded() && engine_bereit(last_pill_state_));
  } catch (const std::exception&) {
  }
}

}  // namespace quorvel::controller
