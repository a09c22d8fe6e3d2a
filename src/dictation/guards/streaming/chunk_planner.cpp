#include "dictation/guards/streaming/chunk_planner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::streaming {
namespace {

double level(std::span<const float> frame) {
  double sum = 0.0;
  for (float s : frame) sum += static_cast<double>(s) * static_cast<double>(s);
  return std::sqrt(sum / static_cast<double>(frame.size()));
}

std::vector<double> finite_only(std::vector<double> levels) {
  std::erase_if(levels, [](double v) { return !std::isfinite(v); });
  return levels;
}

}  // namespace

std::vector<double> frame_levels(std::span<const float> samples, std::size_t frame) {
  std::vector<double> out;
  if (frame == 0) return out;
  out.reserve(samples.size() / frame);
  for (std::size_t i = 0; i + frame <= samples.size(); i += frame) out.push_back(level(samples.subspan(i, frame)));
  return out;
}

ChunkPlanner::ChunkPlanner(int sample_rate, std::optional<double> mindest, std::optional<double> ziel)
    : sr(sample_rate), mindest_s(mindest.value_or(MIN_CHUNK_S)), ziel_s(ziel) {}

std::size_t ChunkPlanner::frame() const { return static_cast<std::size_t>(sr * FRAME_MS / 1000); }

std::size_t ChunkPlanner::fenster() const {
  return static_cast<std::size_t>((MAX_CHUNK_S + 1) * sr);
}

std::optional<std::vector<float>> ChunkPlanner::next_chunk(std::span<const float> audio, bool final) {
  if (consumed >= audio.size()) return std::nullopt;
  std::span<const float> tail = audio.subspan(consumed);
  // The final call issues the whole rest, so nothing after the window is lost.
  if (!final) tail = tail.first(std::min(tail.size(), fenster()));
  return schneiden(tail, final ? std::vector<double>{} : frame_levels(tail, frame()), final, false);
}

std::optional<std::vector<float>> ChunkPlanner::next_chunk(const aufnahme_speicher::Tonquelle& audio,
                                                           bool final) {
  const std::size_t end = std::min(audio.laenge(), consumed + fenster());
  if (consumed >= end) return std::nullopt;
  const std::vector<float> tail =
      audio.slice(static_cast<std::int64_t>(consumed), static_cast<std::int64_t>(end));
  return schneiden(tail, final ? std::vector<double>{} : frame_levels(tail, frame()), final, false);
}

std::size_t ChunkPlanner::fuettern(std::span<const float> neu) {
  if (neu.empty()) return rest_.size();
  const std::size_t f = frame();
  const std::size_t measured = rest_rms_.size() * f;
  rest_.insert(rest_.end(), neu.begin(), neu.end());
  const std::vector<double> more = frame_levels(std::span<const float>(rest_).subspan(measured), f);
  rest_rms_.insert(rest_rms_.end(), more.begin(), more.end());
  return rest_.size();
}

std::optional<std::vector<float>> ChunkPlanner::naechster(bool final) {
  return schneiden(rest_, rest_rms_, final, true);
}

std::optional<std::vector<float>> ChunkPlanner::schneiden(std::span<const float> tail,
                                                          std::span<const double> rms, bool final,
                                                          bool eigen) {
  if (tail.empty()) return std::nullopt;
  if (final) return abschneiden(tail, tail.size(), eigen);
  const double dur = static_cast<double>(tail.size()) / sr;
  if (dur < mindest_s) return std::nullopt;
  std::optional<std::size_t> cut = find_pause_cut(rms);
  const auto grenze = static_cast<std::size_t>(MAX_CHUNK_S * sr);
  if (!cut) {
    if (dur >= MAX_CHUNK_S) {
      cut = notbremse_schnitt(tail, grenze);
    } else if (ziel_s && *ziel_s != 0.0 && dur >= *ziel_s) {
      cut = notbremse_schnitt(tail, static_cast<std::size_t>(*ziel_s * sr),
                              std::min(NOTBREMSE_SUCHE_S, std::max(0.0, *ziel_s - mindest_s)), true);
    } else {
      return std::nullopt;
    }
  } else if (*cut > grenze) {
    cut = notbremse_schnitt(tail, grenze);
  }
  return abschneiden(tail, *cut, eigen);
}

