#include "interpreter/abschnittsfinder.h"

#include <algorithm>
#include <cmath>

namespace quorvel::dolmetscher_gegen {
namespace {

// Nearest whole number, the even one of two equally near.
std::size_t fenster_zahl(double wert) { return static_cast<std::size_t>(std::nearbyint(wert)); }

}  // namespace

Abschnittsfinder::Abschnittsfinder(double rate)
    : _rate(static_cast<int>(rate)),
      _fenster(std::max<std::size_t>(1, fenster_zahl(FENSTER_S * _rate))),
      _schwelle(std::pow(10.0, SCHWELLE_DB / 20.0)),
      _max_fenster(fenster_zahl(HOECHSTDAUER_S / FENSTER_S)),
      _stille_ende(fenster_zahl(STILLE_ENDE_S / FENSTER_S)),
      _min_sprache(fenster_zahl(MINDESTSPRACHE_S / FENSTER_S)),
      _vorlauf(fenster_zahl(VORLAUF_S / FENSTER_S)),
      _nachlauf(fenster_zahl(NACHLAUF_S / FENSTER_S)) {
  zuruecksetzen();
}

void Abschnittsfinder::zuruecksetzen() {
  _rest.clear();
  _vor.clear();
  offen_.reset();
  _sprache = 0;
  _stille = 0;
}

bool Abschnittsfinder::ist_sprache(std::span<const float> f) const {
  double summe = 0.0;
  for (float x : f) summe += static_cast<double>(x) * static_cast<double>(x);
  return std::sqrt(summe / static_cast<double>(f.size())) > _schwelle;
}

std::vector<Abschnitt> Abschnittsfinder::gib(std::span<const float> block) {
  std::vector<Abschnitt> fertig;
  if (block.empty()) return fertig;
  std::vector<float> a;
  a.reserve(_rest.size() + block.size());
  a.insert(a.end(), _rest.begin(), _rest.end());
  a.insert(a.end(), block.begin(), block.end());
  const std::size_t ganz = a.size() / _fenster * _fenster;
  _rest.assign(a.begin() + static_cast<std::ptrdiff_t>(ganz), a.end());
  for (std::size_t i = 0; i < ganz; i += _fenster) {
    std::span<const float> f(a.data() + i, _fenster);
    if (auto abschnitt = _fenster_dazu(f, ist_sprache(f))) fertig.push_back(std::move(*abschnitt));
  }
  return fertig;
}

std::optional<Abschnitt> Abschnittsfinder::_fenster_dazu(std::span<const float> f, bool sprache) {
  if (!offen_) {
    if (!sprache) {
      if (_vor.size() >= _vorlauf * _fenster) _vor.erase(_vor.begin(), _vor.begin() + static_cast<std::ptrdiff_t>(_fenster));
      _vor.insert(_vor.end(), f.begin(), f.end());
      return std::nullopt;
    }
    offen_ = std::move(_vor);
    _vor.clear();
    _sprache = 0;
    _stille = 0;
  }
  offen_->insert(offen_->end(), f.begin(), f.end());
  if (sprache) {
    ++_sprache;
    _stille = 0;
  } else {
    ++_stille;
  }
  // The silence test first: a window that reaches both limits closes as
  // silence, with its tail trimmed.
  if (_stille >= _stille_ende) return _schliesse(_stille > _nachlauf ? _stille - _nachlauf : 0);
  if (offen_->size() / _fenster >= _max_fenster) return _schliesse(0);
  return std::nullopt;
}

std::optional<Abschnitt> Abschnittsfinder::_schliesse(std::size_t kuerzen) {
  std::vector<float> teile = offen_ ? std::move(*offen_) : std::vector<float>{};
  const std::size_t sprache = _sprache;
  offen_.reset();
  _sprache = 0;
  _stille = 0;
  _vor.clear();
  const std::size_t weg = std::min(teile.size(), kuerzen * _fenster);
  teile.resize(teile.size() - weg);
  if (sprache < _min_sprache || teile.empty()) return std::nullopt;
  return teile;
}

}  // namespace quorvel::dolmetscher_gegen
