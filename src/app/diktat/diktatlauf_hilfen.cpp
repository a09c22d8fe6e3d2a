#include "app/diktat/diktatlauf_hilfen.h"

#include "app/verdrahtung/nachbarn.h"
#include "dictation/audio/aufnahme_speicher.h"
#include "dictation/triggers/hotkeys/protokoll.h"

namespace quorvel::diktat {

std::string uebersetzt(const std::string& key) { return verdrahtung::nachbarn::alle().oberflaeche.t(key, {}); }

std::string unerwartet_text() noexcept {
  static constexpr const char* ENGLISCH = "Unexpected error while dictating";
  try {
    return uebersetzt("diktat.fehler.unerwartet");
  } catch (const std::exception&) {
    return ENGLISCH;
  }
}

aufnahme_speicher::TonProtokoll* archiv_von(const DiktatTon& audio) noexcept {
  if (!audio || !audio->archiv) return nullptr;
  return dynamic_cast<aufnahme_speicher::TonProtokoll*>(audio->archiv.get());
}

std::string typname_von(std::exception_ptr fehler) noexcept {
  try {
    return hotkeys::fehler_art(fehler);
  } catch (...) {
    return "unknown";
  }
}

}  // namespace quorvel::diktat
