#pragma once

// The ghost-text guard before and after recognition.
#include "dictation/guards/speech_guard/bilanz.h"
#include "dictation/guards/speech_guard/bloecke.h"
#include "dictation/guards/speech_guard/filter.h"
#include "dictation/guards/speech_guard/floskeln.h"
#include "dictation/guards/speech_guard/protokoll.h"
#include "dictation/guards/speech_guard/schlussfloskel.h"
#include "dictation/guards/speech_guard/stille.h"
#include "dictation/guards/speech_guard/tonprobe.h"
#include "dictation/guards/speech_guard/zeitmarken.h"
