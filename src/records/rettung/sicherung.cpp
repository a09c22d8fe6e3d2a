#include "records/rettung/sicherung.h"

#include "records/rettung/rettung.h"

namespace quorvel::rettung {

aufnahme_sicherung::Rettung fuer_sicherung() {
  aufnahme_sicherung::Rettung r;
  r.aktiver_owner = &_aktiver_owner;
  r.laufend_ordner = &laufend_ordner;
  r.sichere = [](const std::vector<float>& audio, double dauer, const std::string& grund, std::optional<double> zeit,
                 const std::string& owner_key, bool retry_unsafe) {
    SichernAngaben a;
    a.dauer = dauer;
    a.grund = grund;
    a.zeit = zeit;
    a.owner_key = owner_key;
    a.retry_unsafe = retry_unsafe;
    return sichere(audio, a);
  };
  r.entferne_ungefiltert = &_entferne_ungefiltert;
  return r;
}

}  // namespace quorvel::rettung
