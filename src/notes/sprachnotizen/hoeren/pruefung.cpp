#include "notes/sprachnotizen/hoeren/lauscher.h"

#include "notes/sprachnotizen/weckwort.h"

#include <algorithm>
#include <tuple>

namespace quorvel::sprachnotizen::hoeren {

double Lauscher::wertung(std::size_t i, bool echt) const {
  const double g = mikros_[i]->tor.guete();
  return echt && mikros_[i]->art == ART_MIX ? g - MIX_ABZUG : g;
}

std::optional<std::pair<std::size_t, double>> Lauscher::beste_wertung() const {
  const bool echt = echtes_da();
  std::optional<std::pair<std::size_t, double>> beste;
  for (std::size_t i = 0; i < mikros_.size(); ++i) {
    if (!mikros_[i]->lebt) continue;
    const double w = wertung(i, echt);
    if (!beste || w > beste->second) beste = {i, w};
  }
  return beste;
}

void Lauscher::fuehrung_aktualisieren() {
  const auto beste = beste_wertung();
  if (!beste) return;
  const bool echt = echtes_da();
  const bool wechseln = fuehrend_ >= mikros_.size() || !mikros_[fuehrend_]->lebt ||
                        beste->second > wertung(fuehrend_, echt) + WECHSEL_DB;
  if (wechseln) fuehrend_ = beste->first;
}

std::optional<std::size_t> Lauscher::fuehrend_oder_bestes() const {
  if (fuehrend_ < mikros_.size() && mikros_[fuehrend_]->lebt) return fuehrend_;
  if (const auto beste = beste_wertung()) return beste->first;
  return std::nullopt;
}

std::optional<std::size_t> Lauscher::pruef_kandidat(const std::vector<std::size_t>& kandidaten) const {
  std::vector<std::size_t> aktiv;
  for (std::size_t i : kandidaten) {
    const Mikro& m = *mikros_[i];
    const std::int64_t nr = m.tor.abschnitt_nr();
    if (m.lebt && (m.tor.spricht() || (nr != m.ende_geprueft_nr && nr > 0))) aktiv.push_back(i);
  }
  std::vector<std::size_t> echte;
  std::copy_if(aktiv.begin(), aktiv.end(), std::back_inserter(echte),
               [&](std::size_t i) { return mikros_[i]->art == ART_MIKROFON; });
  const std::vector<std::size_t>& pool = echte.empty() ? aktiv : echte;
  if (pool.empty()) return std::nullopt;
  double beste = mikros_[pool.front()]->tor.guete();
  for (std::size_t i : pool) beste = std::max(beste, mikros_[i]->tor.guete());
  std::optional<std::size_t> wahl;
  for (std::size_t i : pool) {
    if (mikros_[i]->tor.guete() < beste - WECHSEL_DB) continue;
    if (!wahl || std::tie(mikros_[i]->pruef_nr, i) < std::tie(mikros_[*wahl]->pruef_nr, *wahl)) wahl = i;
  }
  return wahl;
}

void Lauscher::pruefung_anstossen(const std::string& art) {
  if (!pruefer_.frei()) return;
  std::vector<std::size_t> kandidaten;
  if (!zuhoeren_) {
    for (std::size_t i = 0; i < mikros_.size(); ++i) kandidaten.push_back(i);
  } else {
    kandidaten = zuhoeren_->spuren;
  }
  const auto gewaehlt = pruef_kandidat(kandidaten);
  if (!gewaehlt) return;
  const std::size_t i = *gewaehlt;
  Mikro& m = *mikros_[i];
  const tor::Sprachtor& t = m.tor;
  const std::int64_t nr = t.abschnitt_nr();
  const std::int64_t takt = proben(k_.takt_s);
  const std::int64_t neu = std::max<std::int64_t>(0, m.gesamt - m.letzte_pruefung);
  const std::int64_t basis = std::max(m.letzte_pruefung, t.abschnitt_start());
  const bool taktfaellig = t.spricht() && std::max<std::int64_t>(0, m.gesamt - basis) >= takt;
  const bool ende_faellig =
      t.stille_rahmen() >= ENDE_RAHMEN && nr != m.ende_geprueft_nr && nr > 0 && neu >= wav::ABTASTRATE / 10;
  if (!taktfaellig && !ende_faellig) return;
  const double still_s = std::min(t.stille_s(), 60.0);
  const std::int64_t still = proben(still_s);
  const std::int64_t laenge = std::max<std::int64_t>(0, m.gesamt - t.abschnitt_start() - still);
  const bool nach_pause = t.stille_rahmen() >= ENDE_RAHMEN && nr > 1 && laenge <= proben(EINZELN_HOECHSTENS_S);
  std::int64_t fenster = proben(k_.fenster_s);
  const std::int64_t rueckstand = std::max<std::int64_t>(0, m.gesamt - basis);
  if (k_.nachziehen && rueckstand > takt) {
    fenster = std::min(std::max(fenster, rueckstand + proben(UEBERLAPPUNG_S)), proben(MAX_FENSTER_S));
  }
  const std::int64_t mindest = proben(MIN_FENSTER_S);
  Audio audio = m.ring.letzte(fenster);
  const auto laenge_fenster = static_cast<std::int64_t>(audio.size());
  if (laenge_fenster < mindest) audio.insert(audio.begin(), static_cast<std::size_t>(mindest - laenge_fenster), 0.0f);
  audio = wav::angleichen(audio);
  ++pruef_zaehler_;
  m.letzte_pruefung = m.gesamt;
  m.ende_geprueft_nr = nr;
  m.pruef_nr = pruef_zaehler_;
  letzte_pruefung_mikro_ = std::pair{i, uhr_()};
  pruefer_.anstossen(Auftrag{art, std::move(audio), laenge_fenster, nach_pause, i, uhr_(), still_s});
}

void Lauscher::antworten_() {
  for (const Antwort& a : pruefer_.antworten()) {
    if (a.fehler) {
      if (pruefer_fehler_.insert(*a.fehler).second && r_.bei_fehler) {
        r_.bei_fehler("Erkennung (Weckwort): " + *a.fehler);
      }
      continue;
    }
    pruefer_fehler_.clear();
    const std::size_t i = a.mikro < mikros_.size() ? a.mikro : 0;
    if (phase_ == LAUSCHT && a.art == "weck" && k_.weckwort_an && weckwort::enthaelt_weckwort(a.text)) {
      Mikro& m = mikro_(i);
      const std::int64_t seit = m.gesamt - std::min(m.letzte_pruefung, m.gesamt);
      try {
        if (r_.bei_weckwort_mikro) r_.bei_weckwort_mikro(m.name);
      } catch (...) {
      }
      if (r_.bei_weckwort) r_.bei_weckwort();
      zuhoeren_starten(i, a.fenster + seit);
      if (a.gestellt > 0) {
        const double d = std::max(0.0, uhr_() - a.gestellt);
        try {
          if (r_.bei_messung) r_.bei_messung(a.still_s + d, d);
        } catch (...) {
        }
      }
    } else if (phase_ == HOERT_ZU && a.art == "stopp" && zuhoeren_) {
      const bool voll = weckwort::endet_mit_stopp(a.text);
      const bool einzeln = !voll && a.nach_pause && weckwort::endet_mit_stopp_nach_pause(a.text);
      try {
        if (r_.bei_stoppfenster) r_.bei_stoppfenster(a.text, voll || einzeln, a.nach_pause);
      } catch (...) {
      }
      if (voll) {
        aufnahme_beenden_("Quorvel stopp");
      } else if (einzeln) {
        zuhoeren_->stopp_vorgemerkt = true;
      }
    }
  }
}

}  // namespace quorvel::sprachnotizen::hoeren
