#pragma once

#include "dictation/audio/aufnahme_speicher.h"
#include "dictation/guards/streaming/rueckfall.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Cuts the audio of one dictation into pieces at speech pauses, for live
// recognition while the user speaks (fuettern / naechster) and for the batch
// run over the finished recording or its archive (next_chunk). Without a
// pause in time it cuts at the quietest frame shortly before the limit.
//
// Every call examines at most MAX_CHUNK_S + 1 s beyond `consumed`, on an
// archive and on samples in memory alike, so both cut the same audio the same
// way and an hour of audio costs linear time. The live rest keeps its frame
// levels, so a tick measures only the audio it brought.
namespace quorvel::streaming {

inline constexpr double MIN_CHUNK_S = 4.0;
inline constexpr double NOTBREMSE_SUCHE_S = 2.0;
inline constexpr double MITLAUF_MIN_CHUNK_S = MAX_CHUNK_S - NOTBREMSE_SUCHE_S;

class ChunkPlanner {
 public:
  static constexpr double REST_STIMME_MIN_S = 0.12;

  // `sample_rate` at least 34, so that a frame holds a sample.
  explicit ChunkPlanner(int sample_rate = 16000, std::optional<double> mindest_s = std::nullopt,
                        std::optional<double> ziel_s = std::nullopt);

  // The next piece of a complete recording from `consumed` on, or none.
  std::optional<std::vector<float>> next_chunk(std::span<const float> audio, bool final = false);
  std::optional<std::vector<float>> next_chunk(const aufnahme_speicher::Tonquelle& audio,
                                               bool final = false);

  // Live path: appends a block to the open rest; returns the rest's length.
  std::size_t fuettern(std::span<const float> neu);
  std::optional<std::vector<float>> naechster(bool final = false);

  // True when a last rest holds too little voice to be worth recognising;
  // false (recognise it) whenever it cannot tell.
  bool rest_ist_still(std::span<const float> rest) const noexcept;

  int sr;
  std::size_t consumed = 0;
  std::size_t chunks = 0;
  std::size_t notbremsen = 0;
  std::size_t zielschnitte = 0;
  double mindest_s;
  std::optional<double> ziel_s;

 private:
  std::optional<std::vector<float>> schneiden(std::span<const float> tail, std::span<const double> rms,
                                              bool final, bool eigen);
  std::optional<std::size_t> find_pause_cut(std::span<const double> rms) const;
  std::size_t notbremse_schnitt(std::span<const float> tail, std::size_t grenze,
                                std::optional<double> suche_s = std::nullopt, bool weich = false) noexcept;
  std::vector<float> abschneiden(std::span<const float> tail, std::size_t cut, bool eigen);
  void vorlauf_merken(std::span<const float> chunk);
  std::size_t frame() const;
  std::size_t fenster() const;

  std::vector<float> rest_;
  std::vector<double> rest_rms_;  // levels of the rest's complete frames
  std::vector<double> vorlauf_;
  double vorlauf_pegel_ = 0.0;
};

// RMS of each complete frame of `frame` samples, in double precision.
std::vector<double> frame_levels(std::span<const float> samples, std::size_t frame);

}  // namespace quorvel::streaming
