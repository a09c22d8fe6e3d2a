#pragma once

#include <stdexcept>
#include <string>

// The lightweight recogniser's errors; each message is a finished user
// sentence that the controller shows unchanged.
namespace quorvel::parakeet {

class ParakeetFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A model file is missing or empty.
class ModellFehlt : public ParakeetFehler {
 public:
  using ParakeetFehler::ParakeetFehler;
};

// The runner or ONNX Runtime cannot be loaded.
class LaufzeitFehlt : public ParakeetFehler {
 public:
  using ParakeetFehler::ParakeetFehler;
};

// A load or a recognition missed its deadline; the engine is broken for good.
class KeineAntwort : public ParakeetFehler {
 public:
  using ParakeetFehler::ParakeetFehler;
};

// A stop ended the wait or came before the run took the model.
class Abgebrochen : public ParakeetFehler {
 public:
  using ParakeetFehler::ParakeetFehler;
};

// The runner returned something that is neither text nor nothing.
class Unbrauchbar : public ParakeetFehler {
 public:
  using ParakeetFehler::ParakeetFehler;
};

}  // namespace quorvel::parakeet
