#pragma once

// Speaker separation, Qt-free: may include core, sessions and the converter
// core, never Qt. Its public names are these; including this loads no
// model (the engine loads its models on first use). The store, the cloud
// path, the models and the offer switch are reached through their own headers.
#include "files/sprecher/bearbeiten.h"
#include "files/sprecher/fehler.h"
#include "files/sprecher/trennung/trennung.h"

namespace quorvel::sprecher {

using trennung::Sprechertrennung;
using trennung::Einstellungen;
using trennung::Ergebnis;
using fehler::SprecherFehler;
using bearbeiten::zuordnen;
using bearbeiten::PALETTE;

}  // namespace quorvel::sprecher
