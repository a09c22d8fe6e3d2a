#include "sessions/sitzung_erkennung/pegel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

namespace quorvel::sitzung_erkennung {

namespace {

constexpr std::int64_t SCHRITT = RAHMEN * 1000;  // 30 s of audio per step

// `n` bytes from `pos`, fewer where the file ends.
std::string lies_bytes(std::istream& f, std::int64_t pos, std::int64_t n) {
  f.clear();
  f.seekg(pos);
  std::string roh(static_cast<std::size_t>(std::max<std::int64_t>(0, n)), '\0');
  if (!f) return {};
  f.read(roh.data(), static_cast<std::streamsize>(roh.size()));
  if (f.bad()) throw std::system_error(errno, std::generic_category(), "Aufnahme nicht lesbar");
  roh.resize(static_cast<std::size_t>(f.gcount()));
  return roh;
}

std::int16_t wert(const std::string& roh, std::size_t i) {
  const auto lo = static_cast<std::uint8_t>(roh[2 * i]);
  const auto hi = static_cast<std::uint8_t>(roh[2 * i + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

}  // namespace

Datei _oeffne(const std::filesystem::path& datei) {
  Datei d;
  d.f.open(datei, std::ios::binary);
  if (!d.f) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "Aufnahme nicht lesbar");
  // A throw from here on closes the file with `d`.
  d.kopf = sitzung_spieler::lies_kopf(d.f);
  if (d.kopf.rate != RATE || d.kopf.bits != 16) {
    throw FalscheRate(std::to_string(d.kopf.rate) + " Hz, " + std::to_string(d.kopf.bits) + " Bit statt " +
                      std::to_string(RATE) + " Hz, 16 Bit");
  }
  return d;
}

std::vector<std::string> _spurnamen(std::int64_t kanaele, const std::optional<std::vector<std::string>>& spuren) {
  std::vector<std::string> n = spuren && !spuren->empty() ? *spuren : std::vector<std::string>{SPUR_MIKRO, SPUR_DESKTOP};
  for (auto i = static_cast<std::int64_t>(n.size()); i < kanaele; ++i) n.push_back("spur" + std::to_string(i + 1));
  n.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, kanaele)));
  return n;
}

std::vector<float> _lies_ton(std::istream& f, const TonKopf& kopf, std::int64_t kanal, std::int64_t a, std::int64_t b) {
  std::vector<float> aus(static_cast<std::size_t>(std::max<std::int64_t>(0, b - a)), 0.0f);
  if (aus.empty()) return aus;
  const std::string roh = lies_bytes(f, kopf.anfang + a * kopf.block, (b - a) * kopf.block);
  const std::size_t k = static_cast<std::size_t>(kopf.kanaele);
  const std::size_t rahmen = roh.size() / 2 / k;
  for (std::size_t i = 0; i < rahmen && i < aus.size(); ++i) {
    aus[i] = static_cast<float>(wert(roh, i * k + static_cast<std::size_t>(kanal)) / 32768.0);
  }
  return aus;
}

Pegel _pegel(std::istream& f, const TonKopf& kopf, const Fortschritt& fortschritt, const Abbruch& abbruch) {
  Pegel p;
  p.kanaele = kopf.kanaele;
  p.fenster = (kopf.rahmen + RAHMEN - 1) / RAHMEN;
  p.werte.assign(static_cast<std::size_t>(p.kanaele * p.fenster), 0.0f);
  const std::size_t k = static_cast<std::size_t>(kopf.kanaele);
  for (std::int64_t a = 0; a < kopf.rahmen; a += SCHRITT) {
    if (abbruch && abbruch()) throw Abgebrochen();
    const std::int64_t b = std::min(kopf.rahmen, a + SCHRITT);
    const std::string roh = lies_bytes(f, kopf.anfang + a * kopf.block, (b - a) * kopf.block);
    const std::size_t da = roh.size() / 2 / k;
    if (da == 0) break;
    const std::size_t fenster = (da + RAHMEN - 1) / RAHMEN;
    for (std::size_t kanal = 0; kanal < k; ++kanal) {
      float* zeile = p.werte.data() + static_cast<std::int64_t>(kanal) * p.fenster + a / RAHMEN;
      for (std::size_t w = 0; w < fenster; ++w) {
        // The mean over the whole window, zeros past the data included.
        float summe = 0.0f;
        const std::size_t ende = std::min(da, (w + 1) * RAHMEN);
        for (std::size_t i = w * RAHMEN; i < ende; ++i) {
          const float s = static_cast<float>(wert(roh, i * k + kanal));
          summe += s * s;
        }
        zeile[w] = std::sqrt(summe / static_cast<float>(RAHMEN)) / 32768.0f;
      }
    }
    if (fortschritt) fortschritt(static_cast<double>(b) / static_cast<double>(kopf.rahmen));
  }
  return p;
}

std::optional<double> _schwelle(std::span<const float> pegel) {
  if (pegel.empty()) return std::nullopt;
  const double spitze = *std::max_element(pegel.begin(), pegel.end());
  if (!std::isfinite(spitze) || spitze < STILLE_ABS) return std::nullopt;
  std::vector<float> s(pegel.begin(), pegel.end());
  std::sort(s.begin(), s.end());
  const double pos = 0.1 * static_cast<double>(s.size() - 1);
  const auto u = static_cast<std::size_t>(std::floor(pos));
  const std::size_t o = std::min(u + 1, s.size() - 1);
  const double grund = static_cast<double>(s[u]) + (static_cast<double>(s[o]) - s[u]) * (pos - static_cast<double>(u));
  return std::min(std::max(STILLE_ABS, 3.0 * grund), std::max(STILLE_ABS, 0.1 * spitze));
}

std::vector<std::pair<std::int64_t, std::int64_t>> _inseln(std::span<const float> pegel, double schwelle) {
  const auto n = static_cast<std::int64_t>(pegel.size());
  const float grenze = static_cast<float>(schwelle);
  const std::int64_t polster =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(POLSTER_S * RATE / RAHMEN)));
  std::vector<std::pair<std::int64_t, std::int64_t>> aus;
  std::int64_t i = 0;
  while (i < n) {
    if (!(pegel[static_cast<std::size_t>(i)] >= grenze)) {
      ++i;
      continue;
    }
    std::int64_t j = i;
    while (j < n && pegel[static_cast<std::size_t>(j)] >= grenze) ++j;
    if (j - i >= MIN_LAUT_RAHMEN) {
      const std::int64_t a = std::max<std::int64_t>(0, i - polster), b = std::min(n, j + polster);
      if (!aus.empty() && a <= aus.back().second) {
        aus.back().second = std::max(aus.back().second, b);
      } else {
        aus.emplace_back(a, b);
      }
    }
    i = j;
  }
  return aus;
}

}  // namespace quorvel::sitzung_erkennung
