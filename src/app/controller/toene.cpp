// The controller's tones: start and end of a recording, and the soft error
// tone of a dictation error, each only while the user wants tones.
#include "app/controller/controller.h"
#include "core/json_wert.h"

namespace quorvel::controller {

bool Controller::beep() const { return json_wert::wahr(config_->get("beep", true)); }

void Controller::_sound_konfigurieren() {
  sound_->configure(json_wert::text_oder_leer(config_->get("sound_theme", fenster::SOUND_DEFAULT)),
                    config_->get("sound_volume", 100));
}

void Controller::play(int klang) {
  if (sound_ && beep()) sound_->play(klang);
}

void Controller::play_fehler() {
  if (sound_ && beep()) sound_->play_fehler();
}

}  // namespace quorvel::controller
