#include <cmath>

#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/resample.h"

// The incremental 16 kHz preparation of a running take: the same low-pass as
// the batch resampler, computed piece by piece, then interpolated onto the
// 16 kHz grid. The newest source samples wait for their right neighbours.
namespace quorvel::audio {

void AudioRecorder::_mahl_zuruecksetzen() {
  std::lock_guard l(_mahl_lock);
  verbraucht = 0;
  _mahl_block = 0;
  _mahl_fertig = 0;
  _mahl_ausgabe = 0;
  _mahl_rand.clear();
  _mahl_rand_ab = 0;
  _mahl_naht = 0.0;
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
  for (const BlockRef& b : neu) {
    for (std::size_t f = 0; f < b->frames; ++f) _mahl_rand.push_back(b->erster(f));
  }
  const int sr = _orig_sr.load();
  const std::int64_t n_src = _mahl_rand_ab + static_cast<std::int64_t>(_mahl_rand.size());
  const std::int64_t e = final ? n_src : n_src - TIEFPASS_VORLAUF;
  if (e <= _mahl_fertig) return _fertig_n;

  // Filtered values for [_mahl_fertig, e), with their filter context.
  const std::int64_t a = std::max<std::int64_t>(0, _mahl_fertig - TIEFPASS_VORLAUF);
  const std::int64_t b = final ? n_src : std::min(n_src, e + TIEFPASS_VORLAUF);
  const std::span<const float> abschnitt(_mahl_rand.data() + (a - _mahl_rand_ab),
                                         static_cast<std::size_t>(b - a));
  std::vector<float> gefiltert;
  if (sr > TARGET_SR) {
    try {
      gefiltert = _falten(abschnitt, *_tiefpass_daza(sr));
    } catch (...) {
      gefiltert.clear();  // this stretch goes on unfiltered
    }
  }
  if (gefiltert.size() != abschnitt.size()) gefiltert.assign(abschnitt.begin(), abschnitt.end());
  // werte[0] is the filtered sample _mahl_fertig - 1, carried over the seam.
  std::vector<double> werte(static_cast<std::size_t>(e - _mahl_fertig) + 1);
  werte[0] = _mahl_naht;
  for (std::int64_t i = _mahl_fertig; i < e; ++i) {
    werte[static_cast<std::size_t>(i - _mahl_fertig) + 1] = gefiltert[static_cast<std::size_t>(i - a)];
  }
  auto wert = [&](std::int64_t i) {
    return werte[static_cast<std::size_t>(std::min(i, e - 1) - _mahl_fertig + 1)];
  };

  const double schritt = static_cast<double>(sr) / TARGET_SR;
  // While recording: every output whose position is not beyond the last
  // filtered sample; at the end as many as the batch path gives.
  const std::int64_t ziel =
      final ? static_cast<std::int64_t>(std::nearbyint(static_cast<double>(n_src) / schritt))
            : (e < 1 ? 0 : static_cast<std::int64_t>(std::floor(static_cast<double>(e - 1) / schritt)) + 1);
  auto stueck = std::make_shared<std::vector<float>>();
  for (std::int64_t j = _mahl_ausgabe; j < ziel; ++j) {
    const double p = static_cast<double>(j) * schritt;
    const auto i = static_cast<std::int64_t>(p);
    const double links = wert(i);
    const double rechts = i + 1 < e ? wert(i + 1) : links;
    stueck->push_back(static_cast<float>(links + (rechts - links) * (p - static_cast<double>(i))));
  }
  if (!stueck->empty()) {
    _fertig.push_back(stueck);
    _fertig_ab.push_back(_mahl_ausgabe);
    _mahl_ausgabe += static_cast<std::int64_t>(stueck->size());
    _fertig_n = _mahl_ausgabe;
  }
  _mahl_naht = werte.back();
  _mahl_fertig = e;
  const std::int64_t behalten_ab = std::max<std::int64_t>(_mahl_rand_ab, e - TIEFPASS_VORLAUF);
  _mahl_rand.erase(_mahl_rand.begin(), _mahl_rand.begin() + (behalten_ab - _mahl_rand_ab));
  _mahl_rand_ab = behalten_ab;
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
