#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "dictation/audio/ton_speicher.h"

// The sealed archive of one long recording (mono 32-bit float samples kept
// outside memory) and bounded views over it. Both are audio sources that
// readers slice without ever loading an hour of audio at once.
namespace quorvel::aufnahme_speicher {

using SpeicherFehler = audio::SpeicherFehler;

// Longest stretch one read may cover.
inline constexpr double MAX_LESUNG_S = 60.0;

class TonAusschnitt;

class Tonquelle {
 public:
  virtual ~Tonquelle() = default;
  virtual std::size_t laenge() const = 0;
  virtual int sample_rate() const = 0;
  // Samples [start, end) clipped as a slice is (negative counts from the
  // end); throws SpeicherFehler "Ton nur abschnittsweise lesen" for more than
  // MAX_LESUNG_S of audio, and whatever a failing read throws.
  virtual std::vector<float> slice(std::int64_t start, std::int64_t end) const = 0;
  // A narrower view [start, end) counted from this source's start (end none:
  // up to this source's length); reads nothing.
  virtual TonAusschnitt view(std::size_t start = 0,
                             std::optional<std::size_t> end = std::nullopt) const = 0;
};

class TonProtokoll : public Tonquelle, public std::enable_shared_from_this<TonProtokoll> {
 public:
  virtual const std::filesystem::path& directory() const = 0;
  std::vector<float> slice(std::int64_t start, std::int64_t end) const final;
  TonAusschnitt view(std::size_t start = 0,
                     std::optional<std::size_t> end = std::nullopt) const final;

 protected:
  // Samples [start, end) of the stored sections; both already clipped.
  virtual std::vector<float> lies(std::size_t start, std::size_t end) const = 0;
};

// Views keep their archive alive.
class TonAusschnitt : public Tonquelle {
 public:
  TonAusschnitt(std::shared_ptr<const TonProtokoll> source, std::size_t start, std::size_t end);

  const std::shared_ptr<const TonProtokoll>& source() const { return source_; }
  std::size_t laenge() const override { return end_ - start_; }
  int sample_rate() const override { return source_->sample_rate(); }
  std::vector<float> slice(std::int64_t start, std::int64_t end) const override;
  TonAusschnitt view(std::size_t start = 0,
                     std::optional<std::size_t> end = std::nullopt) const override;

 private:
  std::shared_ptr<const TonProtokoll> source_;
  std::size_t start_;
  std::size_t end_;
};

// Python's slice clipping of [start, end) against `length`.
std::pair<std::size_t, std::size_t> clip(std::int64_t start, std::int64_t end, std::size_t length);

}  // namespace quorvel::aufnahme_speicher
