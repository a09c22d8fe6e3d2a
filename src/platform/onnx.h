#pragma once

// ONNX Runtime's C++ interface, as every file of the program includes it:
// the interface is set up by platform::onnx_bereit() once the library is
// loaded, never by a static of its header, and every file must agree on
// that. Without this setting the header asks the library for its interface
// itself (OrtGetApiBase), which the program does not link: such a file does
// not link.
#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>

#include "platform/onnx_nachladen.h"
