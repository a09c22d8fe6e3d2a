#include "dictation/audio/audio_recorder.h"

#include <fmt/core.h>

#include <chrono>
#include <cmath>

#include "core/logging.h"
#include "dictation/audio/audio_system.h"
#include "dictation/audio/eingabegeraet.h"
#include "dictation/audio/geraete_suche.h"
#include "dictation/audio/geraetenamen.h"
#include "dictation/audio/resample.h"

namespace quorvel::audio {
namespace {

logging::Channel& log() { return logging::get("audio"); }

// A device number as a log line quotes it.
std::string geraet_repr(std::optional<int> device) {
  return device ? std::to_string(*device) : std::string("None");
}

}  // namespace

AudioRecorder::AudioRecorder(std::optional<int> device_,
                             const std::optional<std::string>& erwarteter_name_,
                             RecorderUmgebung umgebung)
    : device(device_),
      erwarteter_name(erwarteter_name_.value_or("")),
      umgebung_(std::move(umgebung)),
      _orig_sr(TARGET_SR) {
  _mahl_zuruecksetzen();
}

AudioRecorder::~AudioRecorder() {
  // The stream first: no callback may reach a recorder that is going.
  stream_schliessen();
  _archiv_stopp.setzen();
  _archiv_thread.beenden();
  _archiv_nachlauf.beenden();
  abholer_beenden();
}

double AudioRecorder::jetzt() const {
  if (umgebung_.uhr) return umgebung_.uhr();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int AudioRecorder::_pick_samplerate() const { return _pick_samplerate(device); }

int AudioRecorder::_pick_samplerate(std::optional<int> geraet) const {
  const auto system = audio_system();
  if (!system) return TARGET_SR;
  const int idx = geraet ? *geraet : system->default_input();
  const auto info = system->device(idx);
  if (!info.ok()) return TARGET_SR;
  const double sr = info.value.default_sample_rate;
  return std::isfinite(sr) && sr >= 1.0 ? static_cast<int>(sr) : TARGET_SR;
}

std::optional<int> AudioRecorder::_wasapi_kandidat() const {
  return wasapi_kandidat(device, erwarteter_name);
}

void AudioRecorder::take_zuruecksetzen() {
  {
    std::lock_guard l(_lock);
    _frames.clear();
  }
  aussetzer = 0;
  overflows = 0;
  geraet_weg_wahrend_aufnahme = false;
  letzte_flags_ = 0;
  _erster_block_mono = KEIN;
  anzeige_pegel = 0.0;
  sample_spitze = 0.0;
  sample_spitze_block = 0.0;
  {
    std::lock_guard l(letzter_lock_);
    letzter_roh_.clear();
  }
  _mahl_zuruecksetzen();
}

void AudioRecorder::start() {
  const auto system = audio_system();
  if (!system) {
    throw std::runtime_error("Audio-Bibliothek nicht verfuegbar: " + audio_system_fehler());
  }
  if (recording) return;
  take_zuruecksetzen();

  auto rueckruf = [this](const float* d, std::size_t f, int c, platform::audio::StatusFlags s) {
    _callback(d, f, c, s);
  };
  std::optional<int> geoeffnet = device;
  std::unique_ptr<platform::audio::InputStream> stream;
  const auto kandidat = _wasapi_kandidat();
  if (kandidat && kandidat != device) {
    const int sr = _pick_samplerate(kandidat);
    auto r = system->open_input({kandidat, static_cast<double>(sr), 1}, rueckruf);
    if (r.ok()) {
      stream = std::move(r.value);
      geoeffnet = kandidat;
      _orig_sr = sr;
    } else {
      log().warning("WASAPI-Aufnahme nicht moeglich ({}) - Rueckfall auf den bisherigen Weg (Geraet {})",
                    r.error_text, geraet_repr(device));
    }
  }
  if (!stream) {
    _orig_sr = _pick_samplerate(device);
    auto r = system->open_input({device, static_cast<double>(_orig_sr.load()), 1}, rueckruf);
    if (!r.ok()) throw std::runtime_error(r.error_text);
    stream = std::move(r.value);
  }
  _stream = std::move(stream);

  const auto idx = _geoeffneter_index(_stream.get(), geoeffnet);
  geraet_ist = geraet_name(idx);
  hostapi_ist = _hostapi_name(idx);
  log().info("Aufnahme geoeffnet: Geraet {}, Host-API {}",
             geraet_ist.empty() ? geraet_repr(geoeffnet) : zitiert(geraet_ist),
             zitiert(hostapi_ist.empty() ? "?" : hostapi_ist));

  if (!erwarteter_name.empty() && !geraet_ist.empty() &&
      _vergleichsname(erwarteter_name) != _vergleichsname(geraet_ist)) {
    stream_schliessen();
    throw FalschesGeraet(erwarteter_name, geraet_ist);
  }

  const int sr = _orig_sr.load();
  const auto samples = static_cast<std::size_t>(std::max(1.0, umgebung_.puffer_s) * sr) * 2;
  puffer_.anlegen(samples, samples / 32 + 64);
  if (auto r = _stream->start(); !r.ok()) {
    // A stream that never ran is closed at once, not left to the destructor.
    stream_schliessen();
    throw std::runtime_error(r.error_text);
  }
  try {
    const long ist = std::lround(_stream->actual_sample_rate());
    if (ist > 0) _orig_sr = static_cast<int>(ist);
  } catch (...) {
  }
  _start_monotonic = jetzt();
  recording = true;
  abholer_starten();
}

void AudioRecorder::stream_schliessen() noexcept {
  if (!_stream) return;
  try {
    _stream->close();
  } catch (...) {
  }
  _stream.reset();
}

void AudioRecorder::sicherung_starten() {
  if (!umgebung_.sicherung) throw std::runtime_error("Sicherung nicht eingerichtet");
  auto neu = umgebung_.sicherung(_orig_sr.load());
  std::lock_guard l(sicherung_lock_);
  _sicherung = std::move(neu);
}

void AudioRecorder::sicherung_journal_setzen(const std::string& kennung) {
  std::lock_guard l(sicherung_lock_);
  if (_sicherung) _sicherung->journal_setzen(kennung);
}

bool AudioRecorder::sicherung_abwarten(double sekunden, platform::Clock& uhr) {
  std::lock_guard l(sicherung_lock_);
  return !_sicherung || _sicherung->fertig_abwarten(sekunden, uhr);
}

void AudioRecorder::sicherung_abschliessen() {
  std::unique_ptr<Sicherung> alt;
  {
    std::lock_guard l(sicherung_lock_);
    alt = std::move(_sicherung);
  }
  if (alt) alt->abgeschlossen();
  if (auto fertig = archiv_fertig()) fertig->klar_freigeben();
  _roh_klar.reset();
}

bool AudioRecorder::hat_ton() const { return !std::isnan(_erster_block_mono.load()); }

std::optional<double> AudioRecorder::anlauf_s() const {
  const double erster = _erster_block_mono.load(), start = _start_monotonic.load();
  if (std::isnan(erster) || std::isnan(start)) return std::nullopt;
  return std::max(0.0, erster - start);
}

bool AudioRecorder::schliessen() {
  if (!recording) return false;
  recording = false;
  auto stream = std::move(_stream);
  if (stream) {
    bool weg = !stream->active();
    try {
      weg = !stream->stop().ok() || weg;
    } catch (...) {
      weg = true;
    }
    if (weg) geraet_weg_wahrend_aufnahme = true;
    try {
      stream->close();
    } catch (...) {
    }
  }
  abholer_beenden();
  _abholen();
  std::lock_guard l(sicherung_lock_);
  if (_sicherung) _sicherung->anhalten();
  return true;
}

TakeTon AudioRecorder::stop(const std::function<void()>& on_closed) {
  bool lief = false;
  try {
    lief = schliessen();
  } catch (...) {
    if (on_closed) on_closed();
    throw;
  }
  if (on_closed) {
    try {
      on_closed();
    } catch (const std::exception& e) {
      // The take must not be lost to a failing hook.
      logging::get("audio").warning("[audio] close hook failed: {}", e.what());
    } catch (...) {
      logging::get("audio").warning("[audio] close hook failed");
    }
  }
  if (!lief) return {};
  if (archiv_fertig()) return hole_alles(true);
  return {_collect(std::nullopt), nullptr};
}

TakeTon AudioRecorder::hole_alles(bool final) {
  if (final && archiv_fertig()) {
    _archiv_abschliessen();
    return {{}, archiv_fertig()};
  }
  if (final) {
    bool nichts_gefiltert;
    {
      std::lock_guard l(_mahl_lock);
      nichts_gefiltert = !_umtaster || _umtaster->fertig() <= 0;
    }
    // Nothing was prepared during the take: one batch pass, never two grids.
    if (nichts_gefiltert) return {_collect(std::nullopt), nullptr};
  }
  _mahlen(final);
  std::lock_guard l(_mahl_lock);
  return {_zusammensetzen(0, std::nullopt), nullptr};
}

std::vector<float> AudioRecorder::snapshot(std::optional<double> last_seconds) {
  return _collect(last_seconds);
}

double AudioRecorder::elapsed() const {
  const double start = _start_monotonic.load();
  return recording && !std::isnan(start) ? jetzt() - start : 0.0;
}

std::string AudioRecorder::last_status() const {
  const std::uint8_t f = letzte_flags_.load();
  if (f == BLOCK_VERLOREN) return "block lost";
  return platform::audio::StatusFlags::from_bits(f).text();
}

std::string AudioRecorder::aufnahme_bericht() const {
  if (aussetzer.load() == 0) return {};
  std::string zitat = "'";
  for (char c : last_status()) {
    if (c == '\\' || c == '\'') zitat += '\\';
    zitat += c;
  }
  zitat += "'";
  return fmt::format("aussetzer={} overflows={} sr={} letzter={}", aussetzer.load(), overflows.load(),
                     _orig_sr.load(), zitat);
}

double AudioRecorder::pegel_fuer_anzeige(double schwelle) const {
  return sample_spitze_block.load() < schwelle ? 0.0 : anzeige_pegel.load();
}

std::optional<double> AudioRecorder::spitze_min_seit_takt_nehmen() {
  const double v = spitze_min_seit_takt.exchange(KEIN);
  return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

}  // namespace quorvel::audio
