#pragma once

// The signal stages of session audio: the rate converter and its filter
// table, the track readers, the microphone high-pass and gain, the limiter,
// the mixer of the user's file and the WAV/RF64 writer. Qt-free; includes
// only core and the dictation recorder's audio helpers.
#include "sessions/audio/sitzung_ton/begrenzer.h"
#include "sessions/audio/sitzung_ton/hochpass.h"
#include "sessions/audio/sitzung_ton/leser.h"
#include "sessions/audio/sitzung_ton/mischer.h"
#include "sessions/audio/sitzung_ton/pegel.h"
#include "sessions/audio/sitzung_ton/tabelle.h"
#include "sessions/audio/sitzung_ton/umrechner.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
