// Interim stand-ins until the recording finish is built; delete each one as
// its real operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_finish_recording() {}
void Controller::_finish_recording_daza() {}
void Controller::_warte_modifikatoren_los(Controller&) {}
void Controller::_check_mute(const std::shared_ptr<audio::AudioRecorder>&) {}
void Controller::_aufnahme_grenze_hinweis(const std::shared_ptr<audio::AudioRecorder>&, int) {}
void Controller::_aufnahme_grenze_stopp(const std::shared_ptr<audio::AudioRecorder>&) {}

}  // namespace quorvel::start
