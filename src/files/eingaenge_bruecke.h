#pragma once

#include "sessions/sitzung_steuerung.h"

// The other-inputs bridge as far as the dictation controller hooks it up;
// the bridge itself comes with the other inputs.
namespace quorvel::ui_qml::eingaenge_bruecke {

class EingaengeBruecke {
 public:
  virtual ~EingaengeBruecke() = default;
  // The PC-audio transcription recognises through `erkenne`, behind `tuer`;
  // the same routine the session recording gets. Interface thread.
  virtual void setze_erkennung(sitzung_steuerung::Erkennung erkenne, sitzung_steuerung::Nebentuer tuer,
                               sitzung_steuerung::Diktatlage lage) = 0;
};

}  // namespace quorvel::ui_qml::eingaenge_bruecke
