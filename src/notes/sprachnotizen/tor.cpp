#include "notes/sprachnotizen/tor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::sprachnotizen::tor {
namespace {

constexpr std::int64_t VIEL_STILLE = 1'000'000'000;
constexpr double UNENDLICH = std::numeric_limits<double>::infinity();

template <typename T>
double db_von(std::span<const T> rahmen) {
  if (rahmen.empty()) return -100.0;
  T summe = 0;
  for (T probe : rahmen) summe += probe * probe;
  return 10.0 * std::log10(static_cast<double>(summe) / static_cast<double>(rahmen.size()) + 1e-10);
}

}  // namespace

double rahmen_db(std::span<const double> rahmen) { return db_von(rahmen); }
double rahmen_db(std::span<const float> rahmen) { return db_von(rahmen); }

Sprachtor::Sprachtor() : stille_rahmen_(VIEL_STILLE) {
  eimer_[0] = UNENDLICH;
  eimer_zahl_ = 1;
}

bool Sprachtor::schieben(std::span<const float> block) {
  std::size_t fertig = 0;
  if (!rest_.empty()) {
    const std::size_t fehlt = std::min<std::size_t>(RAHMEN - rest_.size(), block.size());
    rest_.insert(rest_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(fehlt));
    block = block.subspan(fehlt);
    if (rest_.size() < RAHMEN) return false;
    rahmen(rest_);
    rest_.clear();
    ++fertig;
  }
  while (block.size() >= RAHMEN) {
    rahmen(block.first(RAHMEN));
    block = block.subspan(RAHMEN);
    ++fertig;
  }
  rest_.assign(block.begin(), block.end());
  return fertig > 0;
}

double Sprachtor::stille_s() const {
  if (stille_rahmen_ > std::int64_t{RAHMEN_JE_S} * 3600) return UNENDLICH;
  return static_cast<double>(stille_rahmen_) / RAHMEN_JE_S;
}

double Sprachtor::pegel() const {
  // NaN passes through on purpose: the meter shows no level for a broken frame.
  const double db = pegel_db_.load(std::memory_order_relaxed);
  return std::min(std::max((db + 60.0) / 60.0, 0.0), 1.0);
}

void Sprachtor::rahmen(std::span<const float> werte) {
  std::array<double, RAHMEN> breit;
  std::copy(werte.begin(), werte.end(), breit.begin());
  const double db = rahmen_db(std::span<const double>(breit));
  pegel_db_.store(db, std::memory_order_relaxed);
  verarbeitet_ += RAHMEN;

  auto eimer = [&](int i) -> double& { return eimer_[(eimer_anfang_ + i) % eimer_.size()]; };
  double& letzter = eimer(eimer_zahl_ - 1);
  if (db < letzter) letzter = db;
  if (++rahmen_im_eimer_ == RAHMEN_JE_S) {
    rahmen_im_eimer_ = 0;
    // The oldest bucket leaves first, so the ring never needs a sixth place.
    if (eimer_zahl_ == MIN_EIMER) {
      eimer_anfang_ = (eimer_anfang_ + 1) % static_cast<int>(eimer_.size());
      --eimer_zahl_;
    }
    ++eimer_zahl_;
    eimer(eimer_zahl_ - 1) = UNENDLICH;
  }
  double boden = UNENDLICH;
  bool endlich = false;
  for (int i = 0; i < eimer_zahl_; ++i) {
    if (std::isfinite(eimer(i))) {
      boden = std::min(boden, eimer(i));
      endlich = true;
    }
  }
  if (endlich) rausch_db_ = boden;

  const double schwelle = std::max(rausch_db_ + ABSTAND_DB, UNTERGRENZE_DB);
  const bool sprache = db > schwelle;
  if (sprache) {
    stille_rahmen_ = 0;
    halte_ = HALTE_RAHMEN;
    ++sprach_serie_;
    if (!spricht_ && sprach_serie_ >= EINSCHALT_RAHMEN) {
      spricht_ = true;
      ++abschnitt_nr_;
      abschnitt_start_ = std::max<std::int64_t>(0, verarbeitet_ - std::int64_t{RAHMEN} * sprach_serie_);
    }
  } else {
    sprach_serie_ = 0;
    ++stille_rahmen_;
    if (halte_ > 0) {
      --halte_;
    } else {
      spricht_ = false;
    }
  }

  if (fenster_zahl_ == GUETE_RAHMEN) {
    fenster_anfang_ = (fenster_anfang_ + 1) % GUETE_RAHMEN;
    --fenster_zahl_;
  }
  fenster_[(fenster_anfang_ + fenster_zahl_) % GUETE_RAHMEN] = {db, sprache};
  ++fenster_zahl_;
  if (sprache) {
    double summe = 0.0;
    int anzahl = 0;
    for (int i = 0; i < fenster_zahl_; ++i) {
      const auto& [pegel, war_sprache] = fenster_[(fenster_anfang_ + i) % GUETE_RAHMEN];
      if (war_sprache) {
        summe += pegel;
        ++anzahl;
      }
    }
    if (anzahl >= 3) guete_ = std::max(summe / anzahl - rausch_db_, 0.0);
  }
}

}  // namespace quorvel::sprachnotizen::tor
