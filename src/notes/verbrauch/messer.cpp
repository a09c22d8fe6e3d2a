#include "notes/verbrauch/messer.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "core/logging.h"
#include "notes/verbrauch/prozesse.h"
#include "notes/verbrauch/titel_stand.h"
#include "platform/cpu_info.h"
#include "platform/process.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

double wanduhr_jetzt() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double begrenzt(double x) { return std::clamp(x, 0.0, 100.0); }

double nachschlagen(const std::map<Pid, double>& m, Pid pid) {
  const auto it = m.find(pid);
  return it == m.end() ? 0.0 : it->second;
}

}  // namespace

Messer::Messer(std::shared_ptr<Quelle> quelle, std::shared_ptr<Prozesse> prozesse,
               std::shared_ptr<TitelKiStand> titel, MesserOptionen optionen)
    : quelle_(std::move(quelle)), prozesse_(std::move(prozesse)), titel_(std::move(titel)), opt_(std::move(optionen)) {
  if (!opt_.uhr) opt_.uhr = monotone_sekunden;
  if (!opt_.wanduhr) opt_.wanduhr = wanduhr_jetzt;
  if (!opt_.eigene_pid) opt_.eigene_pid = platform::current_process_id();
}

std::optional<double> Messer::pc_cpu() {
  std::optional<std::pair<double, double>> neu;
  try {
    neu = quelle_->pc_zeiten();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!neu) return std::nullopt;
  const auto vorher = pc_vorher_;
  pc_vorher_ = neu;
  if (!vorher) return std::nullopt;
  const double leer = neu->first - vorher->first;
  const double gesamt = neu->second - vorher->second;
  if (gesamt <= 0.0) return std::nullopt;
  return begrenzt((1.0 - leer / gesamt) * 100.0);
}

Probe Messer::messen(bool diktat) {
  const double jetzt = opt_.uhr();
  std::vector<std::pair<int, Pid>> eigene{{APP, *opt_.eigene_pid}};
  for (const auto& paar : prozesse_->zuordnung()) eigene.push_back(paar);
  std::set<Pid> pids;
  for (const auto& [teil, pid] : eigene) pids.insert(pid);

  if (diktat || !gpu_zuletzt_ || jetzt - gpu_zuletzt_->first >= NACHFRAGE_ABSTAND_S) {
    gpu_zuletzt_.emplace(jetzt, quelle_->gpu(pids));
  }
  const std::optional<GpuAntwort>& gpu = gpu_zuletzt_->second;

  Probe p;
  p.unix = opt_.wanduhr();
  p.sek = jetzt;
  p.diktat = diktat;
  p.ram_gesamt = quelle_->ram_gesamt();
  p.pc_cpu = pc_cpu();
  // Not value_or: the machine's count reads the whole processor table.
  const auto von_quelle = quelle_->kerne();
  const int kerne = std::max(von_quelle ? *von_quelle : platform::logical_cores(), 1);

  std::map<std::pair<Pid, std::uint64_t>, std::pair<double, double>> behalten;
  std::set<Pid> gemessen;
  for (const auto& [teil, pid] : eigene) {
    const auto m = quelle_->prozess(pid);
    if (!m) continue;
    const double gelesen = opt_.uhr();
    const std::pair<Pid, std::uint64_t> schluessel{pid, m->start};
    double cpu = 0.0;
    if (const auto it = cpu_vorher_.find(schluessel); it != cpu_vorher_.end() && gelesen > it->second.first) {
      cpu = begrenzt((m->cpu_s - it->second.second) / (gelesen - it->second.first) / kerne * 100.0);
    }
    behalten[schluessel] = {gelesen, m->cpu_s};
    gemessen.insert(pid);
    Werte w{m->ram, m->reserviert, cpu, std::nullopt, std::nullopt};
    if (gpu) {
      w.gpu = std::min(nachschlagen(gpu->auslastung, pid), 100.0);
      w.vram = nachschlagen(gpu->speicher, pid);
    }
    p.teile[teil] = p.teile[teil].plus(w);
    p.aktiv[teil] = true;
  }
  // An own process that could not be measured now keeps its reading for
  // the next sample; everything else of ended processes goes.
  for (const auto& [schluessel, wert] : cpu_vorher_) {
    if (pids.contains(schluessel.first) && !gemessen.contains(schluessel.first)) behalten.insert({schluessel, wert});
  }
  cpu_vorher_ = std::move(behalten);
  quelle_->nur_noch(pids);

  titel_buchen(p, jetzt);

  Werte summe;
  for (int teil : TEILE) summe = summe.plus(p.teile[teil]);
  summe.cpu = std::min(summe.cpu, 100.0);
  if (!gpu) {
    summe.gpu.reset();
    if (!p.aktiv[TITEL]) summe.vram.reset();
  }
  p.gesamt = summe;
  return p;
}

void Messer::titel_buchen(Probe& p, double jetzt) {
  const auto modell = titel_->jetzt_zaehlen();
  if (!modell || !opt_.modelle) return;
  if (!ollama_zuletzt_ || jetzt - ollama_zuletzt_->first >= NACHFRAGE_ABSTAND_S) {
    std::optional<std::vector<ModellEintrag>> liste;
    try {
      liste = opt_.modelle(modell->first, opt_.abbrechen ? opt_.abbrechen : [] { return false; });
    } catch (const std::exception&) {
      // A malformed answer must not stop sampling: it counts as no answer
      // and is not asked again for the usual spacing.
      logging::get("quorvel.sprachnotizen.verbrauch").warning("[verbrauch] Ollama-Antwort unlesbar");
    }
    ollama_zuletzt_.emplace(jetzt, std::move(liste));
  }
  if (!ollama_zuletzt_->second) return;
  for (const auto& e : *ollama_zuletzt_->second) {
    if (!gleiches_modell(e.name, modell->second)) continue;
    const double groesse = static_cast<double>(e.groesse);
    const double vram = static_cast<double>(e.vram);
    const double im_ram = std::max(0.0, groesse - vram);
    p.teile[TITEL] = Werte{im_ram, im_ram, 0.0, std::nullopt, vram};
    p.aktiv[TITEL] = true;
  }
}

}  // namespace quorvel::sprachnotizen::verbrauch
