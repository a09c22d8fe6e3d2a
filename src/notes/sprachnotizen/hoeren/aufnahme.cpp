#include "notes/sprachnotizen/hoeren/lauscher.h"

#include <algorithm>
#include <cmath>

namespace quorvel::sprachnotizen::hoeren {

void Lauscher::zuhoeren_starten(std::optional<std::size_t> quelle, std::int64_t rueckblick) {
  if (!quelle) return;
  const std::size_t anzahl = k_.modus == "BesteZwei" ? 2 : 1;
  const bool echt = echtes_da();
  std::vector<std::size_t> rang;
  for (std::size_t i = 0; i < mikros_.size(); ++i) {
    if (!mikros_[i]->lebt) continue;
    // A mixed source records only when no real microphone lives, or when it
    // heard the wake phrase itself.
    if (echt && mikros_[i]->art != ART_MIKROFON && i != *quelle) continue;
    rang.push_back(i);
  }
  std::stable_sort(rang.begin(), rang.end(),
                   [&](std::size_t a, std::size_t b) { return wertung(a, echt) > wertung(b, echt); });
  std::vector<std::size_t> wahl(rang.begin(), rang.begin() + static_cast<std::ptrdiff_t>(std::min(anzahl, rang.size())));
  const bool gueltig = *quelle < mikros_.size();
  if (gueltig && mikros_[*quelle]->lebt && std::find(wahl.begin(), wahl.end(), *quelle) == wahl.end()) {
    if (!wahl.empty()) wahl.pop_back();
    wahl.push_back(*quelle);
  }
  if (wahl.empty()) {
    if (!gueltig) return;
    wahl = {*quelle};
  }
  std::stable_sort(wahl.begin(), wahl.end(),
                   [&](std::size_t a, std::size_t b) { return mikros_[a]->tor.guete() > mikros_[b]->tor.guete(); });
  for (std::size_t i : wahl) {
    Mikro& m = *mikros_[i];
    m.teile = std::make_shared<Aufnahmeteile>();
    Audio vorher = m.ring.letzte(rueckblick);
    if (!vorher.empty()) m.teile->anhaengen(std::move(vorher));
  }
  zuhoeren_ = Zuhoeren{uhr_(), wahl};
  phase_setzen(HOERT_ZU);
}

void Lauscher::aufnahme_beenden_(const std::string& grund) {
  if (phase_ != HOERT_ZU || !zuhoeren_) return;
  if (r_.bei_ende) r_.bei_ende(grund);
  std::vector<std::pair<std::string, Audio>> aus;
  for (std::size_t i : zuhoeren_->spuren) {
    Mikro& m = *mikros_[i];
    if (!m.teile) continue;
    // Joined once, into one buffer of the final size.
    const auto bloecke = m.teile->bisher();
    std::size_t laenge = 0;
    for (const auto& b : bloecke) laenge += b->size();
    Audio daten;
    daten.reserve(laenge);
    for (const auto& b : bloecke) daten.insert(daten.end(), b->begin(), b->end());
    if (grund == "Stille") {
      const double stille = m.tor.stille_s();
      if (std::isfinite(stille) && stille > 0.5) {
        const auto weg = static_cast<std::size_t>(proben(stille - 0.5));
        daten.resize(daten.size() > weg ? daten.size() - weg : 0);
      }
    }
    if (!daten.empty()) aus.emplace_back(m.name, wav::angleichen(daten));
  }
  zuhoeren_.reset();
  for (auto& m : mikros_) {
    m->ring.leeren();
    m->teile.reset();
  }
  wertet_seit_ = uhr_();
  if (aus.empty()) {
    zu_lauscht();
    return;
  }
  phase_setzen(WERTET);
  if (r_.bei_spuren) {
    r_.bei_spuren(aus);
  } else if (r_.bei_aufnahme) {
    r_.bei_aufnahme(aus.front().second);
  }
}

void Lauscher::zu_lauscht() {
  for (auto& m : mikros_) {
    m->ring.leeren();
    m->letzte_pruefung = m->gesamt;
    m->ende_geprueft_nr = m->tor.abschnitt_nr();
    m->teile.reset();
  }
  zuhoeren_.reset();
  sperre_bis_ = uhr_() + SPERRE_NACH_WERTEN_S;
  phase_setzen(LAUSCHT);
}

}  // namespace quorvel::sprachnotizen::hoeren
