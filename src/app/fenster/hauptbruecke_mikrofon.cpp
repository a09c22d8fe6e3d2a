// The identity of a chosen microphone, for the microphone page's choice.
#include "app/fenster/hauptbruecke.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/geraeteliste.h"

namespace quorvel::fenster {

void Hauptbruecke::_kennung_mitschreiben(nlohmann::ordered_json& patch) const noexcept {
  try {
    if (!patch.is_object() || !patch.contains(audio_wahl::K_WAHL)) return;
    const auto& nummer = patch[audio_wahl::K_WAHL];
    if (nummer.is_null()) {
      patch[audio_wahl::K_KENNUNG] = nullptr;
      return;
    }
    const auto n = audio_wahl::_nummer(nummer);
    if (!n) return;
    const auto geraete = audio_wahl::als_json(audio::geraete_zwischenspeicher());
    for (const auto& g : geraete) {
      if (audio_wahl::_nummer(g.value("index", nlohmann::ordered_json())) != n) continue;
      if (const auto k = audio_wahl::kennung_von(g); k && !k->is_null() && !k->empty()) patch[audio_wahl::K_KENNUNG] = *k;
      return;
    }
  } catch (...) {
  }
}

}  // namespace quorvel::fenster
