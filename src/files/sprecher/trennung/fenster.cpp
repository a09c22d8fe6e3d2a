// The heavy pass of a local run: the segmentation model over overlapping
// 10 s windows, its powerset decoded into three local voices per frame,
// and one voice print per window and voice with enough speech.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "files/sprecher/fehler.h"
#include "files/sprecher/merkmale.h"
#include "files/sprecher/modelle.h"
#include "files/sprecher/trennung/trennung.h"

namespace quorvel::sprecher::trennung {

namespace {

std::vector<std::size_t> fensterplan(std::size_t n, double vorschub_s) {
  double vorschub = std::max(vorschub_s, (static_cast<double>(n) - FENSTER) / RATE / MAX_FENSTER);
  vorschub = std::min(vorschub, std::max(vorschub_s, MAX_VORSCHUB_S));
  const double rahmen = std::nearbyint(vorschub * RATE / RAHMEN_VORSCHUB);
  const std::size_t schritt = static_cast<std::size_t>(std::max(1.0, rahmen)) * RAHMEN_VORSCHUB;
  const std::size_t letzter = n > FENSTER ? n - FENSTER : 0;
  std::vector<std::size_t> starts;
  for (std::size_t s = 0; s <= letzter; s += schritt) starts.push_back(s);
  if (starts.back() < letzter) starts.push_back(starts.back() + schritt);
  return starts;
}

}  // namespace

Vorarbeit Sprechertrennung::passieren(std::span<const float> x, const Einstellungen& e, const LaufOptionen& o) {
  Vorarbeit vor;
  vor.starts = fensterplan(x.size(), e.vorschub_s);
  const std::size_t n_fenster = vor.starts.size();
  const std::size_t stapel = static_cast<std::size_t>(std::max(1, e.stapel));
  const std::string seg_name = seg_->eingang();
  for (std::size_t b = 0; b < n_fenster; b += stapel) {
    _warten(o.diktat_aktiv, o.abbrechen);
    const std::size_t m = std::min(stapel, n_fenster - b);
    Tensor ein;
    ein.form = {static_cast<std::int64_t>(m), 1, static_cast<std::int64_t>(FENSTER)};
    ein.werte.assign(m * FENSTER, 0.0F);
    for (std::size_t i = 0; i < m; ++i) {
      const std::size_t s = vor.starts[b + i];
      const std::size_t n = s < x.size() ? std::min(FENSTER, x.size() - s) : 0;
      std::copy_n(x.data() + s, n, ein.werte.data() + i * FENSTER);
    }
    const std::vector<Tensor> aus = seg_->laufen(seg_name, ein);
    if (aus.empty() || aus[0].form.size() != 3 || aus[0].form[0] != static_cast<std::int64_t>(m) || aus[0].form[2] != 7)
      throw std::runtime_error("segmentation output of another shape");
    const auto rahmen = static_cast<std::size_t>(aus[0].form[1]);
    for (std::size_t i = 0; i < m; ++i) {
      std::vector<float> weich(rahmen * 3, 0.0F);
      std::vector<float> aktiv(rahmen * 3, 0.0F);
      for (std::size_t r = 0; r < rahmen; ++r) {
        const float* z = aus[0].werte.data() + (i * rahmen + r) * 7;
        const float hoechst = *std::max_element(z, z + 7);
        std::array<float, 7> p{};
        float summe = 0;
        for (int c = 0; c < 7; ++c) summe += p[c] = std::exp(z[c] - hoechst);
        int best = 0;
        for (int c = 0; c < 7; ++c) {
          p[c] /= summe;
          if (p[c] > p[best]) best = c;
        }
        for (int k = 0; k < 3; ++k) {
          float w = 0;
          for (int c = 0; c < 7; ++c) w += p[c] * POWERSET[c][k];
          weich[r * 3 + k] = w;
          aktiv[r * 3 + k] = POWERSET[best][k];
        }
      }
      vor.weich_l.push_back(std::move(weich));
      vor.aktiv_l.push_back(std::move(aktiv));
    }
    _melde(o.fortschritt, 0.45 * std::min(1.0, static_cast<double>(b + m) / n_fenster), "sprache");
  }
  vor.r_fenster = vor.aktiv_l.front().size() / 3;

  const std::size_t min_sauber = static_cast<std::size_t>(e.min_abdruck_s * RATE);
  for (std::size_t w = 0; w < n_fenster; ++w) {
    if (w % 4 == 0) _warten(o.diktat_aktiv, o.abbrechen);
    const std::size_t s = vor.starts[w];
    const std::vector<float>& a = vor.aktiv_l[w];
    for (int k = 0; k < 3; ++k) {
      std::vector<std::size_t> maske, sauber;
      for (std::size_t r = 0; r < vor.r_fenster; ++r) {
        if (a[r * 3 + static_cast<std::size_t>(k)] == 0.0F) continue;
        maske.push_back(r);
        if (a[r * 3] + a[r * 3 + 1] + a[r * 3 + 2] == 1.0F) sauber.push_back(r);
      }
      if (maske.empty()) continue;
      const std::vector<std::size_t>& wahl = sauber.size() * RAHMEN_VORSCHUB >= min_sauber ? sauber : maske;
      std::vector<float> stoff;
      stoff.reserve(wahl.size() * RAHMEN_VORSCHUB);
      for (const std::size_t r : wahl) {
        const std::size_t von = s + RAHMEN_VORSCHUB * r;
        if (von >= x.size()) continue;
        const std::size_t bis = std::min(x.size(), von + RAHMEN_VORSCHUB);
        stoff.insert(stoff.end(), x.begin() + static_cast<std::ptrdiff_t>(von), x.begin() + static_cast<std::ptrdiff_t>(bis));
      }
      if (stoff.size() < MIN_ABDRUCK_SAMPLES) continue;
      vor.abdruecke.push_back(_abdruck(stoff));
      vor.herkunft.emplace_back(w, k);
      vor.dauer_l.push_back(static_cast<double>(stoff.size()) / RATE);
    }
    if (w % 8 == 0) _melde(o.fortschritt, 0.45 + 0.45 * static_cast<double>(w + 1) / n_fenster, "stimmen");
  }
  return vor;
}

std::vector<float> Sprechertrennung::_abdruck(std::span<const float> ton) {
  const auto eintrag = modelle::stimm_eintrag(stimme_);
  const double skala = eintrag.contains("skala") && eintrag["skala"].is_number() ? eintrag["skala"].get<double>() : 1.0;
  const bool cmn = !(eintrag.contains("cmn") && eintrag["cmn"] == false);
  merkmale::Matrix f = merkmale::fbank(ton, skala);
  if (cmn) f = merkmale::mittel_abziehen(std::move(f));
  Tensor ein;
  ein.form = {1, static_cast<std::int64_t>(f.zeilen), static_cast<std::int64_t>(merkmale::BAENDER)};
  ein.werte = std::move(f.werte);
  std::vector<Tensor> aus = emb_->laufen(emb_->eingang(), ein);
  if (aus.empty()) throw std::runtime_error("voice-print model without output");
  std::vector<float> v = std::move(aus.back().werte);
  double laenge = 0;
  for (const float z : v) laenge += static_cast<double>(z) * z;
  laenge = std::sqrt(laenge);
  if (laenge > 0)
    for (float& z : v) z = static_cast<float>(z / laenge);
  return v;
}

}  // namespace quorvel::sprecher::trennung
