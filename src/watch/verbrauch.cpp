#include "watch/verbrauch.h"

#include <atomic>
#include <mutex>

#include "core/config_appdata.h"
#include "models/auslastung.h"
#include "platform/memory_status.h"
#include "watch/verbrauch_zentrale.h"

namespace quorvel::verbrauch {
namespace {

// Never destroyed: the sampler thread may still book while static
// destructors run.
std::atomic<std::shared_ptr<Zentrale>>& ZENTRALE() {
  static auto* z = new std::atomic<std::shared_ptr<Zentrale>>();
  return *z;
}
std::mutex& ZENTRALE_LOCK() {
  static auto* m = new std::mutex();
  return *m;
}

std::mutex haken_lock;
Buchungshaken& haken() {
  static Buchungshaken h;
  return h;
}

std::shared_ptr<Zentrale> bauen() {
  std::optional<double> ram_mb;
  try {
    ram_mb = static_cast<double>(platform::total_physical_memory()) / 1048576.0;
  } catch (...) {
  }
  std::optional<std::filesystem::path> pfad;
  try {
    pfad = datei_pfad();
  } catch (...) {
  }
  try {
    return std::make_shared<Zentrale>(pfad, ZentraleOptionen{.ram_gesamt_mb = ram_mb});
  } catch (...) {
    return std::make_shared<Zentrale>(std::nullopt, ZentraleOptionen{.ram_gesamt_mb = ram_mb});
  }
}

}  // namespace

std::shared_ptr<Zentrale> zentrale(bool erzeugen) {
  if (auto z = ZENTRALE().load(); z || !erzeugen) return z;
  const std::lock_guard lock(ZENTRALE_LOCK());
  if (auto z = ZENTRALE().load()) return z;
  auto z = bauen();
  ZENTRALE().store(z);
  return z;
}

void zuruecksetzen() {
  const std::lock_guard lock(ZENTRALE_LOCK());
  ZENTRALE().store(nullptr);
}

std::filesystem::path datei_pfad() { return config::appdata_dir() / "verbrauch.json"; }

void melde_zustand(std::string_view zustand) noexcept {
  try {
    if (auto z = zentrale(false)) z->melde_zustand(zustand);
  } catch (...) {
  }
}

void diktat_fertig(const DiktatFertig& diktat) noexcept {
  try {
    Buchungshaken h;
    {
      const std::lock_guard lock(haken_lock);
      h = haken();
    }
    if (h) return h(diktat);
    auto z = zentrale(false);
    if (!z) return;
    z->diktat_fertig(diktat.warte_s, Buchung{.ton_s = diktat.ton_s ? Json(*diktat.ton_s) : Json(nullptr),
                                             .code = diktat.code,
                                             .kaltstart = diktat.kaltstart,
                                             .neuversuche = diktat.neuversuche,
                                             .geraet = diktat.geraet,
                                             .modell = diktat.modell});
  } catch (...) {
  }
}

std::string geraet_von(std::string_view backend, std::string_view variant) noexcept {
  try {
    return auslastung::rechnet_auf_gpu(backend, variant) ? "gpu" : "cpu";
  } catch (...) {
    return "";
  }
}

void setze_buchungshaken(Buchungshaken h) {
  const std::lock_guard lock(haken_lock);
  haken() = std::move(h);
}

}  // namespace quorvel::verbrauch
