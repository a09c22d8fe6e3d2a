#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/crypto_store.h"
#include "dictation/audio/ton_archiv.h"

namespace quorvel::aufnahme_speicher {

std::vector<float> TonArchiv::read(std::int64_t start, std::int64_t end) {
  std::lock_guard l(_lock);
  const std::int64_t n = _count;
  start = std::max<std::int64_t>(0, std::min(start, n));
  end = std::max(start, std::min(end, n));
  if (end == start) return {};
  if (end - start > static_cast<std::int64_t>(sample_rate_) * 60) {
    throw audio::SpeicherFehler("Ton nur abschnittsweise lesen");
  }
  auto it = index_.upper_bound(start);
  if (it == index_.begin()) throw audio::SpeicherFehler("Tonabschnitt fehlt");
  --it;
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(end - start));
  for (; it != index_.end() && it->first < end; ++it) {
    const satz::Zeile& z = it->second;
    const std::int64_t lo = std::max(start, z.start) - z.start, hi = std::min(end, z.start + z.count) - z.start;
    if (hi <= lo) continue;
    const Samples teil = _block(z);
    out.insert(out.end(), teil->begin() + lo, teil->begin() + hi);
  }
  if (static_cast<std::int64_t>(out.size()) != end - start) throw audio::SpeicherFehler("Tonabschnitt fehlt");
  return out;
}

TonArchiv::Samples TonArchiv::_block(const satz::Zeile& z) {
  if (auto k = _klar.find(z.start); k != _klar.end() && static_cast<std::int64_t>(k->second->size()) == z.count) {
    return k->second;
  }
  if (auto c = std::find_if(_cache.begin(), _cache.end(), [&](const auto& e) { return e.first == z.start; });
      c != _cache.end()) {
    auto eintrag = std::move(*c);
    _cache.erase(c);
    _cache.push_back(std::move(eintrag));
    return _cache.back().second;
  }
  // A row is believed only where its record header says the same: any other
  // payload of this owner would unseal and pass off its samples as these.
  std::optional<std::vector<std::uint8_t>> klar;
  if (satz::kopf_passt(_file, z)) {
    const auto sealed = satz::lesen(_file, z.offset, static_cast<std::size_t>(z.sealed_len));
    if (static_cast<std::int64_t>(sealed.size()) == z.sealed_len) klar = crypto_store::dpapi(sealed, false, _entropy);
  }
  auto samples = klar ? satz::als_samples(*klar, z.count) : std::nullopt;
  if (!samples) throw audio::SpeicherFehler("Tonabschnitt " + std::to_string(z.start) + " nicht lesbar");
  _cache.emplace_back(z.start, std::make_shared<const std::vector<float>>(std::move(*samples)));
  if (_cache.size() > 4) _cache.erase(_cache.begin());
  return _cache.back().second;
}

std::vector<float> TonArchiv::alles(double hoechstens_s) {
  const std::int64_t n = _count;
  if (n > static_cast<std::int64_t>(hoechstens_s * sample_rate_)) {
    throw audio::SpeicherFehler("Aufnahme zu lang für ein Stück");
  }
  const std::int64_t schritt = static_cast<std::int64_t>(sample_rate_) * 60;
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; i += schritt) {
    const auto teil = read(i, std::min(i + schritt, _count.load()));
    out.insert(out.end(), teil.begin(), teil.end());
  }
  return out;
}

std::vector<float> TonArchiv::als_array() {
  if (_count > static_cast<std::int64_t>(sample_rate_) * 60) {
    throw audio::SpeicherFehler("Lange Aufnahme darf nicht komplett in RAM geladen werden");
  }
  return read(0, _count);
}

double TonArchiv::at(std::int64_t i) {
  const std::int64_t n = _count;
  if (i < 0) i += n;
  if (i < 0 || i >= n) throw std::out_of_range(std::to_string(i));
  return read(i, i + 1).at(0);
}

std::vector<float> TonArchiv::lies(std::size_t start, std::size_t end) const {
  // Reads change only the cache; the archive itself stays as it was.
  return const_cast<TonArchiv*>(this)->read(static_cast<std::int64_t>(start), static_cast<std::int64_t>(end));
}

void TonArchiv::_klar_merken(std::int64_t start, std::span<const float> arr) {
  const auto bytes = static_cast<std::int64_t>(arr.size_bytes());
  if (_klar_max <= 0 || bytes > _klar_max) return;
  _klar[start] = std::make_shared<const std::vector<float>>(arr.begin(), arr.end());
  _klar_bytes += bytes;
  while (_klar_bytes > _klar_max && !_klar.empty()) {
    _klar_bytes -= static_cast<std::int64_t>(_klar.begin()->second->size() * sizeof(float));
    _klar.erase(_klar.begin());
  }
}

audio::KlarKopie TonArchiv::klar_abgeben() {
  std::lock_guard l(_lock);
  audio::KlarKopie out;
  for (auto& [start, ton] : _klar) out.abschnitte.emplace_back(start, std::move(ton));
  out.bytes = static_cast<std::size_t>(_klar_bytes);
  out.budget = static_cast<std::size_t>(_klar_max);
  _klar.clear();
  _klar_bytes = 0;
  return out;
}

void TonArchiv::klar_uebernehmen(audio::KlarKopie abgabe) {
  std::lock_guard l(_lock);
  _klar_max = std::max(_klar_max, static_cast<std::int64_t>(abgabe.budget));
  for (auto& [start, ton] : abgabe.abschnitte) {
    const auto z = index_.find(start);
    if (!ton || z == index_.end() || z->second.count != static_cast<std::int64_t>(ton->size())) continue;
    _klar_bytes += static_cast<std::int64_t>(ton->size() * sizeof(float));
    _klar[start] = std::move(ton);
  }
}

void TonArchiv::klar_freigeben() {
  std::lock_guard l(_lock);
  _klar.clear();
  _klar_bytes = 0;
}

}  // namespace quorvel::aufnahme_speicher
