#include "dictation/guards/speech_guard/zeitmarken.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/guards/speech_guard/bilanz.h"
#include "dictation/guards/speech_guard/floskeln.h"
#include "dictation/guards/speech_guard/protokoll.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace quorvel::speech_guard {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

bool has_map(const std::optional<Tonprobe>& probe) {
  return probe && probe->ton_bloecke && !probe->ton_bloecke->empty();
}

double block_length(const Tonprobe& probe) {
  return probe.block_s == 0.0 ? STILLE_BLOCK_S : probe.block_s;
}

std::u32string text_of(const Segment& segment) {
  return segment.text ? text::from_utf8(*segment.text) : std::u32string();
}

long long allowed(double sound) {
  return static_cast<long long>(sound * ZEICHEN_JE_STIMMHAFTER_FENSTERSEKUNDE);
}

std::string window_line(double von, double bis, double sound, std::u32string_view text) {
  return fmt::format("Zeitmarke {:.2f}-{:.2f} s: {:.2f} s Ton, {} Zeichen - erlaubt waeren {}", von,
                     bis, sound, text::strip(text).size(), allowed(sound));
}

std::pair<bool, std::string> tone_path(std::u32string_view formel, const std::optional<Tonprobe>& probe) {
  if (!probe) return {true, "ohne Messung wird nicht geurteilt"};
  if (!probe->schluss_lauf_s || !probe->schluss_pause_s) return {true, "kein Schlusslauf gemessen"};
  if (probe->ende_unsichtbar) return {true, "das Ende ist fuer die Laufschwelle unsichtbar"};
  const double lauf = *probe->schluss_lauf_s;
  const double pause = *probe->schluss_pause_s;
  if (pause <= 0.0 || lauf <= 0.0) {
    return {false, fmt::format("kein eigener Sprechlauf am Ende (Schlusslauf {:.2f} s, Pause davor "
                               "{:.2f} s)",
                               lauf, pause)};
  }
  const std::size_t zeichen = text::strip(formel).size();
  if (zeichen == 0) return {false, "die Floskel hat kein einziges Zeichen"};
  const double grenze = static_cast<double>(zeichen) / langsamstes_tempo(formel);
  return {lauf <= grenze,
          fmt::format("Schlusslauf {:.2f} s, Pause davor {:.2f} s - fuer {} Zeichen waeren {:.2f} s "
                      "genug gewesen",
                      lauf, pause, zeichen, grenze)};
}

}  // namespace

bool _ist_zahl(std::optional<double> wert) { return wert && std::isfinite(*wert); }

double _aufnahme_bis(const std::optional<Tonprobe>& probe) {
  if (!probe || !std::isfinite(probe->gesamt_s)) return INF;
  return probe->gesamt_s + (std::isfinite(probe->klick_s) ? probe->klick_s : 0.0);
}

double _rand_des_urteils(const std::optional<Tonprobe>& probe) {
  if (!has_map(probe) || probe->ton_bloecke->back()) return INF;
  return _aufnahme_bis(probe);
}

double _rand_der_gutschrift(const std::optional<Tonprobe>& probe) {
  if (std::isinf(_rand_des_urteils(probe))) return INF;
  if (probe->abschnitt_offen) return std::isfinite(probe->gesamt_s) ? probe->gesamt_s : INF;
  return _karte_bis(probe);
}

double _karte_bis(const std::optional<Tonprobe>& probe) {
  if (!has_map(probe)) return 0.0;
  const double block = block_length(*probe);
  if (!(block > 0.0)) return 0.0;
  return static_cast<double>(probe->ton_bloecke->size()) * block;
}

double _bis_zum_nachbarn(double bis, std::optional<double> naechster_von) {
  return _ist_zahl(naechster_von) ? std::max(bis, *naechster_von) : bis;
}

std::optional<double> _stimmhaft_im_fenster(const std::optional<Tonprobe>& probe, double von_s,
                                            double bis_s) {
  if (!has_map(probe)) return std::nullopt;
  const double block = block_length(*probe);
  if (!(block > 0.0) || !std::isfinite(von_s) || !std::isfinite(bis_s)) return std::nullopt;
  const double von = std::min(von_s, bis_s);
  const double bis = std::max(von_s, bis_s);
  if (bis - von < block) return std::nullopt;
  const double davor = std::max(0.0, std::min(bis, 0.0) - von);
  const double karte = _karte_bis(probe);
  const double danach = std::max(0.0, std::min(bis, _rand_der_gutschrift(probe)) - std::max(von, karte));
  const std::vector<bool>& flags = *probe->ton_bloecke;
  const double first_d = std::max(0.0, std::trunc(von / block));
  const double end_d = std::min(static_cast<double>(flags.size()), std::ceil(bis / block));
  double gemessen = 0.0;
  if (end_d > first_d) {
    long count = 0;
    for (auto i = static_cast<std::size_t>(first_d); i < static_cast<std::size_t>(end_d); ++i) count += flags[i];
    gemessen = static_cast<double>(count) * block;
  }
  return gemessen + davor + danach;
}

