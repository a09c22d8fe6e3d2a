#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The hand-over from the audio callback to the rest of the recorder: a
// single-producer, single-consumer ring allocated before the stream starts.
// Writing allocates nothing and takes no lock.
namespace quorvel::audio {

// One recorded block: `frames` rows of `kanaele` interleaved samples. Never
// changed once stored, so lists of blocks share them.
struct Block {
  std::size_t frames = 0;
  int kanaele = 1;
  std::vector<float> daten;
  float erster(std::size_t frame) const { return daten[frame * static_cast<std::size_t>(kanaele)]; }
};
using BlockRef = std::shared_ptr<const Block>;

class BlockPuffer {
 public:
  // Not while a producer or consumer runs.
  void anlegen(std::size_t samples, std::size_t bloecke);
  // Producer: false when the ring is full (the block is not taken).
  bool schreiben(const float* daten, std::size_t frames, int kanaele) noexcept;
  // Consumer: every block written so far, oldest first.
  std::vector<BlockRef> abholen();

 private:
  struct Eintrag {
    std::uint64_t ab = 0;
    std::size_t frames = 0;
    int kanaele = 1;
  };
  std::vector<float> samples_;
  std::vector<Eintrag> eintraege_;
  std::atomic<std::uint64_t> s_kopf_{0}, s_ende_{0}, e_kopf_{0}, e_ende_{0};
};

}  // namespace quorvel::audio
