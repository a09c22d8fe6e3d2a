#pragma once

#include <stdexcept>
#include <string>

// The errors a session AI job ends with. Their text is the code (or the
// reason word) alone: nothing of a transcript, a prompt or an answer.
namespace quorvel::sitzung_ki {

class KiFehler : public std::runtime_error {
 public:
  // An empty code becomes "internal".
  explicit KiFehler(std::string code_) : std::runtime_error(code_.empty() ? "internal" : code_), code(what()) {}
  std::string code;
};

class KiAbgebrochen : public KiFehler {
 public:
  KiAbgebrochen() : KiFehler("cancelled") {}
};

// The AI answered twice in a form that could not be read; `grund` is the
// reason word of the last reading.
class KiUnbrauchbar : public KiFehler {
 public:
  explicit KiUnbrauchbar(std::string grund_ = {}) : KiFehler("invalid_response"), grund(std::move(grund_)) {}
  std::string grund;
};

// This one answer is no good. Deliberately outside the KiFehler family: it
// never leaves a checked ask.
class Unbrauchbar : public std::runtime_error {
 public:
  explicit Unbrauchbar(std::string grund_) : std::runtime_error(grund_), grund(std::move(grund_)) {}
  std::string grund;
};

}  // namespace quorvel::sitzung_ki
