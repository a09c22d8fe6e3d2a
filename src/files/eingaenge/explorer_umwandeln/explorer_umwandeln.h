#pragma once

// The windowless conversion the right-click menu starts: requests, the
// collector that gathers one selection's processes into one run, the run
// with its stall watch, and the process around them. Qt-free; may include
// core, platform, the converter core and the menu's texts.

#include "files/eingaenge/explorer_umwandeln/anfrage.h"
#include "files/eingaenge/explorer_umwandeln/lauf.h"
#include "files/eingaenge/explorer_umwandeln/prozess.h"
#include "files/eingaenge/explorer_umwandeln/sammelstelle.h"
