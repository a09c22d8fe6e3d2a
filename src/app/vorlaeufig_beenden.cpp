// Interim stand-ins until the quit sequence and the settings application are
// built: the program ends its event loop, which is what an update hand-over
// waits for; nothing is applied.
#include <QCoreApplication>

#include "app/controller.h"

namespace quorvel::start {

void Controller::_quit() {
  if (QCoreApplication::instance()) QCoreApplication::quit();
}

void Controller::_apply_settings(const nlohmann::ordered_json&) {}

}  // namespace quorvel::start
