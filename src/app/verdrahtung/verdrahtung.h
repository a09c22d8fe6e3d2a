#pragma once

// src/app/verdrahtung/: where the app and the libraries below it meet: the neighbour slots (nachbarn.h),
// the service hand-out (verdrahtung.h), the timers and the app log. May include every library the app
// links and, of src/app, only start/ (its crash nets, version gate, external client and installer hooks).

#include "app/verdrahtung/nachbarn.h"

namespace quorvel::ui_qml {
struct Werkzeuge;
}

// Hands the services that live in the dictation layer to the parts below it
// that call them through registration points (the first-start decision, the
// microphone test, the recognition engines), so no library has to depend on
// one above it. Called once, early in the start.
namespace quorvel::verdrahtung {

void dienste_verdrahten();

// The Parakeet provisioning as the program wires it into its neighbours.
nachbarn::Parakeet parakeet_bereitstellung();

// The widget layer's slots: texts, fonts, look and the flat dialogs.
void oberflaeche_verdrahten(nachbarn::Oberflaeche& o);

// The main window's voice bot: offered where its components can be had, its
// bridge made on the main bridge's settings and its window built on first
// opening.
void discord_bot_verdrahten(ui_qml::Werkzeuge& w);

}  // namespace quorvel::verdrahtung
