#include "sessions/sitzung/erkennung_mitlauf.h"

#include <algorithm>
#include <stdexcept>

#include "core/logging.h"
#include "sessions/sitzung/mischung.h"
#include "sessions/sitzung/ordner.h"

namespace quorvel::sitzung {
namespace {

logging::Channel& log() { return logging::get("sitzung"); }

std::vector<float> mono(std::span<const float> ton, int kanaele) {
  if (kanaele == 1) return {ton.begin(), ton.end()};
  if (kanaele != 2 || ton.size() % 2 != 0) throw std::invalid_argument("Stück mit unerwarteter Kanalzahl");
  std::vector<float> x(ton.size() / 2);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = (ton[2 * i] + ton[2 * i + 1]) / 2.0f;
  return x;
}

}  // namespace

ErkennungMitlauf::ErkennungMitlauf(std::filesystem::path pfad, std::vector<std::string> namen)
    : pfad_(std::move(pfad)), namen_(std::move(namen)) {
  if (namen_.empty()) throw std::invalid_argument("keine Spur");
  for (const auto& n : namen_) {
    um_.emplace(n, sitzung_ton::Umrechner(RATE, ERKENNUNG_RATE, 1));
    wartet_[n];
  }
  sitzung_ton::WavOptionen art;
  art.bits = 16;
  art.zwischen = MITLAUF_ENDUNG;
  ziel_ = std::make_unique<sitzung_ton::WavSchreiber>(pfad_, static_cast<int>(namen_.size()), ERKENNUNG_RATE, 0, art);
}

void ErkennungMitlauf::nimm(const std::string& name, std::span<const float> ton, int kanaele, bool final) noexcept {
  std::lock_guard l(lock_);
  if (kaputt_) return;
  try {
    auto um = um_.find(name);
    if (um == um_.end()) throw std::invalid_argument("unbekannte Spur");
    const std::vector<float> x = um->second.gib(mono(ton, kanaele), final);
    auto& w = wartet_[name];
    w.insert(w.end(), x.begin(), x.end());
    schreibe(false);
  } catch (const std::exception& e) {
    log().warning("Spuren der Erkennung laufen nicht mehr mit: {}", e.what());
    verwirf();
  }
}

void ErkennungMitlauf::schreibe(bool alles) {
  std::size_t n = alles ? 0 : SIZE_MAX;
  for (const auto& name : namen_) {
    const std::size_t z = wartet_[name].size();
    n = alles ? std::max(n, z) : std::min(n, z);
  }
  if (n == 0 || n == SIZE_MAX) return;
  const std::size_t k_n = namen_.size();
  std::vector<float> block(n * k_n, 0.0f);
  for (std::size_t k = 0; k < k_n; ++k) {
    auto& w = wartet_[namen_[k]];
    const std::size_t m = std::min(n, w.size());
    for (std::size_t r = 0; r < m; ++r) block[r * k_n + k] = w[r];
    w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(m));
  }
  ziel_->schreibe(block);
  rahmen_ += static_cast<std::int64_t>(n);
}

std::int64_t ErkennungMitlauf::fertig() noexcept {
  std::lock_guard l(lock_);
  if (kaputt_) return 0;
  try {
    for (const auto& name : namen_) {
      nimm(name, {}, 1, true);
      if (kaputt_) return 0;
    }
    schreibe(true);
    ziel_->fertig(static_cast<std::uint64_t>(rahmen_));
    kaputt_ = true;
    return rahmen_;
  } catch (const std::exception& e) {
    log().warning("Spuren der Erkennung nicht fertig geschrieben: {}", e.what());
    verwirf();
    return 0;
  }
}

void ErkennungMitlauf::verwirf() noexcept {
  std::lock_guard l(lock_);
  const bool offen = !kaputt_;
  kaputt_ = true;
  if (!offen || !ziel_) return;
  try {
    ziel_->verwirf();
  } catch (...) {
    // the write lock's refusal or a vanished folder: nothing left to do
  }
}

}  // namespace quorvel::sitzung
