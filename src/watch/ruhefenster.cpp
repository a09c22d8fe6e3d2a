#include "watch/ruhefenster.h"

namespace quorvel::ruhefenster {

std::string warum_nicht(const Lage& lage) {
  if (lage.diktat_aktiv) return "diktat-laeuft";
  if (lage.nicht_stoeren) return "nicht-stoeren";
  if (lage.app_sichtbar) return "app-sichtbar";
  if (lage.leerlauf_s.value_or(0.0) < lage.mindest_leerlauf_s) return "nutzer-aktiv";
  return {};
}

}  // namespace quorvel::ruhefenster
