#pragma once

// ONNX Runtime is loaded on its first use, not with the program: only the
// voice-activity model, the second recogniser, speaker separation and the
// text recognition of images run it, and the library with what it brings
// stayed resident for the whole run of a program that used none of them.
namespace quorvel::platform {

// Loads the library on the first call and sets up its C++ interface for the
// process, once; afterwards each call only reads the verdict. False when the
// library or the interface version this program was built against cannot be
// had: then no Ort object may be made, not even an empty one, whose
// destruction asks the interface too. Any thread.
bool onnx_bereit() noexcept;

// The step behind it, for the library file `datei`, uncached: loads it, asks
// it for the interface of this program's version and sets that up. False,
// with nothing set, when the file cannot be loaded, is no ONNX Runtime or is
// one of another version.
bool onnx_laden(const char* datei) noexcept;

}  // namespace quorvel::platform
