#pragma once

#include "notes/sprachnotizen/hoeren/hoeren.h"
#include "notes/sprachnotizen/hoeren/lauf.h"
#include "notes/sprachnotizen/hoeren/lauscher.h"

#include <memory>

namespace quorvel::sprachnotizen::dienst {

// One listening run with everything it holds by reference; the run goes
// first, the checker last. The run's thread holds the rest too until it
// has ended, so a thread stuck in a callback past the run's bounded end
// never reaches freed parts.
struct Laufteile {
  std::shared_ptr<hoeren::Pruefer> pruefer;
  std::shared_ptr<hoeren::Lauscher> lauscher;
  std::shared_ptr<hoeren::Audioquelle> quelle;
  std::shared_ptr<hoeren::Geraetequelle> geraete;
  std::unique_ptr<hoeren::LauschLauf> lauf;
};

}  // namespace quorvel::sprachnotizen::dienst
