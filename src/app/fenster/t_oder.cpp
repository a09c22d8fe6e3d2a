#include "app/fenster/t_oder.h"

#include "app/verdrahtung/nachbarn.h"
#include "app/start/textbausteine.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

std::string t_oder(const std::string& key, const std::string& fallback,
                   const std::map<std::string, std::string>& werte) {
  auto& o = verdrahtung::nachbarn::alle().oberflaeche;
  if (o.hat(key)) return o.t(key, werte);
  return start::platzhalter_fuellen(fallback, werte);
}

std::string t_oder_schluessel(const std::string& key) {
  try {
    return ui::i18n::t(key);
  } catch (...) {
    return key;
  }
}

}  // namespace quorvel::fenster
