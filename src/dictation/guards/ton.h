#pragma once

#include "dictation/audio/aufnahme_speicher.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

// One audio source for the measures: samples in memory, or a long-recording
// archive or a view over one, which is read in slices and never whole.
namespace quorvel::ton {

// Samples of one read: a view into memory, or the samples a slice returned.
class Stueck {
 public:
  explicit Stueck(std::span<const float> view) : view_(view) {}
  explicit Stueck(std::vector<float> owned) : owned_(std::move(owned)), view_(owned_) {}
  Stueck(const Stueck&) = delete;
  Stueck& operator=(const Stueck&) = delete;
  std::span<const float> samples() const { return view_; }

 private:
  std::vector<float> owned_;
  std::span<const float> view_;
};

class Ton {
 public:
  Ton(std::span<const float> samples) : memory_(samples) {}  // NOLINT: samples are audio
  // The source must outlive this object (views made here are kept alive).
  Ton(const aufnahme_speicher::Tonquelle& quelle) : quelle_(&quelle) {}  // NOLINT

  std::size_t laenge() const { return quelle_ ? quelle_->laenge() : memory_.size(); }
  bool ist_archiv() const { return quelle_ != nullptr; }
  // Samples [start, end), both within the length; errors of a read pass on.
  Stueck lies(std::size_t start, std::size_t end) const;
  // All but the last `k` samples: a view for an archive, reading nothing.
  Ton ohne_ende(std::size_t k) const;

 private:
  std::span<const float> memory_;
  const aufnahme_speicher::Tonquelle* quelle_ = nullptr;
  std::shared_ptr<const aufnahme_speicher::TonAusschnitt> view_;
};

}  // namespace quorvel::ton
