#include "platform/audio_simulated_pc.h"

#include <algorithm>
#include <stdexcept>

namespace quorvel::platform::audio {

// Re-entrant, so a block callback may stop its own capture; a stop from
// another thread waits for the delivery under way.
struct SimPcTon::Kern {
  std::recursive_mutex sperre;
  std::vector<std::pair<std::uint64_t, DesktopBlock>> offen;
  std::uint64_t naechste = 0;
  std::size_t position = 0;  // frames of the track played so far
  std::vector<bool> ohne_eigenen;
  std::vector<double> wartezeiten;
};

namespace {

class Mitschnitt final : public PcTonMitschnitt {
 public:
  Mitschnitt(std::shared_ptr<SimPcTon::Kern> kern, std::uint64_t id) : kern_(std::move(kern)), id_(id) {}
  ~Mitschnitt() override { stop(); }
  void stop() override {
    std::lock_guard l(kern_->sperre);
    std::erase_if(kern_->offen, [this](const auto& e) { return e.first == id_; });
  }

 private:
  std::shared_ptr<SimPcTon::Kern> kern_;
  std::uint64_t id_;
};

}  // namespace

SimPcTon::SimPcTon() : kern_(std::make_shared<Kern>()) {}

std::unique_ptr<PcTonMitschnitt> SimPcTon::oeffnen(DesktopBlock auf_ton, bool ohne_eigenen_ton, double warte_s) {
  std::lock_guard l(kern_->sperre);
  kern_->ohne_eigenen.push_back(ohne_eigenen_ton);
  kern_->wartezeiten.push_back(warte_s);
  if (oeffnen_scheitert) throw std::runtime_error(*oeffnen_scheitert);
  const std::uint64_t id = kern_->naechste++;
  kern_->offen.emplace_back(id, std::move(auf_ton));
  return std::make_unique<Mitschnitt>(kern_, id);
}

std::size_t SimPcTon::liefern(std::size_t bloecke) {
  std::lock_guard l(kern_->sperre);
  std::size_t geliefert = 0;
  for (std::size_t b = 0; b < bloecke; ++b) {
    std::vector<float> block(block_frames);
    for (std::size_t i = 0; i < block_frames; ++i) block[i] = quelle.probe(kern_->position + i, 0, DESKTOP_RATE);
    kern_->position += block_frames;
    // A callback may end its capture; the copy keeps the walk valid.
    auto empfaenger = kern_->offen;
    for (auto& [id, auf_ton] : empfaenger) {
      const bool noch_offen = std::any_of(kern_->offen.begin(), kern_->offen.end(),
                                          [id = id](const auto& e) { return e.first == id; });
      if (!noch_offen) continue;
      auf_ton(block);
      ++geliefert;
    }
  }
  return geliefert;
}

int SimPcTon::offene() const {
  std::lock_guard l(kern_->sperre);
  return static_cast<int>(kern_->offen.size());
}

std::vector<bool> SimPcTon::ohne_eigenen() const {
  std::lock_guard l(kern_->sperre);
  return kern_->ohne_eigenen;
}

std::vector<double> SimPcTon::wartezeiten() const {
  std::lock_guard l(kern_->sperre);
  return kern_->wartezeiten;
}

}  // namespace quorvel::platform::audio
