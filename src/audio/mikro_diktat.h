#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/einstellungen.h"
#include "dictation/audio/erkenner.h"
#include "dictation/audio/normalisiere_pegel.h"
#include "dictation/audio/raumpegel.h"
#include "dictation/guards/speech_guard/stille.h"

namespace quorvel::audio {
class AudioRecorder;
}

// Where the microphone page's settings act while the user dictates: the own
// gain, the manual sensitivity mark and whisper mode, frozen at each
// recording start and applied before the gate and every recogniser. With
// nothing set no pre-stage is installed and the gate's verdict passes as is.
namespace quorvel::mikro_diktat {

inline constexpr const char* K_FLUESTERN = "fluestermodus";
inline constexpr double CLIP_GRENZE = 0.98;
inline constexpr const char* REGEL_UNTER_MARKE = "unter_der_marke";
inline constexpr const char* REGEL_FLUESTERN = "fluestern";

// The settings of one recording.
struct Stand {
  std::string geraet;
  int lautstaerke_db = 0;
  double faktor = 1.0;
  bool fluestern = false;
  bool eigene_marke = false;
  double marke = 0.0;
  double rauschboden = 0.0;
  int db_messung = 0;

  bool werk() const { return faktor == 1.0 && !fluestern && !eigene_marke; }
  bool operator==(const Stand&) const = default;
};
using StandPtr = std::shared_ptr<const Stand>;

extern const StandPtr WERK;

StandPtr lies(const config::Quelle& cfg, const std::string& geraet);
std::optional<double> schwelle(const config::Quelle& cfg, const std::string& geraet, const StandPtr& st = nullptr);
// The own gain, never past CLIP_GRENZE and never quieter; the same pointer
// when there is nothing to do (gain 0, silence, NaN).
audio::Ton anheben(const audio::Ton& ton, const StandPtr& st = nullptr);
audio::VorstufeErgebnis vorstufe(const audio::Ton& audio, const audio::PegelGrenzen& grenzen);
// Anything but a record (null) installs the factory state.
void setze_stand(StandPtr st);
StandPtr stand();

// Freezes the device's settings for this recording; the silence threshold
// for it, or none without calibration. Never raises: a failure falls back
// to the factory state.
std::optional<double> aufnahme_beginnt(const config::Quelle& cfg, const std::string& geraet) noexcept;

speech_guard::Stimmurteil stimme_urteil(std::span<const float> samples, int samplerate, double schwelle_wert,
                                        erkenner::Erkenner* erkenner = nullptr);

// The summary of the last verdict, for a review of the take.
struct Letztes {
  double stimme_db = 0.0;
  double rauschen_db = 0.0;
  double spitze_db = 0.0;
  std::string regel;
  bool stimme = false;
  StandPtr stand;
};
std::optional<Letztes> letztes();

// Feeds the room estimate with the quietest block since the last call,
// brought to the calibration's gain.
void raum_fuettern(raumpegel::RaumPegel& raum, audio::AudioRecorder& rec, double jetzt_s);
// A threshold of the calibration's gain in the present gain's scale.
double live_schwelle(double neu);

}  // namespace quorvel::mikro_diktat
