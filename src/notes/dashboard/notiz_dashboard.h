#pragma once

// The notes dashboard without Qt: order, filters, headings, tiles and display
// texts, page settings, view mappings, the page state file and the fallback
// notes service the Qt bridge builds on. May include core, text, platform
// and the notes storage, never Qt.
#include "notes/dashboard/ansicht.h"
#include "notes/dashboard/einstellungen.h"
#include "notes/dashboard/kacheln.h"
#include "notes/dashboard/notdienst.h"
#include "notes/dashboard/ordnung.h"
#include "notes/dashboard/seitenstand.h"
