// Stand-in until the recogniser upgrade's own busy test lands.
#include "app/controller.h"

namespace quorvel::start {

bool Controller::_asr_busy() const {
  return lage_.busy.load() || recorder_.load() || capture_.load() || asr_starting_.load() ||
         lage_.diktat_schliesst.load() || mitlauf_running_.load() || asr_transition_.load();
}

}  // namespace quorvel::start
