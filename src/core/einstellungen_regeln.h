#pragma once

#include "core/einstellungen_umstellung.h"

// The rules of the settings migration: the steps that run once and the
// guards for dropped options that run on every load.
namespace quorvel::einstellungen_umstellung::regeln {

// Step 1, "ersetzte-wahlen-festhalten": the repairs that once ran on every
// load, now run once and recorded.
void schritt_1(Umstellung& u);

// The guards, run after the steps on every load.
void immer(Umstellung& u);

}  // namespace quorvel::einstellungen_umstellung::regeln
