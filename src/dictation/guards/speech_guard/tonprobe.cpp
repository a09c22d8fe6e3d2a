#include "dictation/guards/speech_guard/tonprobe.h"

#include "core/logging.h"
#include "dictation/guards/speech_guard/stille.h"

#include <algorithm>

namespace quorvel::speech_guard {
namespace {

// The take with its key click cut off, and the click's length in samples.
struct Geschnitten {
  ton::Ton audio;
  std::size_t klick;
};

Geschnitten ohne_klick(const ton::Ton& audio, const ProbeOptionen& o, double schwelle) {
  const std::size_t klick = _klick_am_ende(audio, o.samplerate, schwelle, o.dauer_s);
  return {klick ? audio.ohne_ende(klick) : audio, klick};
}

bool schluss_still(const ton::Ton& audio, const ProbeOptionen& o, double schwelle) {
  const double laenge_d = o.samplerate * o.dauer_s;
  const std::size_t laenge = laenge_d >= 1.0 ? static_cast<std::size_t>(laenge_d) : 0;
  const std::size_t n = audio.laenge();
  if (laenge == 0 || n < laenge) return false;
  return _block_spitze(audio.lies(n - laenge, n).samples()) < schwelle;
}

void warn(const char* what) noexcept {
  logging::get("dictation.guards").warning("[geist] {} not measured", what);
}

std::optional<Tonprobe> measure(const ton::Ton& input, const ProbeOptionen& o, double schwelle,
                                const std::optional<Raummass>& raum, bool abschnitt_offen) {
  if (input.laenge() == 0) return std::nullopt;
  const auto [audio, klick] = ohne_klick(input, o, schwelle);
  const Spitzen spitzen = _blockspitzen(audio, o.samplerate);
  if (spitzen.empty()) return std::nullopt;
  Tonprobe p;
  p.gesamt_s = static_cast<double>(audio.laenge()) / o.samplerate;
  p.endet_in_stille = schluss_still(audio, o, schwelle);
  p.endstille_s = _endstille_s(spitzen, schwelle);
  if (p.endet_in_stille) p.endstille_s = std::max(p.endstille_s, o.dauer_s);
  p.sprechzeit_s = std::max(0.0, p.gesamt_s - p.endstille_s);
  p.klick_s = static_cast<double>(klick) / o.samplerate;
  p.abschnitt_offen = abschnitt_offen;
  std::optional<double> grund;
  if (raum) {
    grund = raum->grund;
    p.sprechpegel = raum->sprechpegel;
    p.grund_quelle = "Aufnahme";
  } else {
    grund = _grundpegel(spitzen, STILLE_BLOCK_S, schwelle);
    p.grund_quelle = "Stueck";
  }
  if (!grund) return p;  // the unmeasured variant
  if (!raum) p.sprechpegel = _sprechpegel(spitzen, _ueber_dem_grund(*grund));
  const double ton_schwelle = _schwelle_gegen_leise_stimme(*grund, p.sprechpegel);
  p.verschluckt = p.sprechpegel &&
                  *p.sprechpegel * LEISE_STIMME_ANTEIL < std::max(MESSBODEN, *grund * GRUND_MARGE_MIN);
  const Spitzen feine = _blockspitzen(audio, o.samplerate, LAUF_BLOCK_S);
  const double lauf_schwelle = _lauf_schwelle(feine, ton_schwelle);
  const auto [lauf, pause] = _schlusslauf(feine, lauf_schwelle, LAUF_BLOCK_S);
  p.grund_gemessen = true;
  p.raum_pegel = grund;
  p.grund_pegel = grund;
  p.stimmhaft_s = _stimmhaft_s(spitzen, ton_schwelle);
  p.ton_bloecke.emplace();
  for (double s : spitzen) p.ton_bloecke->push_back(s >= ton_schwelle);
  p.ton_schwelle = ton_schwelle;
  p.ende_unsichtbar = _ende_unsichtbar(feine, lauf_schwelle, ton_schwelle);
  p.schluss_lauf_s = lauf;
  p.schluss_pause_s = pause;
  return p;
}

}  // namespace

std::optional<Tonprobe> tonprobe(const ton::Ton& audio, const ProbeOptionen& optionen,
                                 const std::optional<Raummass>& raum, bool abschnitt_offen) noexcept {
  const double schwelle = optionen.schwelle.value_or(stille_schwelle());
  try {
    return measure(audio, optionen, schwelle, raum, abschnitt_offen);
  } catch (...) {
    warn("probe");
    return std::nullopt;
  }
}

std::optional<Raummass> raummass(const ton::Ton& input, const ProbeOptionen& optionen) noexcept {
  const double schwelle = optionen.schwelle.value_or(stille_schwelle());
  try {
    if (input.laenge() == 0) return std::nullopt;
    const auto [audio, klick] = ohne_klick(input, optionen, schwelle);
    const Spitzen spitzen = _blockspitzen(audio, optionen.samplerate);
    if (spitzen.empty()) return std::nullopt;
    const auto grund = _grundpegel(spitzen, STILLE_BLOCK_S, schwelle);
    if (!grund) return std::nullopt;
    return Raummass{grund, _sprechpegel(spitzen, _ueber_dem_grund(*grund)),
                    static_cast<double>(audio.laenge()) / optionen.samplerate};
  } catch (...) {
    warn("room");
    return std::nullopt;
  }
}

Endstille endet_in_stille(const ton::Ton& audio, const ProbeOptionen& optionen) noexcept {
  std::optional<Tonprobe> probe = tonprobe(audio, optionen);
  if (!probe || !probe->endet_in_stille) return {};
  return {true, std::move(probe)};
}

double _stimmhaft_s(const Spitzen& spitzen, double schwelle) {
  double sum = 0.0;
  for (double p : spitzen) {
    if (p >= schwelle) sum += STILLE_BLOCK_S;
  }
  return sum;
}

std::optional<double> _sprechpegel(const Spitzen& spitzen, double ton_schwelle, double block_s) {
  Spitzen laut;
  for (double p : spitzen) {
    if (p >= ton_schwelle) laut.push_back(p);
  }
  if (static_cast<double>(laut.size()) * block_s < LEISER_SCHLUSS_MIN_S) return std::nullopt;
  return _mitte(laut);
}

double _lauf_schwelle(const Spitzen& spitzen, double ton_schwelle) {
  const auto p = _sprechpegel(spitzen, ton_schwelle, LAUF_BLOCK_S);
  return p ? *p * LAUF_ANTEIL : ton_schwelle;
}

double _schwelle_gegen_leise_stimme(double grund, std::optional<double> sprechpegel) {
  const double roh = _ueber_dem_grund(grund);
  if (!sprechpegel) return roh;
  const double leise = *sprechpegel * LEISE_STIMME_ANTEIL;
  if (leise >= roh) return roh;
  return std::max({MESSBODEN, grund * GRUND_MARGE_MIN, leise});
}

std::pair<double, double> _schlusslauf(const Spitzen& spitzen, double schwelle, double block_s) {
  std::vector<long> laut;
  for (std::size_t i = 0; i < spitzen.size(); ++i) {
    if (spitzen[i] >= schwelle) laut.push_back(static_cast<long>(i));
  }
  if (laut.empty()) return {0.0, -1.0};
  std::size_t first = laut.size() - 1;
  while (first > 0 &&
         static_cast<double>(laut[first] - laut[first - 1] - 1) * block_s < LAUF_LUECKE_S) {
    --first;
  }
  const double lauf = static_cast<double>(laut.back() - laut[first] + 1) * block_s;
  if (first == 0) return {lauf, -1.0};
  return {lauf, static_cast<double>(laut[first] - laut[first - 1] - 1) * block_s};
}

bool _ende_unsichtbar(const Spitzen& feine, double lauf_schw, double ton_schw) {
  std::size_t letzter = feine.size();
  while (letzter > 0 && feine[letzter - 1] < lauf_schw) --letzter;
  if (letzter == 0) return false;
  double sum = 0.0;
  for (std::size_t i = letzter; i < feine.size(); ++i) {
    if (feine[i] >= ton_schw) sum += LAUF_BLOCK_S;
  }
  return sum >= LEISER_SCHLUSS_MIN_S;
}

}  // namespace quorvel::speech_guard
