#pragma once

// Cutting a dictation into pieces at pauses and joining their texts.
#include "dictation/guards/streaming/chunk_planner.h"
#include "dictation/guards/streaming/pegel.h"
#include "dictation/guards/streaming/rueckfall.h"
#include "dictation/guards/streaming/stream_session.h"
