// The finished card's "show" and "open": only for an output of our own jobs,
// only on the user's click.
#include <set>
#include <stdexcept>

#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/zustand.h"
#include "platform/path_shape.h"
#include "platform/shell_open.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;

void explorer_starten(const std::string& pfad) {
  if (!platform::im_dateimanager_zeigen(pfad)) throw std::runtime_error("Dateimanager nicht erreichbar");
}

void datei_oeffnen(const std::string& pfad) {
  if (!platform::shell_open(pfad)) throw std::runtime_error("kein Programm geöffnet");
}

}  // namespace

bool KonverterBruecke::ist_eigene_ausgabe(const fs::path& p) const {
  std::set<std::string> eigene;
  {
    std::lock_guard l(z_->lock);
    for (const auto& [nr, pfad] : z_->ergebnisse.eintraege()) eigene.insert(platform::vergleichsform(pfad));
  }
  return eigene.count(platform::vergleichsform(p.string())) > 0;
}

void KonverterBruecke::ordnerZeigen(const QString& pfad) {
  const auto p = pfad_aus(pfad);
  std::error_code ec;
  if (!p || !fs::exists(*p, ec) || !ist_eigene_ausgabe(*p)) return;
  try {
    (z_->zugaenge.explorer ? z_->zugaenge.explorer : explorer_starten)(p->string());
  } catch (...) {
    log_fehler("Konverter: Explorer nicht gestartet", std::current_exception());
  }
}

void KonverterBruecke::oeffnen(const QString& pfad) {
  const auto p = pfad_aus(pfad);
  std::error_code ec;
  if (!p || !fs::is_regular_file(*p, ec) || !ist_eigene_ausgabe(*p)) return;
  try {
    (z_->zugaenge.oeffner ? z_->zugaenge.oeffner : datei_oeffnen)(p->string());
  } catch (...) {
    log_fehler("Konverter: Datei nicht geöffnet", std::current_exception());
  }
}

}  // namespace quorvel::konverter_bruecke
