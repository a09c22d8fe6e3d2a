#pragma once

// The Qwen3-ASR engine behind a llama.cpp server child, for English.
#include "dictation/engines/qwen_engine/engine.h"
#include "dictation/engines/qwen_engine/pid.h"
