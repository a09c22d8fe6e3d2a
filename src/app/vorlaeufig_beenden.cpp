// Interim stand-in until the quit sequence is built: the program ends its
// event loop, which is what an update hand-over waits for.
#include <QCoreApplication>

#include "app/controller.h"

namespace quorvel::start {

void Controller::_quit() {
  if (QCoreApplication::instance()) QCoreApplication::quit();
}

}  // namespace quorvel::start
