#include "platform/onnx_nachladen.h"

#include "platform/onnx.h"

#include "platform/nachladen.h"

#ifndef QUORVEL_LIBONNXRUNTIME
#error "QUORVEL_LIBONNXRUNTIME names the library file (set by the build)"
#endif

namespace quorvel::platform {

bool onnx_laden(const char* datei) noexcept {
  using Holen = const OrtApiBase*(ORT_API_CALL*)();
  auto* holen = reinterpret_cast<Holen>(nachgeladen(datei, "OrtGetApiBase"));
  const OrtApiBase* basis = holen ? holen() : nullptr;
  // A library of another version answers null and nothing of it may be called.
  const OrtApi* api = basis ? basis->GetApi(ORT_API_VERSION) : nullptr;
  if (api == nullptr) return false;
  Ort::InitApi(api);
  return true;
}

bool onnx_bereit() noexcept {
  // The one initialisation of the interface: every user asks here before it
  // makes an Ort object, so the guarded static orders the interface's setting
  // before any use of it on every thread.
  static const bool bereit = onnx_laden(QUORVEL_LIBONNXRUNTIME);
  return bereit;
}

}  // namespace quorvel::platform
