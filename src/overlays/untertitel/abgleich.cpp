#include "overlays/untertitel/abgleich.h"

#include <algorithm>

namespace quorvel::ui::untertitel {
namespace {

using Folge = std::vector<std::u32string>;

struct Block {
  std::size_t i, j, n;
};

// Longest run of equal keys in a[alo, ahi) and b[blo, bhi); the first one
// found scanning a, then b, wins a tie because only a longer run replaces it.
Block laengster(const Folge& a, const Folge& b, std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) {
  Block best{alo, blo, 0};
  std::vector<std::size_t> vorher(bhi - blo + 1, 0), jetzt(bhi - blo + 1, 0);
  for (std::size_t i = alo; i < ahi; ++i) {
    std::fill(jetzt.begin(), jetzt.end(), 0);
    for (std::size_t j = blo; j < bhi; ++j) {
      if (a[i] != b[j]) continue;
      const std::size_t k = vorher[j - blo] + 1;
      jetzt[j - blo + 1] = k;
      if (k > best.n) best = {i + 1 - k, j + 1 - k, k};
    }
    std::swap(vorher, jetzt);
  }
  return best;
}

std::vector<Block> bloecke(const Folge& a, const Folge& b) {
  struct Bereich {
    std::size_t alo, ahi, blo, bhi;
  };
  std::vector<Bereich> offen{{0, a.size(), 0, b.size()}};
  std::vector<Block> gefunden;
  while (!offen.empty()) {
    const Bereich r = offen.back();
    offen.pop_back();
    const Block m = laengster(a, b, r.alo, r.ahi, r.blo, r.bhi);
    if (m.n == 0) continue;
    gefunden.push_back(m);
    if (r.alo < m.i && r.blo < m.j) offen.push_back({r.alo, m.i, r.blo, m.j});
    if (m.i + m.n < r.ahi && m.j + m.n < r.bhi) offen.push_back({m.i + m.n, r.ahi, m.j + m.n, r.bhi});
  }
  std::sort(gefunden.begin(), gefunden.end(), [](const Block& x, const Block& y) { return x.i < y.i; });
  std::vector<Block> zusammen;
  for (const Block& blk : gefunden) {
    if (!zusammen.empty()) {
      Block& letzter = zusammen.back();
      if (letzter.i + letzter.n == blk.i && letzter.j + letzter.n == blk.j) {
        letzter.n += blk.n;
        continue;
      }
    }
    zusammen.push_back(blk);
  }
  zusammen.push_back({a.size(), b.size(), 0});
  return zusammen;
}

}  // namespace

std::vector<Schritt> abgleich(const Folge& a, const Folge& b) {
  std::vector<Schritt> raus;
  std::size_t i = 0, j = 0;
  for (const Block& blk : bloecke(a, b)) {
    if (i < blk.i && j < blk.j)
      raus.push_back({Schritt::Art::ersetzen, i, blk.i, j, blk.j});
    else if (i < blk.i)
      raus.push_back({Schritt::Art::loeschen, i, blk.i, j, blk.j});
    else if (j < blk.j)
      raus.push_back({Schritt::Art::einfuegen, i, blk.i, j, blk.j});
    i = blk.i + blk.n;
    j = blk.j + blk.n;
    if (blk.n > 0) raus.push_back({Schritt::Art::gleich, blk.i, i, blk.j, j});
  }
  return raus;
}

}  // namespace quorvel::ui::untertitel
