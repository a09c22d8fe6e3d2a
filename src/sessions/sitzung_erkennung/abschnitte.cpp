#include "sessions/sitzung_erkennung/abschnitte.h"

#include <algorithm>
#include <tuple>

namespace quorvel::sitzung_erkennung {

namespace {

const std::int64_t KURZ = static_cast<std::int64_t>(ZIEL_MIN_S * RATE / RAHMEN);      // 666 windows
const std::int64_t LANG = static_cast<std::int64_t>(ZIEL_MAX_S * RATE / RAHMEN);      // 1000
const std::int64_t PAUSE = static_cast<std::int64_t>(PAUSE_TRENNT_S * RATE / RAHMEN);  // 133

}  // namespace

Fenster _teile_lange(const Fenster& inseln, std::span<const float> pegel) {
  const auto n = static_cast<std::int64_t>(pegel.size());
  // Smoothed over seven windows, so a cut falls between words, not into one.
  std::vector<float> glatt(pegel.size(), 0.0f);
  for (std::int64_t i = 0; i < n; ++i) {
    float s = 0.0f;
    for (std::int64_t j = std::max<std::int64_t>(0, i - 3); j <= std::min(n - 1, i + 3); ++j) {
      s += pegel[static_cast<std::size_t>(j)];
    }
    glatt[static_cast<std::size_t>(i)] = s / 7.0f;
  }
  Fenster aus;
  for (auto [a, b] : inseln) {
    while (b - a > LANG) {
      std::int64_t schnitt = a + KURZ;
      for (std::int64_t w = a + KURZ; w <= a + LANG - 1; ++w) {
        if (glatt[static_cast<std::size_t>(w)] < glatt[static_cast<std::size_t>(schnitt)]) schnitt = w;
      }
      aus.emplace_back(a, schnitt);
      a = schnitt;
    }
    aus.emplace_back(a, b);
  }
  return aus;
}

Fenster _packe(const Fenster& stuecke) {
  Fenster aus;
  for (const auto& [a, b] : stuecke) {
    if (!aus.empty() && a - aus.back().second < PAUSE && b - aus.back().first <= LANG) {
      aus.back().second = b;
    } else {
      aus.emplace_back(a, b);
    }
  }
  return aus;
}

std::vector<Abschnitt> bilde_abschnitte(const std::filesystem::path& datei,
                                        const std::optional<std::vector<std::string>>& spuren,
                                        const Fortschritt& fortschritt, const Abbruch& abbruch) {
  Pegel pegel;
  TonKopf kopf;
  {
    Datei d = _oeffne(datei);
    kopf = d.kopf;
    pegel = _pegel(d.f, kopf, fortschritt, abbruch);
  }  // closed before the segmenting, on success and on failure alike
  const auto namen = _spurnamen(kopf.kanaele, spuren);
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> kandidaten;  // a, kanal, b
  for (std::int64_t k = 0; k < kopf.kanaele; ++k) {
    const auto zeile = pegel.zeile(k);
    const auto schwelle = _schwelle(zeile);
    if (!schwelle) continue;
    for (const auto& [a, b] : _packe(_teile_lange(_inseln(zeile, *schwelle), zeile))) {
      kandidaten.emplace_back(a * RAHMEN, k, std::min(b * RAHMEN, kopf.rahmen));
    }
  }
  std::sort(kandidaten.begin(), kandidaten.end(),
            [](const auto& x, const auto& y) { return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y)); });
  std::vector<Abschnitt> aus;
  for (std::size_t nr = 0; nr < kandidaten.size(); ++nr) {
    const auto& [a, k, b] = kandidaten[nr];
    // An empty candidate keeps its number: nothing else takes it.
    if (b > a) aus.push_back({static_cast<std::int64_t>(nr), namen[static_cast<std::size_t>(k)], a, b});
  }
  return aus;
}

std::vector<std::pair<std::string, double>> sprechzeit_s(const std::vector<Abschnitt>& abschnitte) {
  std::vector<std::pair<std::string, double>> aus;
  for (const auto& s : abschnitte) {
    auto it = std::find_if(aus.begin(), aus.end(), [&](const auto& e) { return e.first == s.spur; });
    if (it == aus.end()) it = aus.insert(aus.end(), {s.spur, 0.0});
    it->second += static_cast<double>(s.b - s.a) / static_cast<double>(RATE);
  }
  return aus;
}

}  // namespace quorvel::sitzung_erkennung
