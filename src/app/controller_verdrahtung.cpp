#include <QApplication>

#include "app/app_log.h"
#include "app/controller.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"

namespace quorvel::start {

// Until the dictation entry points exist, the shortcuts end in the log.
void Controller::verdrahten() {
  auto zeile = [](const char* was) { return [was] { log_zeile("hotkeys", was); }; };
  connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::ptt_pressed, this, zeile("ptt_pressed"));
  connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::ptt_released, this, zeile("ptt_released"));
  connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::toggle, this, zeile("toggle"));
  connect(hotkeys_.get(), &hotkeys::GlobalHotkeys::storm_detected, this, zeile("storm_detected"));
}

}  // namespace quorvel::start
