#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "dictation/engines/parakeet/frist.h"

// The ONNX speech-recognition runner for the Parakeet TDT export: feature
// front end, encoder and greedy token-and-duration decoding, on ONNX
// Runtime's processor provider.
namespace quorvel::parakeet {

// What the runner hands back for one piece: nothing heard, or the bytes it
// decoded (checked by the engine before they can reach a document).
struct Antwort {
  std::optional<std::string> text;
};

class Modell {
 public:
  virtual ~Modell() = default;
  // One piece of 16 kHz samples; callable from any thread. Setting
  // `abbruch` ends the computation soon, with an error.
  virtual Antwort erkenne(std::span<const float> stueck, int abtastrate, Abbruch& abbruch) = 0;
};

struct LadeAuftrag {
  std::string modell_name;  // the runner's identifier of the model type
  std::filesystem::path modell_dir;
  std::string quantisierung;
  int intra_threads = 1;
  int inter_threads = 1;
};

// Loads the five files; throws on any failure, a model of the wrong shape
// included, with a sentence that says which file and what was expected.
std::shared_ptr<Modell> lade_onnx_modell(const LadeAuftrag& auftrag);

// Throws when ONNX Runtime cannot be brought up in this process.
void laufzeit_laden();

// Whether this process has created its ONNX Runtime environment. A start
// that never builds a Parakeet model must leave it uncreated.
bool onnx_umgebung_da() noexcept;

}  // namespace quorvel::parakeet
