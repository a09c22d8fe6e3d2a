#include "sessions/sitzung/spur.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "sessions/audio/sitzung_ton/pegel.h"
#include "sessions/sitzung/erkennung_mitlauf.h"

namespace quorvel::sitzung {

Spur::Spur(std::string name, Ablage lager, int kanaele, std::shared_ptr<sitzung_ton::PegelZaehler> zaehler,
           std::shared_ptr<ErkennungMitlauf> mitlauf)
    : name_(std::move(name)),
      lager_(std::move(lager)),
      kanaele_(kanaele),
      zaehler_(std::move(zaehler)),
      mitlauf_(std::move(mitlauf)) {
  if (kanaele_ != 1 && kanaele_ != 2) throw std::invalid_argument("kanaele must be 1 or 2");
  if (!lager_) throw std::invalid_argument("track without a store");
}

Spur::~Spur() = default;

void Spur::nimm(std::span<const float> block, int kanaele_ein) {
  if (kanaele_ein != 1 && kanaele_ein != 2) throw std::invalid_argument("kanaele must be 1 or 2");
  const std::size_t rahmen = block.size() / static_cast<std::size_t>(kanaele_ein);
  if (rahmen == 0) return;
  std::vector<float> x;
  if (kanaele_ein == kanaele_) {
    x.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(rahmen * static_cast<std::size_t>(kanaele_)));
  } else if (kanaele_ == 2) {
    x.resize(rahmen * 2);
    for (std::size_t i = 0; i < rahmen; ++i) x[2 * i] = x[2 * i + 1] = block[i];
  } else {
    x.resize(rahmen);
    for (std::size_t i = 0; i < rahmen; ++i) x[i] = 0.5f * (block[2 * i] + block[2 * i + 1]);
  }
  double spitze = 0.0;
  for (float v : x) spitze = std::max(spitze, static_cast<double>(std::fabs(v)));
  const auto n = static_cast<std::int64_t>(rahmen);
  std::lock_guard g(lock_);
  teile_.push_back(std::move(x));
  n_ += n;
  gesamt_ += n;
  spitze_ = std::max(spitze_, spitze);
}

void Spur::stille(std::int64_t n) {
  const std::int64_t stueck = static_cast<std::int64_t>(STILLE_STUECK_S) * RATE;
  while (n > 0) {
    const std::int64_t k = std::min(n, stueck);
    nimm(std::vector<float>(static_cast<std::size_t>(k * kanaele_), 0.0f), kanaele_);
    n -= k;
  }
}

double Spur::pegel() noexcept {
  double v;
  {
    std::lock_guard g(lock_);
    v = spitze_;
    spitze_ = 0.0;
  }
  return std::min(1.0, v);
}

nlohmann::ordered_json Spur::pegel_stand() const {
  if (!zaehler_) return nlohmann::ordered_json::object();
  std::lock_guard z(zaehler_lock_);
  return zaehler_->stand();
}

std::int64_t Spur::ausstehend() const {
  std::lock_guard g(lock_);
  return n_;
}

void Spur::sichere(bool alles) {
  // A late pass of the writer thread and the finishing pass must not reach
  // the store in the opposite order from the one they took their pieces in.
  std::lock_guard pass(pass_);
  std::vector<std::vector<float>> teile;
  {
    std::lock_guard g(lock_);
    const auto mindestens = static_cast<std::int64_t>(STUECK_S * RATE);
    if (n_ == 0 || (!alles && n_ < mindestens)) return;
    teile.swap(teile_);
    n_ = 0;
  }
  std::vector<float> verbunden;
  std::span<const float> block;
  try {
    if (teile.size() == 1) {
      block = teile.front();
    } else {
      std::size_t werte = 0;
      for (const auto& t : teile) werte += t.size();
      verbunden.reserve(werte);
      for (const auto& t : teile) verbunden.insert(verbunden.end(), t.begin(), t.end());
      block = verbunden;
    }
    lager_(block);
  } catch (...) {
    std::int64_t zurueck = 0;
    for (const auto& t : teile) zurueck += static_cast<std::int64_t>(t.size()) / kanaele_;
    std::lock_guard g(lock_);
    teile_.insert(teile_.begin(), std::make_move_iterator(teile.begin()), std::make_move_iterator(teile.end()));
    n_ += zurueck;
    throw;
  }
  // Both see a block only once it is on disk. The follower folds stereo
  // itself; the level counter is on the one-channel track only.
  if (zaehler_) {
    std::lock_guard z(zaehler_lock_);
    zaehler_->nimm(block);
  }
  if (mitlauf_) mitlauf_->nimm(name_, block, kanaele_);
}

}  // namespace quorvel::sitzung
