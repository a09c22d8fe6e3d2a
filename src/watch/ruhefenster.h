#pragma once

#include <optional>
#include <string>

// Whether now is a moment in which a downloaded update may restart the
// program without disturbing anyone: no dictation, the system allows
// disturbing, ten minutes without input and no window of ours visible, all
// at once. A pure rule; the caller measures.
namespace quorvel::ruhefenster {

inline constexpr double MINDEST_LEERLAUF_S = 600.0;
inline constexpr const char* GRUND_DIKTAT = "diktat-laeuft";
inline constexpr const char* GRUND_NICHT_STOEREN = "nicht-stoeren";
inline constexpr const char* GRUND_APP_SICHTBAR = "app-sichtbar";
inline constexpr const char* GRUND_NUTZER_AKTIV = "nutzer-aktiv";

struct Lage {
  bool diktat_aktiv = false;
  bool nicht_stoeren = false;
  // Seconds without input; none counts as 0.
  std::optional<double> leerlauf_s;
  bool app_sichtbar = false;
  double mindest_leerlauf_s = MINDEST_LEERLAUF_S;
};

// The first reason against it, by severity; the empty text for a quiet
// moment.
std::string warum_nicht(const Lage& lage);
// Exactly when warum_nicht is empty.
bool ist_still(const Lage& lage);

}  // namespace quorvel::ruhefenster
