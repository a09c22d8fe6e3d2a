#include "files/tonwerk/ocr_reihenfolge.h"

#include <algorithm>
#include <cmath>

namespace quorvel::tonwerk::ocr {

std::vector<std::pair<int, int>> luecken(std::vector<std::pair<int, int>> iv, double mindest) {
  std::vector<std::pair<int, int>> aus;
  if (iv.empty()) return aus;
  std::sort(iv.begin(), iv.end());
  int ende = iv[0].second;
  for (std::size_t i = 1; i < iv.size(); ++i) {
    const auto [a, b] = iv[i];
    if (a - ende >= mindest) aus.emplace_back(ende, a);
    ende = std::max(ende, b);
  }
  return aus;
}

namespace {

class Schnitt {
 public:
  explicit Schnitt(const std::vector<Box>& k) : k_(k) {
    std::vector<int> h;
    for (const auto& b : k) h.push_back(b[3] - b[1]);
    std::sort(h.begin(), h.end());
    med_h_ = std::max(h[h.size() / 2], 8);
  }

  void zerlege(std::vector<int> idx) {
    while (!idx.empty()) {
      if (idx.size() == 1) {
        ergebnis.push_back(idx[0]);
        return;
      }
      std::vector<std::pair<int, int>> x;
      for (const int i : idx) x.emplace_back(k_[i][0], k_[i][2]);
      const auto sp = luecken(x, 1.5 * med_h_);
      if (!sp.empty()) {
        auto breit = sp[0];
        for (const auto& g : sp)
          if (g.second - g.first > breit.second - breit.first) breit = g;
        const double mitte = (breit.first + breit.second) / 2.0;
        std::vector<int> links, rechts;
        for (const int i : idx) ((k_[i][0] + k_[i][2]) / 2.0 < mitte ? links : rechts).push_back(i);
        if (!links.empty() && !rechts.empty()) {
          zerlege(std::move(links));
          idx = std::move(rechts);
          continue;
        }
      }
      std::vector<std::pair<int, int>> y;
      for (const int i : idx) y.emplace_back(k_[i][1], k_[i][3]);
      const auto zl = luecken(y, 0.0);
      if (!zl.empty()) {
        const int s = zl[0].first;
        std::vector<int> oben, unten;
        for (const int i : idx) ((k_[i][1] + k_[i][3]) / 2.0 <= s + 1 ? oben : unten).push_back(i);
        if (!oben.empty() && !unten.empty()) {
          std::stable_sort(oben.begin(), oben.end(), [&](int a, int b) { return k_[a][0] < k_[b][0]; });
          ergebnis.insert(ergebnis.end(), oben.begin(), oben.end());
          idx = std::move(unten);
          continue;
        }
      }
      auto reihe = [&](int i) {
        const int m = (k_[i][1] + k_[i][3]);
        const int mitte = m >= 0 ? m / 2 : -((-m + 1) / 2);
        const int r = mitte >= 0 ? mitte / med_h_ : -((-mitte + med_h_ - 1) / med_h_);
        return std::pair<int, int>{r, k_[i][0]};
      };
      std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return reihe(a) < reihe(b); });
      ergebnis.insert(ergebnis.end(), idx.begin(), idx.end());
      return;
    }
  }

  std::vector<int> ergebnis;

 private:
  const std::vector<Box>& k_;
  int med_h_ = 8;
};

}  // namespace

std::vector<int> lese_reihenfolge(const std::vector<Box>& kaesten) {
  if (kaesten.empty()) return {};
  Schnitt s(kaesten);
  std::vector<int> alle(kaesten.size());
  for (std::size_t i = 0; i < alle.size(); ++i) alle[i] = static_cast<int>(i);
  s.zerlege(std::move(alle));
  return s.ergebnis;
}

std::vector<std::vector<Zeile>> zeilen_zusammenfuehren(const std::vector<Zeile>& zeilen) {
  std::vector<std::vector<Zeile>> gruppen;
  for (const auto& z : zeilen) {
    if (!gruppen.empty()) {
      const Zeile& v = gruppen.back().back();
      const int hz = z.box[3] - z.box[1], hv = v.box[3] - v.box[1];
      const double mz = (z.box[1] + z.box[3]) / 2.0, mv = (v.box[1] + v.box[3]) / 2.0;
      if (std::fabs(mz - mv) < 0.4 * std::max(hz, hv) && z.box[0] >= v.box[0]) {
        gruppen.back().push_back(z);
        continue;
      }
    }
    gruppen.push_back({z});
  }
  return gruppen;
}

}  // namespace quorvel::tonwerk::ocr
