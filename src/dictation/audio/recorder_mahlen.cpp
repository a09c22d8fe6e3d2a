#include <cmath>

#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/resample.h"
#include "dictation/audio/umtaster.h"

// The incremental 16 kHz preparation of a running take through the shared
// streaming resampler; the newest source samples wait for their right
// neighbours.
namespace quorvel::audio {

void AudioRecorder::_mahl_zuruecksetzen() {
  std::lock_guard l(_mahl_lock);
  verbraucht = 0;
  _mahl_block = 0;
  _umtaster.reset();
  _fertig.clear();
  _fertig_ab.clear();
  _fertig_n = 0;
}

std::int64_t AudioRecorder::_mahlen(bool final) {
  std::lock_guard l(_mahl_lock);
  return mahlen_gesperrt(final);
}

std::int64_t AudioRecorder::mahlen_gesperrt(bool final) {
  _abholen();
  std::vector<BlockRef> neu;
  {
    std::lock_guard l(_lock);
    neu.assign(_frames.begin() + static_cast<std::ptrdiff_t>(_mahl_block), _frames.end());
    _mahl_block = _frames.size();
  }
  std::vector<float> quelle;
  for (const BlockRef& b : neu) {
    for (std::size_t f = 0; f < b->frames; ++f) quelle.push_back(b->erster(f));
  }
  // The device may report its real rate only once it runs.
  const int sr = _orig_sr.load();
  if (!_umtaster || (_umtaster->rate() != sr && _umtaster->empfangen() == 0)) _umtaster.emplace(sr);
  const std::int64_t ab = _umtaster->ausgabe();
  auto stueck = std::make_shared<std::vector<float>>(_umtaster->gib(quelle, final));
  if (!stueck->empty()) {
    _fertig.push_back(stueck);
    _fertig_ab.push_back(ab);
    _fertig_n = _umtaster->ausgabe();
  }
  return _fertig_n;
}

std::vector<float> AudioRecorder::_zusammensetzen(std::int64_t ab, std::optional<std::int64_t> bis_) {
  const std::int64_t bis = std::clamp<std::int64_t>(bis_.value_or(_fertig_n), 0, _fertig_n);
  ab = std::clamp<std::int64_t>(ab, 0, _fertig_n);
  std::vector<float> out;
  if (ab >= bis) return out;
  out.reserve(static_cast<std::size_t>(bis - ab));
  std::int64_t pos = ab;
  if (const auto archiv = archiv_fertig()) {
    // The store serves at most 60 seconds per read.
    const std::int64_t archiviert = std::min(bis, archiv->size());
    for (; pos < archiviert; pos = std::min(archiviert, pos + std::int64_t{60} * TARGET_SR)) {
      const auto teil = archiv->read(pos, std::min(archiviert, pos + std::int64_t{60} * TARGET_SR));
      out.insert(out.end(), teil.begin(), teil.end());
    }
  }
  for (std::size_t k = 0; k < _fertig.size() && pos < bis; ++k) {
    const std::int64_t s = _fertig_ab[k], e = s + static_cast<std::int64_t>(_fertig[k]->size());
    if (e <= pos) continue;
    const std::int64_t bis_hier = std::min(bis, e);
    out.insert(out.end(), _fertig[k]->begin() + (pos - s), _fertig[k]->begin() + (bis_hier - s));
    pos = bis_hier;
  }
  return out;
}

std::int64_t AudioRecorder::aufbereiten(bool final) { return _mahlen(final); }

std::vector<float> AudioRecorder::hole_ab(std::optional<std::int64_t> marke, bool final) {
  _mahlen(final);
  std::lock_guard l(_mahl_lock);
  const std::int64_t ab = marke.value_or(verbraucht);
  std::int64_t ende = _fertig_n;
  // During a long take one call hands out at most what one archive read holds.
  if (archiv_fertig()) ende = std::min(_fertig_n, std::max<std::int64_t>(ab, 0) + std::int64_t{60} * TARGET_SR);
  auto stueck = _zusammensetzen(ab, ende);
  verbraucht = std::max<std::int64_t>(0, std::min(ende, _fertig_n));
  return stueck;
}

}  // namespace quorvel::audio
