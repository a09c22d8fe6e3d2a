#include <algorithm>

#include "core/logging.h"
#include "core/schreibsperre.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/resample.h"

// The long-take archive: every half second the audio moves out of memory into
// a take folder with a raw store ("roh", device rate) and a recognition store
// ("erkennung", 16 kHz). Lock order: _archiv_schreib_lock, _mahl_lock, _lock;
// neither of the last two is ever held across file access.
namespace quorvel::audio {
namespace {

namespace fs = std::filesystem;

// The raw store of a short take holds at most this much.
constexpr std::size_t KURZ_ROH_S = 46;

constexpr char RUECKSTAND[] = "Aufnahmespeicher mehr als 30 Sekunden im Rückstand";

std::vector<float> verketten(const std::vector<std::shared_ptr<const std::vector<float>>>& teile) {
  std::vector<float> out;
  for (const auto& t : teile) out.insert(out.end(), t->begin(), t->end());
  return out;
}

}  // namespace

std::shared_ptr<TonSpeicher> AudioRecorder::archiv_roh() const {
  std::lock_guard l(archiv_zeiger_lock_);
  return _archiv_roh;
}

std::shared_ptr<TonSpeicher> AudioRecorder::archiv_fertig() const {
  std::lock_guard l(archiv_zeiger_lock_);
  return _archiv_fertig;
}

std::optional<std::string> AudioRecorder::archiv_fehler() const {
  std::lock_guard l(fehler_lock_);
  if (_archiv_fehler) return _archiv_fehler;
  if (rueckstand_.load()) return std::string(RUECKSTAND);
  return std::nullopt;
}

void AudioRecorder::archiv_fehler_setzen(const std::string& text) {
  std::lock_guard l(fehler_lock_);
  _archiv_fehler = text;
  archiv_fehler_gesetzt_ = true;
}

void AudioRecorder::langaufnahme_sichern(const fs::path& ordner, const std::string& konto_key) {
  if (!recording || _archiv_pfad) throw std::runtime_error("Aufnahmezustand für Sicherung ungültig");
  schreibsperre::pruefen(ordner);
  std::error_code ec;
  if (!fs::create_directories(ordner, ec)) {
    throw fs::filesystem_error("Aufnahmeordner nicht anlegbar", ordner,
                               ec ? ec : std::make_error_code(std::errc::file_exists));
  }
  const int sr = _orig_sr.load();
  try {
    auto roh = umgebung_.speicher(ordner / "roh", konto_key, sr,
                                  {true, KURZ_ROH_S * static_cast<std::size_t>(sr) * 4});
    {
      std::lock_guard l(archiv_zeiger_lock_);
      _archiv_roh = roh;
    }
    auto fertig = umgebung_.speicher(ordner / "erkennung", konto_key, TARGET_SR,
                                     {true, static_cast<std::size_t>(KLAR_ERKENNUNG_S) * TARGET_SR * 4});
    std::lock_guard l(archiv_zeiger_lock_);
    _archiv_fertig = fertig;
  } catch (...) {
    if (auto roh = archiv_roh()) roh->close();
    throw;
  }
  _archiv_pfad = ordner;
  _archiv_konto = konto_key;
  {
    std::lock_guard l(vor_lock_);
    vorresampler_ = std::make_unique<Vorresampler>(sr, KURZ_ROH_S * static_cast<std::size_t>(sr));
  }
  {
    std::lock_guard l(fehler_lock_);
    _archiv_fehler.reset();
    archiv_fehler_gesetzt_ = false;
    rueckstand_ = false;
  }
  _archiv_stopp.loeschen();
  archiv_aktiv_.store(true, std::memory_order_release);
  _archiv_thread.starten([this] { _archiv_lauf(); });
}

void AudioRecorder::_archiv_lauf() {
  for (;;) {
    if (_archiv_stopp.warten(umgebung_.archiv_takt_s)) return;
    if (archiv_fehler()) return;
    try {
      _archiv_einmal(false, false);
      _archiv_sichern();
    } catch (const std::exception& e) {
      archiv_fehler_setzen(e.what());
      return;
    }
  }
}

void AudioRecorder::_archiv_sichern() {
  for (const auto& speicher : {archiv_roh(), archiv_fertig()}) {
    if (speicher && speicher->writable()) speicher->sichern();
  }
}

void AudioRecorder::_archiv_einmal(bool final, bool sync) {
  if (!archiv_fertig()) return;
  std::lock_guard schreib(_archiv_schreib_lock);
  const auto roh = archiv_roh();
  const auto fertig = archiv_fertig();
  if (!fertig || !fertig->writable()) return;
  _mahlen(final);

  std::vector<BlockRef> bloecke;
  std::vector<Stueck> stuecke;
  std::vector<float> flach;
  std::size_t n = 0, k = 0;
  {
    std::lock_guard mahl(_mahl_lock);
    {
      std::lock_guard l(_lock);
      n = _mahl_block;
      bloecke.assign(_frames.begin(), _frames.begin() + static_cast<std::ptrdiff_t>(n));
    }
    for (const BlockRef& b : bloecke) {
      for (std::size_t f = 0; f < b->frames; ++f) flach.push_back(b->erster(f));
    }
    k = _fertig.size();
    stuecke.assign(_fertig.begin(), _fertig.end());
  }
  if (!flach.empty() && roh) {
    roh->append(flach, sync);
    std::lock_guard l(vor_lock_);
    if (vorresampler_) vorresampler_->fuettern(flach);
  }
  if (!stuecke.empty()) fertig->append(verketten(stuecke), sync);

  std::int64_t frames = 0;
  for (const BlockRef& b : bloecke) frames += static_cast<std::int64_t>(b->frames);
  std::lock_guard mahl(_mahl_lock);
  {
    std::lock_guard l(_lock);
    _frames.erase(_frames.begin(), _frames.begin() + static_cast<std::ptrdiff_t>(n));
    // Blocks from before the archive started were never counted: the count
    // stops at zero, or they would buy a stalled archive extra seconds.
    std::int64_t pending = _archiv_pending.load();
    while (!_archiv_pending.compare_exchange_weak(pending, std::max<std::int64_t>(0, pending - frames))) {
    }
    _mahl_block -= n;
  }
  _fertig.erase(_fertig.begin(), _fertig.begin() + static_cast<std::ptrdiff_t>(k));
  _fertig_ab.erase(_fertig_ab.begin(), _fertig_ab.begin() + static_cast<std::ptrdiff_t>(k));
}

void AudioRecorder::_archiv_abschliessen() {
  if (!archiv_fertig()) return;
  _archiv_stopp.setzen();
  auto pruefen = [this] {
    if (auto f = archiv_fehler()) throw std::runtime_error("Aufnahmespeicher: " + *f);
  };
  pruefen();
  const auto roh = archiv_roh();
  const auto fertig = archiv_fertig();
  if (!fertig->writable()) return;  // already released
  _archiv_einmal(true, false);
  pruefen();
  _roh_klar = roh ? std::optional<KlarKopie>(roh->klar_abgeben()) : std::nullopt;
  KlarKopie klar = fertig->klar_abgeben();
  auto leser = umgebung_.speicher(*_archiv_pfad / "erkennung", _archiv_konto, TARGET_SR,
                                  {false, static_cast<std::size_t>(KLAR_ERKENNUNG_S) * TARGET_SR * 4});
  leser->klar_uebernehmen(std::move(klar));
  {
    std::lock_guard l(archiv_zeiger_lock_);
    _archiv_fertig = leser;
  }
  _archiv_nachlauf.starten(
      [this, roh, fertig] { _archiv_nachlauf_lauf(&_archiv_thread, {roh, fertig}); },
      "archiv-nachlauf");
}

void AudioRecorder::_archiv_nachlauf_lauf(WartbarerFaden* faden,
                                          std::vector<std::shared_ptr<TonSpeicher>> schreiber) {
  if (faden != nullptr) faden->warten(std::nullopt);
  for (const auto& s : schreiber) {
    if (!s) continue;
    try {
      s->sichern();
    } catch (const std::system_error& e) {
      logging::get("audio").warning("Aufnahmespeicher: Nachlauf-Sicherung {}", e.what());
    } catch (const std::exception& e) {
      logging::get("audio").warning("Aufnahmespeicher: Nachlauf-Sicherung {}", e.what());
    }
    try {
      s->close();
    } catch (const std::exception& e) {
      logging::get("audio").warning("Aufnahmespeicher: Nachlauf-Schliessen {}", e.what());
    }
  }
}

bool AudioRecorder::archiv_nachlauf_abwarten(std::optional<double> timeout) {
  return _archiv_nachlauf.warten(timeout);
}

std::optional<std::vector<float>> AudioRecorder::kurzaufnahme_original() {
  if (!_archiv_pfad) return std::nullopt;
  const int sr = _orig_sr.load();
  auto leser = umgebung_.speicher(*_archiv_pfad / "roh", _archiv_konto, sr,
                                  {false, KURZ_ROH_S * static_cast<std::size_t>(sr) * 4});
  struct Schliessen {
    std::shared_ptr<TonSpeicher> s;
    ~Schliessen() {
      try {
        s->close();
      } catch (...) {
      }
    }
  } schliessen{leser};
  if (_roh_klar) leser->klar_uebernehmen(*_roh_klar);
  const std::int64_t n = leser->size();
  if (n > 45LL * sr) return std::nullopt;
  const auto roh = leser->read(0, n);
  // Used once: the take's copy it holds goes with it.
  std::unique_ptr<Vorresampler> vor;
  {
    std::lock_guard l(vor_lock_);
    vor = std::move(vorresampler_);
  }
  return vor ? vor->ergebnis(roh) : _resample(roh, sr);
}

std::optional<fs::path> AudioRecorder::archiv_prefix_freigeben() {
  if (!_archiv_pfad) return std::nullopt;
  _archiv_stopp.setzen();
  if (_archiv_thread.gestartet() && !_archiv_thread.warten(umgebung_.archiv_faden_frist_s)) {
    return std::nullopt;
  }
  for (const auto& s : {archiv_roh(), archiv_fertig()}) {
    if (s) s->close();
  }
  return _archiv_pfad;
}

std::optional<std::vector<float>> AudioRecorder::ton_nach_archivfehler() {
  if (!_archiv_pfad || !archiv_fehler() || recording) return std::nullopt;
  _archiv_stopp.setzen();
  if (_archiv_thread.gestartet() && !_archiv_thread.warten(umgebung_.archiv_faden_frist_s)) {
    return std::nullopt;
  }
  // A failed pass removed nothing from memory and a writer counts only the
  // sections it wrote, so store and memory together hold every sample.
  std::lock_guard schreib(_archiv_schreib_lock);
  _mahlen(true);
  std::lock_guard l(_mahl_lock);
  auto ton = _zusammensetzen(0, std::nullopt);
  if (static_cast<std::int64_t>(ton.size()) != _fertig_n) throw std::runtime_error("Aufnahme unvollständig");
  return ton;
}

}  // namespace quorvel::audio
