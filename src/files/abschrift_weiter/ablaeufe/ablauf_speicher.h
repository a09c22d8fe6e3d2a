#pragma once

#include "files/abschrift_weiter/ablaeufe/ablaeufe.h"

#include <functional>
#include <mutex>

// The user's own step chains in the configuration, through a reader and a
// writer it is given; templates are found beside them and never stored.
// Every entry read passes validation; a broken one drops out alone.
namespace quorvel::abschrift_weiter::ablaeufe {

class AblaufSpeicher {
 public:
  using Lesen = std::function<Json()>;
  using Schreiben = std::function<void(const Json&)>;

  AblaufSpeicher(Lesen lesen, Schreiben schreiben);

  // At most MAX_ABLAEUFE chains in stored order; never raises for bad data.
  std::vector<Ablauf> alle() const;
  std::optional<Ablauf> finde(const std::string& kennung) const;
  // Creates or replaces in place; raises AblaufFehler. A reader that fails
  // refuses the write with "speichern" rather than storing over a list it
  // could not see.
  Ablauf speichern(const Json& roh);
  bool loeschen(const std::string& kennung);
  std::string kopie_von_vorlage(const std::string& vorlage_id);

 private:
  // The chains and whether the reader answered at all.
  std::pair<std::vector<Ablauf>, bool> lies() const;

  Lesen lesen_;
  Schreiben schreiben_;
  mutable std::recursive_mutex schloss_;
};

}  // namespace quorvel::abschrift_weiter::ablaeufe
