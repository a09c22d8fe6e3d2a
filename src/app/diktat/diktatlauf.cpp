// A run that takes over from another carries every mark the old one set: the
// replacement starts a new flight record, not a new dictation.
#include "app/diktat/diktatlauf.h"

namespace quorvel::diktat {

std::shared_ptr<Diktatlauf> Diktatlauf::ersatz(std::shared_ptr<diktat_codes::Flugschreiber> flug) const {
  auto neu = std::make_shared<Diktatlauf>(std::move(flug));
  neu->zugestellt = zugestellt.load();
  neu->ausgabeversuch = ausgabeversuch.load();
  neu->richter_scharf = richter_scharf.load();
  neu->verlauf_gesichert = verlauf_gesichert.load();
  neu->ausgabe_unbestaetigt = ausgabe_unbestaetigt.load();
  neu->kaltstart = kaltstart.load();
  neu->neuversuche = neuversuche.load();
  neu->still = still.load();
  neu->roh_erkannt.set(roh_erkannt.get());
  neu->weg.set(weg.get());
  neu->diktat_code.set(diktat_code.get());
  neu->diktat_rettung.set(diktat_rettung.get());
  neu->teil_erkannt.set(teil_erkannt.get());
  neu->stumm_grund.set(stumm_grund.get());
  neu->stumm_meldung.set(stumm_meldung.get());
  neu->ausgabe_kontext.set(ausgabe_kontext.get());
  neu->aufnahme_rec.set(aufnahme_rec.get());
  return neu;
}

}  // namespace quorvel::diktat