std::optional<std::size_t> ChunkPlanner::find_pause_cut(std::span<const double> rms) const {
  if (rms.size() < 4) return std::nullopt;
  const double pegel = _bezugspegel(rms);
  const std::size_t need = NEED_FRAMES;
  const auto mindest_ms = static_cast<std::size_t>(mindest_s * 1000);
  const std::size_t min_frame = (mindest_ms + FRAME_MS - 1) / FRAME_MS;
  const auto ende = _pausenlauf(rms, pegel, need, min_frame);
  const auto best_end = _mit_rueckfall(rms, ende, pegel, need, min_frame, vorlauf_, vorlauf_pegel_);
  if (!best_end) return std::nullopt;
  const std::size_t half = need / 2;
  const std::size_t mid = std::max(*best_end >= half ? *best_end - half : 0, min_frame);
  return mid * frame();
}

std::size_t ChunkPlanner::notbremse_schnitt(std::span<const float> tail, std::size_t grenze,
                                            std::optional<double> suche_s, bool weich) noexcept {
  ++(weich ? zielschnitte : notbremsen);
  try {
    const std::size_t f = std::max<std::size_t>(1, frame());
    const double weite = suche_s ? std::max(0.0, *suche_s) : NOTBREMSE_SUCHE_S;
    const long long back = static_cast<long long>(weite * sr);
    long long von = static_cast<long long>(grenze) - back;
    von = std::max(0LL, std::min(von, static_cast<long long>(grenze) - 2 * static_cast<long long>(f)));
    const std::size_t from = static_cast<std::size_t>(von);
    const std::size_t to = std::min(grenze, tail.size());
    if (from >= to) return grenze;
    std::vector<double> levels = frame_levels(tail.subspan(from, to - from), f);
    if (levels.size() < 2) return grenze;
    for (double& v : levels) {
      if (!std::isfinite(v)) v = std::numeric_limits<double>::infinity();
    }
    const auto quietest = static_cast<std::size_t>(std::min_element(levels.begin(), levels.end()) - levels.begin());
    const std::size_t cut = from + quietest * f + f / 2;
    const bool inside = mindest_s * sr <= static_cast<double>(cut) && cut <= grenze;
    return inside ? cut : grenze;
  } catch (...) {
    return grenze;
  }
}

std::vector<float> ChunkPlanner::abschneiden(std::span<const float> tail, std::size_t cut, bool eigen) {
  std::vector<float> piece(tail.begin(), tail.begin() + static_cast<long>(cut));
  vorlauf_merken(piece);
  consumed += cut;
  ++chunks;
  if (eigen) {
    const std::size_t f = frame();
    rest_.erase(rest_.begin(), rest_.begin() + static_cast<long>(cut));
    if (f != 0 && cut % f == 0) {
      rest_rms_.erase(rest_rms_.begin(), rest_rms_.begin() + static_cast<long>(std::min(cut / f, rest_rms_.size())));
    } else {
      rest_rms_ = frame_levels(rest_, f);  // the grid moved with an off-grid cut
    }
  }
  return piece;
}

void ChunkPlanner::vorlauf_merken(std::span<const float> chunk) {
  const std::vector<double> levels = finite_only(frame_levels(chunk, frame()));
  if (levels.empty()) return;
  vorlauf_.insert(vorlauf_.end(), levels.begin(), levels.end());
  if (vorlauf_.size() > NEED_FRAMES) {
    std::partial_sort(vorlauf_.begin(), vorlauf_.begin() + NEED_FRAMES, vorlauf_.end(), std::greater<>());
    vorlauf_.resize(NEED_FRAMES);
  }
  vorlauf_pegel_ = std::max(vorlauf_pegel_, _torpegel(levels));
}

bool ChunkPlanner::rest_ist_still(std::span<const float> rest) const noexcept {
  try {
    const double ref = vorlauf_pegel_;
    if (!std::isfinite(ref) || ref <= 0.0) return false;
    if (rest.empty()) return true;
    const std::size_t f = std::max<std::size_t>(1, frame());
    const std::size_t n = rest.size() / f;
    if (n == 0) return static_cast<double>(rest.size()) / sr < REST_STIMME_MIN_S;
    std::size_t voiced = 0;
    for (double v : frame_levels(rest.first(n * f), f)) voiced += !std::isfinite(v) || v >= REL_THRESHOLD * ref;
    return static_cast<double>(voiced) * FRAME_MS / 1000.0 < REST_STIMME_MIN_S;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::streaming
