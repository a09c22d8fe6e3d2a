#pragma once

// Repetition loops of the recogniser: finding, suspicion, folding.
#include "dictation/guards/loopguard/falten.h"
#include "dictation/guards/loopguard/finder.h"