bool _passt_ins_fenster(std::u32string_view text, double stimmhaft_s) {
  return _passt_in_die_zeit(text, stimmhaft_s, ZEICHEN_JE_STIMMHAFTER_FENSTERSEKUNDE);
}

std::optional<std::pair<double, double>> _zeitfenster(const std::optional<Segmente>& segmente,
                                                      std::u32string_view formel) {
  const std::u32string target = _normalize(formel);
  if (target.empty() || !segmente || segmente->empty()) return std::nullopt;
  std::u32string gesammelt;
  std::optional<double> fenster_ende;
  for (auto it = segmente->rbegin(); it != segmente->rend(); ++it) {
    if (!_ist_zahl(it->start) || !_ist_zahl(it->end)) return std::nullopt;
    gesammelt = text_of(*it) + gesammelt;
    if (!fenster_ende) fenster_ende = *it->end;
    const std::u32string norm = _normalize(gesammelt);
    if (norm == target) {
      return std::make_pair(std::min(*it->start, *it->end),
                            std::max({*it->start, *fenster_ende, *it->end}));
    }
    if (norm.size() >= target.size()) return std::nullopt;
  }
  return std::nullopt;
}

std::pair<bool, std::string> _eigener_ton_befund(std::u32string_view formel,
                                                 const std::optional<Tonprobe>& probe,
                                                 const std::optional<Segmente>& segmente) {
  if (const auto fenster = _zeitfenster(segmente, formel)) {
    if (const auto ton = _stimmhaft_im_fenster(probe, fenster->first, fenster->second)) {
      return {_passt_ins_fenster(formel, *ton), window_line(fenster->first, fenster->second, *ton, formel)};
    }
  }
  return tone_path(formel, probe);
}

bool _hat_eigenen_ton(std::u32string_view formel, const std::optional<Tonprobe>& probe,
                      const std::optional<Segmente>& segmente) {
  return _eigener_ton_befund(formel, probe, segmente).first;
}

std::u32string unbelegter_schwanz(const std::optional<Segmente>& segmente,
                                  const std::optional<Tonprobe>& probe) {
  if (!segmente || segmente->empty() || !probe) return {};
  std::optional<double> naechster_von = _karte_bis(probe);
  std::vector<std::u32string> pieces;
  for (auto it = segmente->rbegin(); it != segmente->rend(); ++it) {
    const std::u32string piece = text_of(*it);
    if (text::is_blank(piece)) continue;
    if (!_ist_zahl(it->start) || !_ist_zahl(it->end)) return {};
    const double start = *it->start;
    const double fenster_ende = _bis_zum_nachbarn(*it->end, naechster_von);
    naechster_von = start;
    if (start == *it->end) continue;
    const auto ton = _stimmhaft_im_fenster(probe, start, fenster_ende);
    if (!ton) continue;
    if (_passt_ins_fenster(piece, *ton)) break;
    _melde(window_line(start, fenster_ende, *ton, piece) + ". Unbelegt: " + _protokoll_laenge(piece));
    pieces.push_back(piece);
  }
  std::u32string out;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) out += *it;
  return out;
}

std::u32string streiche_unbelegte_segmente(std::u32string_view text,
                                           const std::optional<Tonprobe>& probe,
                                           const std::optional<Segmente>& segmente) {
  if (text::is_blank(text)) return std::u32string(text);
  const std::u32string tail = _normalize(unbelegter_schwanz(segmente, probe));
  if (tail.empty()) return std::u32string(text);
  std::vector<std::u32string> segs = _segments(text);
  std::u32string cut;
  while (!segs.empty()) {
    std::u32string candidate = segs.back() + cut;
    const std::u32string norm = _normalize(candidate);
    if (norm.size() > tail.size() || tail.compare(tail.size() - norm.size(), norm.size(), norm) != 0) break;
    segs.pop_back();
    cut = std::move(candidate);
  }
  if (cut.empty()) return std::u32string(text);
  std::u32string rest;
  for (const auto& s : segs) rest += s;
  rest = std::u32string(text::rstrip(rest));
  if (_normalize(rest).empty()) rest.clear();
  _melde(fmt::format("Zeitmarke: {} Zeichen lagen in der Stille, kein Ton dahinter. Weg: {}",
                     text::strip(cut).size(), _protokoll_laenge(cut)));
  return rest;
}

}  // namespace quorvel::speech_guard
