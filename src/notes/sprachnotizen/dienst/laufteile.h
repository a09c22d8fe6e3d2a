#pragma once

#include "notes/sprachnotizen/hoeren/hoeren.h"
#include "notes/sprachnotizen/hoeren/lauf.h"
#include "notes/sprachnotizen/hoeren/lauscher.h"

#include <memory>

namespace quorvel::sprachnotizen::dienst {

// One listening run with everything it holds by reference; the run goes
// first, the checker last.
struct Laufteile {
  std::unique_ptr<hoeren::Pruefer> pruefer;
  std::unique_ptr<hoeren::Lauscher> lauscher;
  std::shared_ptr<hoeren::Audioquelle> quelle;
  std::unique_ptr<hoeren::Geraetequelle> geraete;
  std::unique_ptr<hoeren::LauschLauf> lauf;
};

}  // namespace quorvel::sprachnotizen::dienst
