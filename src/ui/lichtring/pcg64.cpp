#include "ui/lichtring/pcg64.h"

#include <vector>

namespace quorvel::ui_qml::lichtkreis {
namespace {

constexpr std::uint32_t INIT_A = 0x43b0d7e5;
constexpr std::uint32_t MULT_A = 0x931e8875;
constexpr std::uint32_t INIT_B = 0x8b51f9dd;
constexpr std::uint32_t MULT_B = 0x58f38ded;
constexpr std::uint32_t MIX_MULT_L = 0xca01f9dd;
constexpr std::uint32_t MIX_MULT_R = 0x4973f715;
constexpr int XSHIFT = 16;
constexpr std::size_t POOL = 4;

std::uint32_t hashmix(std::uint32_t wert, std::uint32_t& hash_const) {
  wert ^= hash_const;
  hash_const *= MULT_A;
  wert *= hash_const;
  wert ^= wert >> XSHIFT;
  return wert;
}

std::uint32_t mix(std::uint32_t x, std::uint32_t y) {
  std::uint32_t r = MIX_MULT_L * x - MIX_MULT_R * y;
  r ^= r >> XSHIFT;
  return r;
}

}  // namespace

std::array<std::uint64_t, 4> Pcg64::saatfolge(std::uint64_t saat) {
  // The seed as 32-bit words, least significant first (at least one word).
  std::vector<std::uint32_t> entropie;
  do {
    entropie.push_back(static_cast<std::uint32_t>(saat));
    saat >>= 32;
  } while (saat != 0);

  std::array<std::uint32_t, POOL> pool{};
  std::uint32_t hc = INIT_A;
  for (std::size_t i = 0; i < POOL; ++i) pool[i] = hashmix(i < entropie.size() ? entropie[i] : 0, hc);
  for (std::size_t quelle = 0; quelle < POOL; ++quelle) {
    for (std::size_t ziel = 0; ziel < POOL; ++ziel) {
      if (quelle != ziel) pool[ziel] = mix(pool[ziel], hashmix(pool[quelle], hc));
    }
  }
  for (std::size_t quelle = POOL; quelle < entropie.size(); ++quelle) {
    for (std::size_t ziel = 0; ziel < POOL; ++ziel) pool[ziel] = mix(pool[ziel], hashmix(entropie[quelle], hc));
  }

  std::array<std::uint32_t, 8> worte{};
  std::uint32_t hb = INIT_B;
  for (std::size_t i = 0; i < worte.size(); ++i) {
    std::uint32_t w = pool[i % POOL];
    w ^= hb;
    hb *= MULT_B;
    w *= hb;
    w ^= w >> XSHIFT;
    worte[i] = w;
  }
  std::array<std::uint64_t, 4> aus{};
  for (std::size_t i = 0; i < aus.size(); ++i) {
    aus[i] = static_cast<std::uint64_t>(worte[2 * i]) | (static_cast<std::uint64_t>(worte[2 * i + 1]) << 32);
  }
  return aus;
}

Pcg64::Pcg64(std::uint64_t saat) {
  const auto w = saatfolge(saat);
  const u128 start = (static_cast<u128>(w[0]) << 64) | w[1];
  const u128 folge = (static_cast<u128>(w[2]) << 64) | w[3];
  zustand_ = 0;
  inc_ = (folge << 1) | 1;
  schritt();
  zustand_ += start;
  schritt();
}

std::uint64_t Pcg64::next64() {
  schritt();
  const auto hoch = static_cast<std::uint64_t>(zustand_ >> 64);
  const auto tief = static_cast<std::uint64_t>(zustand_);
  const unsigned dreh = static_cast<unsigned>(zustand_ >> 122);
  const std::uint64_t x = hoch ^ tief;
  return (x >> dreh) | (x << ((64 - dreh) & 63));
}

std::uint32_t Pcg64::next32() {
  if (halb_da_) {
    halb_da_ = false;
    return halb_;
  }
  const std::uint64_t x = next64();
  halb_da_ = true;
  halb_ = static_cast<std::uint32_t>(x >> 32);
  return static_cast<std::uint32_t>(x);
}

}  // namespace quorvel::ui_qml::lichtkreis
