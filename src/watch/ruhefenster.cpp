#include "watch/ruhefenster.h"

namespace quorvel::ruhefenster {

std::string warum_nicht(const Lage& lage) {
  if (lage.diktat_aktiv) return GRUND_DIKTAT;
  if (lage.nicht_stoeren) return GRUND_NICHT_STOEREN;
  if (lage.app_sichtbar) return GRUND_APP_SICHTBAR;
  if (lage.leerlauf_s.value_or(0.0) < lage.mindest_leerlauf_s) return GRUND_NUTZER_AKTIV;
  return {};
}

bool ist_still(const Lage& lage) { return warum_nicht(lage).empty(); }

}  // namespace quorvel::ruhefenster
