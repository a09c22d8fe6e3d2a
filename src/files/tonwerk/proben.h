#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

namespace quorvel::tonwerk {

// Planar 32-bit samples [kanaele, laenge]: one row per channel, every row
// of the same length.
class Proben {
 public:
  Proben() : zeilen_(1) {}
  explicit Proben(int kanaele, std::size_t laenge = 0, float wert = 0.0F)
      : zeilen_(static_cast<std::size_t>(kanaele < 1 ? 1 : kanaele), std::vector<float>(laenge, wert)) {}
  // A mono row.
  static Proben mono(std::span<const float> x) {
    Proben p(1);
    p.zeilen_[0].assign(x.begin(), x.end());
    return p;
  }
  // Rows of unequal length are refused.
  static Proben aus_zeilen(std::vector<std::vector<float>> zeilen) {
    if (zeilen.empty()) throw std::invalid_argument("Proben ohne Kanal");
    for (const auto& z : zeilen)
      if (z.size() != zeilen[0].size()) throw std::invalid_argument("Proben mit ungleichen Zeilen");
    Proben p;
    p.zeilen_ = std::move(zeilen);
    return p;
  }

  int kanaele() const { return static_cast<int>(zeilen_.size()); }
  std::size_t laenge() const { return zeilen_[0].size(); }
  bool leer() const { return laenge() == 0; }
  std::vector<float>& zeile(int c) { return zeilen_.at(static_cast<std::size_t>(c)); }
  const std::vector<float>& zeile(int c) const { return zeilen_.at(static_cast<std::size_t>(c)); }

  // Appends `b` along the time axis; another channel count is refused and
  // leaves this buffer as it was.
  void anhaengen(const Proben& b) {
    if (b.kanaele() != kanaele()) throw std::invalid_argument("Kanalzahl passt nicht");
    for (std::size_t c = 0; c < zeilen_.size(); ++c)
      zeilen_[c].insert(zeilen_[c].end(), b.zeilen_[c].begin(), b.zeilen_[c].end());
  }
  void nullen_anhaengen(std::size_t n) {
    for (auto& z : zeilen_) z.resize(z.size() + n, 0.0F);
  }
  // Drops the first `n` samples of every row.
  void vorne_weg(std::size_t n) {
    for (auto& z : zeilen_) z.erase(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n < z.size() ? n : z.size()));
  }
  // Keeps the first `n` samples of every row.
  void kuerzen(std::size_t n) {
    for (auto& z : zeilen_)
      if (z.size() > n) z.resize(n);
  }

 private:
  std::vector<std::vector<float>> zeilen_;
};

}  // namespace quorvel::tonwerk
