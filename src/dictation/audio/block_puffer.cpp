#include "dictation/audio/block_puffer.h"

namespace quorvel::audio {

void BlockPuffer::anlegen(std::size_t samples, std::size_t bloecke) {
  samples_.assign(samples, 0.0f);
  eintraege_.assign(bloecke, Eintrag{});
  s_kopf_ = s_ende_ = e_kopf_ = e_ende_ = 0;
}

bool BlockPuffer::schreiben(const float* daten, std::size_t frames, int kanaele) noexcept {
  const std::size_t n = frames * static_cast<std::size_t>(kanaele);
  const std::uint64_t s_kopf = s_kopf_.load(std::memory_order_relaxed);
  const std::uint64_t e_kopf = e_kopf_.load(std::memory_order_relaxed);
  if (e_kopf - e_ende_.load(std::memory_order_acquire) >= eintraege_.size()) return false;
  if (samples_.size() - (s_kopf - s_ende_.load(std::memory_order_acquire)) < n) return false;
  for (std::size_t i = 0; i < n; ++i) samples_[(s_kopf + i) % samples_.size()] = daten[i];
  eintraege_[e_kopf % eintraege_.size()] = {s_kopf, frames, kanaele};
  s_kopf_.store(s_kopf + n, std::memory_order_release);
  e_kopf_.store(e_kopf + 1, std::memory_order_release);
  return true;
}

std::vector<BlockRef> BlockPuffer::abholen() {
  std::vector<BlockRef> out;
  const std::uint64_t e_kopf = e_kopf_.load(std::memory_order_acquire);
  for (std::uint64_t e = e_ende_.load(std::memory_order_relaxed); e < e_kopf; ++e) {
    const Eintrag& ein = eintraege_[e % eintraege_.size()];
    auto block = std::make_shared<Block>();
    block->frames = ein.frames;
    block->kanaele = ein.kanaele;
    const std::size_t n = ein.frames * static_cast<std::size_t>(ein.kanaele);
    block->daten.resize(n);
    for (std::size_t i = 0; i < n; ++i) block->daten[i] = samples_[(ein.ab + i) % samples_.size()];
    out.push_back(std::move(block));
    s_ende_.store(ein.ab + n, std::memory_order_release);
    e_ende_.store(e + 1, std::memory_order_release);
  }
  return out;
}

}  // namespace quorvel::audio
