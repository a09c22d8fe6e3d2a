// Stand-in until the engine management's own operation lands: the
// construction seam's load.
#include "app/controller.h"

namespace quorvel::start {

void Controller::_preload_model() { bausteine_.verwaltung.preload_model(*this); }

}  // namespace quorvel::start
