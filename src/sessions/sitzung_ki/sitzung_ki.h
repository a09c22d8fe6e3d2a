#pragma once

#include <stdexcept>
#include <string>

// What the AI summary and the text follow-up share: their error with a
// fixed code that never carries a text of the AI or of the transcript, the
// cancel among those errors, and the long time mark.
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

// Whole seconds, at least two digits each, hours uncapped: 3725.4 -> "01:02:05".
std::string marke(double sekunden);

}  // namespace quorvel::sitzung_ki
