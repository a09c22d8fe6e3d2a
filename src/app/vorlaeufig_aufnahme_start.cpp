// Interim stand-ins until the recording start is built; delete each one as
// its real operation lands.
#include "app/app_log.h"
#include "app/controller.h"

namespace quorvel::start {

void Controller::_start_recording() { log_zeile("diktat", "Aufnahmestart: noch kein Aufnahmeweg"); }
void Controller::_start_recording_core() {}
bool Controller::_modell_bereit() const { return engine() != nullptr; }
void Controller::_aufnahme_bereit_melden() {}

}  // namespace quorvel::start

#include "dictation/audio/audio_null.h"
#include "dictation/guards/speech_guard/stille.h"

namespace quorvel::start {

// Without the voice detector: a take of digital zeros, else the level rule.
bool Controller::_mikro_ist_wirklich_still(audio::AudioRecorder& rec, const DiktatTon& audio) {
  stimmgrenzfall_ = false;
  const double schwelle = speech_guard::stille_schwelle();
  const double spitze = rec.sample_spitze.load();
  const bool null = audio && (audio->archiv ? audio_null::ist_nullaufnahme(audio->archiv.get(), spitze)
                                            : audio_null::ist_nullaufnahme(audio->ton, spitze));
  const bool still = null || speech_guard::is_probably_silence(spitze);
  tor_urteil_.set(Json{{"stimme", !still},
                       {"regel", null ? "nullaufnahme" : "pegel_rueckfall"},
                       {"spitze", null ? 0.0 : spitze},
                       {"schwelle", schwelle}});
  return still;
}
void Controller::_mikro_seite_frisch() noexcept {}

}  // namespace quorvel::start
