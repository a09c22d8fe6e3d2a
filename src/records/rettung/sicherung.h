#pragma once

#include "dictation/audio/aufnahme_sicherung.h"

namespace quorvel::rettung {

// The rescue store as the start-up restore of interrupted recordings needs
// it: the active owner, the running folder, saving a 16 kHz recording and
// deleting one of any owner.
aufnahme_sicherung::Rettung fuer_sicherung();

}  // namespace quorvel::rettung
