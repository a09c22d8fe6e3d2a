#include <cmath>
#include <condition_variable>

#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/normalisiere_pegel.h"
#include "dictation/audio/resample.h"

// The recorder's audio callback, the move of blocks out of its ring, and
// collecting them as 16 kHz audio.
namespace quorvel::audio {
namespace {

void max_setzen(std::atomic<double>& feld, double wert) {
  double alt = feld.load(std::memory_order_relaxed);
  while ((std::isnan(alt) || wert > alt) && !feld.compare_exchange_weak(alt, wert)) {
  }
}

void min_setzen(std::atomic<double>& feld, double wert) {
  double alt = feld.load(std::memory_order_relaxed);
  while ((std::isnan(alt) || wert < alt) && !feld.compare_exchange_weak(alt, wert)) {
  }
}

}  // namespace

void AudioRecorder::_callback(const float* indata, std::size_t frames, int kanaele,
                              platform::audio::StatusFlags status) noexcept {
  if (std::isnan(_erster_block_mono.load(std::memory_order_relaxed))) _erster_block_mono = jetzt();
  if (status.any()) {
    letzte_flags_ = status.bits();
    ++aussetzer;
    if (status.input_overflow) ++overflows;
  }
  if (!_block_behalten(indata, frames, kanaele)) {
    // Audio lost between the device and the take is reported, never hidden.
    letzte_flags_ = BLOCK_VERLOREN;
    ++aussetzer;
  }
  if (archiv_aktiv_.load(std::memory_order_acquire)) {
    const auto pending = _archiv_pending += static_cast<std::int64_t>(frames);
    if (pending > static_cast<std::int64_t>(_orig_sr.load()) * 30 && !archiv_fehler_gesetzt_.load()) {
      rueckstand_ = true;
    }
  }
  const std::size_t n = frames * static_cast<std::size_t>(std::max(1, kanaele));
  if (n == 0) return;
  double quadrate = 0.0, spitze = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = indata[i];
    quadrate += v * v;
    spitze = std::max(spitze, std::fabs(v));
  }
  double rms = std::sqrt(quadrate / static_cast<double>(n));
  const double faktor = pegel_faktor();
  if (faktor != 1.0) {
    rms *= faktor;
    spitze *= faktor;
  }
  anzeige_pegel = std::min(1.0, std::max(rms * 5.5, spitze * 1.15));
  sample_spitze_block = spitze;
  max_setzen(sample_spitze, spitze);
  min_setzen(spitze_min_seit_takt, spitze);
}

bool AudioRecorder::_block_behalten(const float* indata, std::size_t frames, int kanaele) noexcept {
  return puffer_.schreiben(indata, frames, kanaele);
}

void AudioRecorder::_abholen() {
  std::lock_guard abhol(_abhol_lock);
  const std::vector<BlockRef> neu = puffer_.abholen();
  if (neu.empty()) return;
  {
    std::lock_guard l(_lock);
    _frames.insert(_frames.end(), neu.begin(), neu.end());
  }
  {
    std::lock_guard l(sicherung_lock_);
    if (_sicherung) {
      for (const BlockRef& b : neu) _sicherung->block(b);
    }
  }
  const Block& letzter = *neu.back();
  std::vector<float> erster(letzter.frames);
  for (std::size_t f = 0; f < letzter.frames; ++f) erster[f] = letzter.erster(f);
  std::lock_guard l(letzter_lock_);
  letzter_roh_ = std::move(erster);
}

void AudioRecorder::abholer_starten() {
  abholer_beenden();
  abholer_ = std::jthread([this](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock l(m);
    while (!stop.stop_requested()) {
      cv.wait_for(l, stop, std::chrono::duration<double>(umgebung_.abhol_takt_s), [] { return false; });
      _abholen();
    }
  });
}

void AudioRecorder::abholer_beenden() {
  if (!abholer_.joinable()) return;
  abholer_.request_stop();
  abholer_.join();
}

std::vector<float> AudioRecorder::letzter_roh_block() {
  _abholen();
  std::lock_guard l(letzter_lock_);
  return letzter_roh_;
}

std::vector<float> AudioRecorder::_collect(std::optional<double> last_seconds) {
  _abholen();
  std::vector<BlockRef> bloecke;
  {
    std::lock_guard l(_lock);
    bloecke.assign(_frames.begin(), _frames.end());
  }
  if (archiv_fertig()) {
    _mahlen(false);
    std::lock_guard l(_mahl_lock);
    const double sekunden = last_seconds && *last_seconds != 0.0 ? *last_seconds : 5.0;
    const auto anzahl = static_cast<std::int64_t>(sekunden * TARGET_SR);
    return _zusammensetzen(std::max<std::int64_t>(0, _fertig_n - anzahl), std::nullopt);
  }
  if (bloecke.empty()) return {};
  const bool teil = last_seconds && *last_seconds > 0.0;
  const int sr = _orig_sr.load();
  const std::size_t noetig =
      teil ? static_cast<std::size_t>(*last_seconds * sr) + 4 * TIEFPASS_TAPS : 0;
  std::size_t erster = 0;
  if (teil) {
    std::size_t summe = 0;
    erster = bloecke.size();
    while (erster > 0 && summe < noetig) summe += bloecke[--erster]->frames;
  }
  std::vector<float> ton;
  for (std::size_t i = erster; i < bloecke.size(); ++i) {
    for (std::size_t f = 0; f < bloecke[i]->frames; ++f) ton.push_back(bloecke[i]->erster(f));
  }
  if (teil && ton.size() > noetig) ton.erase(ton.begin(), ton.end() - static_cast<std::ptrdiff_t>(noetig));
  return _resample(ton, sr);
}

}  // namespace quorvel::audio
