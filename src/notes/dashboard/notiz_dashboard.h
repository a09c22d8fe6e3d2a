#pragma once

// The notes dashboard's view logic, free of Qt: order, filters and headings,
// tiles and display texts, page settings and view mappings. May include core,
// text and the notes storage; the Qt bridge builds on it.
#include "notes/dashboard/ansicht.h"
#include "notes/dashboard/einstellungen.h"
#include "notes/dashboard/kacheln.h"
#include "notes/dashboard/ordnung.h"
