#pragma once

#include "core/daten_start.h"

namespace quorvel::datensicherung {

// The backup steps of the program start: the snapshot before a new
// version's first start, a scheduled restore, and the periodic backup.
daten_start::Datensicherung start_dienst();

}  // namespace quorvel::datensicherung
