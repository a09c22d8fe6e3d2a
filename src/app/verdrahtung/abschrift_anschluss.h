#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sessions/sitzung_steuerung.h"

class QObject;

namespace quorvel::abschrift::verbindung {
struct AbschriftAnbieter;
struct Hauptseite;
}  // namespace quorvel::abschrift::verbindung

// File transcription and the features beside the converter, plugged into
// the running program: the recognition the dictation controller lends, the
// converter bridge's slots, the export's PDF writer and the speaker target's
// sentences. Nothing here is asked while wiring; every provider reads what
// is lent at the moment it is called, from whichever thread calls it.
namespace quorvel::verdrahtung::abschrift_anschluss {

// What the dictation controller lends file transcription: the recognition,
// door and state the session recording gets; the state also carries the
// dictionary and whether the engine runs on a graphics card.
struct Leihgabe {
  ui_qml::sitzung_steuerung::Erkennung erkenne;
  ui_qml::sitzung_steuerung::Nebentuer tuer;
  ui_qml::sitzung_steuerung::Diktatlage lage;
};

// Interface thread; an empty Leihgabe takes back what was lent (the
// controller's end).
void verleihen(Leihgabe l);

// The seven providers over what is lent now: before anything is lent the
// readiness says the engine still starts and the way raises.
abschrift::verbindung::AbschriftAnbieter anbieter();

// The main bridge as file transcription reads it, each part at the moment
// it is needed; once `backend` is gone there is no session control.
abschrift::verbindung::Hauptseite hauptseite(QObject& backend);

// The converter bridge's slots for transcription and speakers, the PDF
// writer of the export beside the source, and the speaker target's
// sentences from the transcription. Once, while the program is wired.
void verdrahten();

}  // namespace quorvel::verdrahtung::abschrift_anschluss
