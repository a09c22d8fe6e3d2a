#pragma once

// The file converter's core, without any interface of its own: what a file
// is, which targets suit it, how large the output will be, the conversion
// with progress, cancel and failure, and the queue that runs the jobs. May
// include core and platform; no Qt. These 26 names are the package's face;
// the rest is reached through its modules.

#include "files/konverter/ausfuehrung.h"
#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/messen.h"
#include "files/konverter/texte.h"
#include "files/konverter/warteschlange.h"
#include "files/konverter/ziele.h"

namespace quorvel::konverter {

using fehler::Abbruch;
using fehler::KonverterAbbruch;
using fehler::KonverterFehler;
using texte::T;

using erkennung::erkenne;
using erkennung::Erkannt;
using erkennung::Typ;

using ziele::Faehigkeiten;
using ziele::faehigkeiten;
using ziele::Optionen;
using ziele::Passung;
using ziele::pruefe_passung;
using ziele::Qualitaet;
using ziele::QUALITAET_NAMEN;
using ziele::schaetze;
using ziele::Schaetzung;
using ziele::Ziel;
using ziele::ziel_finden;
using ziele::ziele_fuer;

using messen::schaetze_gemessen;

using ausfuehrung::Auftrag;
using ausfuehrung::Ergebnis;
using ausfuehrung::umwandeln;

using warteschlange::Ereignis;
using warteschlange::Status;
using warteschlange::Warteschlange;

}  // namespace quorvel::konverter
