#pragma once

#include <optional>
#include <string>

// Whether now is a moment in which an update may restart the program
// without disturbing anyone.
namespace quorvel::ruhefenster {

inline constexpr double MINDEST_LEERLAUF_S = 600.0;

struct Lage {
  bool diktat_aktiv = false;
  bool nicht_stoeren = false;
  // Seconds without input; none counts as 0.
  std::optional<double> leerlauf_s;
  bool app_sichtbar = false;
  double mindest_leerlauf_s = MINDEST_LEERLAUF_S;
};

// The first reason against it, by severity: "diktat-laeuft",
// "nicht-stoeren", "app-sichtbar", "nutzer-aktiv"; the empty text for a
// quiet moment.
std::string warum_nicht(const Lage& lage);

}  // namespace quorvel::ruhefenster
