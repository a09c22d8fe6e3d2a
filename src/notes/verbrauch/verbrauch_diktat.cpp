#include "notes/verbrauch/verbrauch.h"

#include "core/logging.h"
#include "platform/clock.h"

namespace quorvel::sprachnotizen::verbrauch {

void Verbrauch::diktat(bool laeuft) {
  std::optional<DiktatLauf> fertig;
  {
    const std::lock_guard lock(lock_);
    if (laeuft == diktat_) return;
    diktat_ = laeuft;
    if (laeuft) {
      diktat_lauf_ = DiktatLauf{uhr_->wall_seconds(), jetzt()};
    } else {
      fertig = std::move(diktat_lauf_);
      diktat_lauf_.reset();
    }
  }
  // The file is written before the cadence changes.
  if (fertig) diktat_abschliessen(*fertig);
  anpassen();
}

void Verbrauch::diktat_abschliessen(const DiktatLauf& d) {
  const auto werte = verbrauch::diktat_abschliessen(d, jetzt());
  if (!werte) return;
  // The file lock comes first, so two ends in a row reach the file in the
  // order their records entered the list.
  const std::lock_guard datei(datei_lock_);
  std::vector<DiktatWerte> kopie;
  {
    const std::lock_guard lock(lock_);
    diktat_einreihen(diktate_liste_, *werte);
    kopie = diktate_liste_;
  }
  if (const auto ec = diktate_speichern(daten, kopie)) {
    logging::get("quorvel.sprachnotizen.verbrauch").warning("[verbrauch] Diktate nicht gespeichert: {}", ec.value());
  }
}

std::pair<std::vector<DiktatZeile>, std::size_t> Verbrauch::diktate(bool alle) const {
  const std::vector<DiktatWerte> kopie = diktate_liste();
  auto zeilen = diktat_zeilen(kopie, uhr_->wall_seconds(), alle ? kopie.size() : 5);
  return {std::move(zeilen), kopie.size()};
}

std::vector<DiktatWerte> Verbrauch::diktate_liste() const {
  const std::lock_guard lock(lock_);
  return diktate_liste_;
}

}  // namespace quorvel::sprachnotizen::verbrauch
