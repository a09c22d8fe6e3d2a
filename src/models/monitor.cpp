#include "models/monitor.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "core/text/utf8_text.h"
#include "models/gpu_engine.h"
#include "models/hardware_intern.h"
#include "platform/suchpfad.h"

namespace quorvel::monitor {
namespace {

constexpr double BYTES_PRO_GB = 1073741824.0;
constexpr double INAKTIV_SCHLAF_S = 60.0;
constexpr int SMI_AUFGEBEN = 3;
constexpr int WMI_AUFGEBEN = 2;
constexpr double SMI_ZEITLIMIT_S = 2.0;

// The registry holds each monitor from its construction until its
// destructor, which takes the lock: a stop through the registry never meets
// a monitor that is being destroyed.
std::mutex lebende_sperre;
std::vector<ResourceMonitor*>& lebende_liste() {
  static auto* liste = new std::vector<ResourceMonitor*>;
  return *liste;
}

double sekunden(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The counter meter as the chain sees it.
class PdhZaehler final : public Zaehler {
 public:
  bool verfuegbar() override { return meter_.verfuegbar(); }
  std::string grund() override { return meter_.grund(); }
  std::optional<double> probe() override { return meter_.probe(); }
  void schliessen() override { meter_.schliessen(); }

 private:
  gpu_engine::PdhGpuEngineMeter meter_;
};

}  // namespace

Prozessquellen system_prozesse() {
  Prozessquellen q;
  q.eigener = []() -> std::optional<platform::ProcessHandle> {
    auto h = platform::open_process_handle(0);
    return h.ok() ? std::optional(h.value) : std::nullopt;
  };
  q.nachfahren = [](const platform::ProcessHandle& p) -> std::optional<std::vector<platform::ProcessHandle>> {
    auto liste = platform::process_descendants(p);
    return liste.ok() ? std::optional(std::move(liste.value)) : std::nullopt;
  };
  q.speicher = [](const platform::ProcessHandle& p) -> std::optional<std::uint64_t> {
    auto m = platform::process_memory(p);
    return m.ok() ? std::optional(m.value.working_set) : std::nullopt;
  };
  q.cpu_sekunden = [](const platform::ProcessHandle& p) -> std::optional<double> {
    auto t = platform::process_times(p);
    return t.ok() ? std::optional(t.value.user_s + t.value.kernel_s) : std::nullopt;
  };
  q.uhr = [] { return sekunden(std::chrono::steady_clock::now()); };
  q.logische_kerne = [] { return static_cast<int>(std::thread::hardware_concurrency()); };
  return q;
}

GpuWege system_gpu_wege() {
  GpuWege g;
  // Also outside the search path; else the first one on it.
  g.nvsmi = hardware::_nvidia_smi_pfad();
  if (g.nvsmi.empty()) g.nvsmi = platform::programm_auf_pfad("nvidia-smi").string();
  g.nvidia_smi = [](const std::string& pfad) -> std::optional<std::string> {
    const std::string aus = hardware::_run(
        {pfad, "--query-gpu=utilization.gpu,memory.used", "--format=csv,noheader,nounits"}, SMI_ZEITLIMIT_S);
    return aus.empty() ? std::nullopt : std::optional(aus);
  };
  g.zaehler_bauen = []() -> std::unique_ptr<Zaehler> { return std::make_unique<PdhZaehler>(); };
  g.wmi_prozent = [] { return gpu_engine::wmi_gpu_engine_percent(); };
  g.dxgi_vram_gb = [] { return gpu_engine::dxgi_vram_gb(); };
  g.bestand_anstossen = [] { hardware::bestand_anstossen(); };
  g.vorhanden = []() -> std::optional<bool> {
    const auto b = hardware::bestand(0.0);
    if (!b || !b->sicher()) return std::nullopt;
    return b->vorhanden();
  };
  return g;
}

ResourceMonitor::ResourceMonitor(Optionen o)
    : q_(o.prozesse ? std::move(*o.prozesse) : system_prozesse()),
      g_(o.gpu ? std::move(*o.gpu) : system_gpu_wege()),
      stand_(std::make_shared<const Stand>()),
      interval_(o.interval),
      active_(o.active) {
  const auto eigener = q_.eigener ? q_.eigener() : std::nullopt;
  if (!eigener) throw std::runtime_error("own process cannot be opened");
  proc_.handle = *eigener;
  // The first reading only sets the starting point of the processor rate;
  // taken here, before the thread exists, so no tick races with it.
  try {
    (void)prozent(proc_);
  } catch (...) {
  }
  {
    std::lock_guard l(lebende_sperre);
    lebende_liste().push_back(this);
  }
  try {
    faden_ = std::jthread([this](std::stop_token stopp) { _loop(stopp); });
  } catch (...) {
    std::lock_guard l(lebende_sperre);
    std::erase(lebende_liste(), this);
    throw;
  }
}

ResourceMonitor::~ResourceMonitor() {
  {
    std::lock_guard l(lebende_sperre);
    std::erase(lebende_liste(), this);
  }
  stop(0.0);
  if (faden_.joinable()) faden_.join();
}

bool ResourceMonitor::stop(double timeout) {
  faden_.request_stop();
  {
    std::lock_guard l(sperre_);
    geweckt_ = true;
  }
  wecker_.notify_all();
  {
    // Never while a probe of the measuring thread is in flight.
    std::lock_guard l(zaehler_sperre_);
    if (pdh_meter_) {
      try {
        pdh_meter_->schliessen();
      } catch (...) {
      }
    }
  }
  if (faden_.get_id() == std::this_thread::get_id()) return false;
  std::unique_lock l(sperre_);
  const auto frist = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::max(0.0, timeout)));
  return wecker_.wait_until(l, frist, [&] { return beendet_; });
}

void ResourceMonitor::set_active(bool active) {
  active_.store(active);
  if (active) {
    {
      std::lock_guard l(sperre_);
      geweckt_ = true;
    }
    wecker_.notify_all();
  }
}

bool ResourceMonitor::faden_lebt() const {
  std::lock_guard l(sperre_);
  return faden_.joinable() && !beendet_;
}

std::optional<double> ResourceMonitor::prozent(Zeiger& z) {
  const auto cpu = q_.cpu_sekunden(z.handle);
  if (!cpu) return std::nullopt;
  const double jetzt = q_.uhr();
  const auto vorher = std::exchange(z.letzte, std::pair{*cpu, jetzt});
  if (!vorher || !(jetzt > vorher->second)) return std::nullopt;
  return std::max(0.0, (*cpu - vorher->first) / (jetzt - vorher->second) * 100.0);
}

void ResourceMonitor::_loop(std::stop_token stopp) {
  pthread_setname_np(pthread_self(), "ResourceMonitor");
  while (!stopp.stop_requested()) {
    const bool aktiv = active_.load();
    if (aktiv) {
      try {
        _tick();
      } catch (...) {
        // The tick ends here; the next one follows the pause.
      }
      ++ticks_;
    }
    std::unique_lock l(sperre_);
    const double pause = aktiv ? interval_.load() : INAKTIV_SCHLAF_S;
    wecker_.wait_for(l, std::chrono::duration<double>(std::max(0.0, pause)),
                     [&] { return geweckt_ || stopp.stop_requested(); });
    geweckt_ = false;
  }
  {
    std::lock_guard l(sperre_);
    beendet_ = true;
  }
  wecker_.notify_all();
}

void ResourceMonitor::_tick() {
  const auto liste = q_.nachfahren(proc_.handle).value_or(std::vector<platform::ProcessHandle>{});
  std::map<int, bool> lebend;
  std::vector<int> neu;
  for (const auto& h : liste) {
    lebend[h.pid] = true;
    auto it = child_procs_.find(h.pid);
    if (it != child_procs_.end() && it->second.handle.start_time != h.start_time) {
      child_procs_.erase(it);  // another process under a reused id
      it = child_procs_.end();
    }
    if (it == child_procs_.end()) {
      Zeiger& z = child_procs_[h.pid];
      z.handle = h;
      try {
        (void)prozent(z);
      } catch (...) {
      }
      neu.push_back(h.pid);
    }
  }
  std::erase_if(child_procs_, [&](const auto& eintrag) { return !lebend.count(eintrag.first); });

  std::uint64_t bytes = 0;
  double prozent_summe = 0.0;
  const auto zaehlen = [&](Zeiger& z, bool mit_cpu) {
    const auto m = q_.speicher(z.handle);
    if (!m) return;
    bytes += *m;
    if (!mit_cpu) return;
    if (const auto p = prozent(z)) prozent_summe += *p;
  };
  zaehlen(proc_, true);
  for (auto& [pid, z] : child_procs_) zaehlen(z, std::find(neu.begin(), neu.end(), pid) == neu.end());
  int n = q_.logische_kerne ? q_.logische_kerne() : 0;
  if (n <= 0) n = 1;

  Json daten = Json::object();
  daten["ram_gb"] = static_cast<double>(bytes) / BYTES_PRO_GB;
  daten["cpu_pct"] = std::min(100.0, prozent_summe / n);
  const Json gpu = _gpu_kette();
  for (const auto& [key, wert] : gpu.items()) daten[key] = wert;

  const auto alt = stand_.load();
  auto neuer = std::make_shared<Stand>(*alt);
  neuer->data = daten;
  for (auto [key, liste_v] : {std::pair{"cpu_pct", &neuer->verlauf_cpu}, std::pair{"gpu_pct", &neuer->verlauf_gpu}}) {
    if (!daten.contains(key) || !daten[key].is_number()) continue;
    liste_v->push_back(daten[key].get<double>());
    while (liste_v->size() > _VERLAUF_MAX) liste_v->pop_front();
  }
  if (!rechnet_.load() && daten.contains("gpu_pct")) neuer->gpu_leerlauf = daten["gpu_pct"].get<double>();
  for (const auto& [key, wert] : daten.items()) {
    if (!wert.is_number()) continue;
    const double v = wert.get<double>();
    auto [it, neu_eingetragen] = neuer->stats.try_emplace(key, Statistik{v, v, 0.0, 0});
    it->second.min = std::min(it->second.min, v);
    it->second.max = std::max(it->second.max, v);
    it->second.sum += v;
    ++it->second.n;
  }
  stand_.store(std::move(neuer));
}

Json ResourceMonitor::_nvidia() {
  try {
    const auto aus = g_.nvidia_smi ? g_.nvidia_smi(g_.nvsmi) : std::nullopt;
    if (!aus) return Json::object();
    const std::string_view text = text::strip_utf8(*aus);
    const std::string_view zeile = text.substr(0, text.find_first_of("\r\n"));
    const auto komma = zeile.find(',');
    if (komma == std::string_view::npos || zeile.find(',', komma + 1) != std::string_view::npos) return Json::object();
    const auto last = hardware::_als_zahl(zeile.substr(0, komma));
    const auto speicher = hardware::_als_zahl(zeile.substr(komma + 1));
    if (!last || !speicher) return Json::object();
    return Json{{"gpu_pct", *last}, {"vram_gb", *speicher / 1024.0}};
  } catch (...) {
    return Json::object();
  }
}

std::pair<Json, std::string> ResourceMonitor::_gpu_generisch() {
  {
    std::lock_guard l(zaehler_sperre_);
    if (!pdh_meter_ && !pdh_versucht_) {
      pdh_versucht_ = true;
      std::unique_ptr<Zaehler> zaehler;
      try {
        if (g_.zaehler_bauen) zaehler = g_.zaehler_bauen();
      } catch (const std::exception& e) {
        pdh_grund_ = e.what();
      }
      // An error of the fresh meter leaves the chain: the tick is lost.
      if (zaehler && zaehler->verfuegbar()) {
        pdh_meter_ = std::move(zaehler);
      } else if (zaehler) {
        pdh_grund_ = zaehler->grund();
      }
    }
    if (pdh_meter_) {
      if (const auto wert = pdh_meter_->probe()) return {Json{{"gpu_pct", *wert}}, "pdh"};
    }
  }
  if (wmi_fehler_ >= WMI_AUFGEBEN) return {Json::object(), ""};
  std::optional<double> wert;
  try {
    if (g_.wmi_prozent) wert = g_.wmi_prozent();
  } catch (...) {
  }
  if (wert) {
    wmi_fehler_ = 0;
    return {Json{{"gpu_pct", *wert}}, "wmi"};
  }
  if (++wmi_fehler_ >= WMI_AUFGEBEN && pdh_grund_.empty()) pdh_grund_ = "Windows-Zähler und WMI liefern keinen Wert";
  return {Json::object(), ""};
}

std::optional<bool> ResourceMonitor::_gpu_vorhanden() {
  try {
    if (!bestand_angestossen_) {
      if (g_.bestand_anstossen) g_.bestand_anstossen();
      bestand_angestossen_ = true;
    }
    return g_.vorhanden ? g_.vorhanden() : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

std::string ResourceMonitor::_messgrund(std::optional<bool> vorhanden) const {
  if (vorhanden == false) return "dieser PC hat kein Grafik-Rechenwerk";
  if (!g_.nvsmi.empty() && smi_fehler_ >= SMI_AUFGEBEN) return "nvidia-smi und der Windows-Zähler schweigen beide";
  if (!pdh_grund_.empty()) return pdh_grund_;
  if (!vorhanden) return "die Bestandsaufnahme läuft noch";
  return "kein GPU-Engine-Zähler gefunden";
}

Json ResourceMonitor::_gpu_kette() {
  Json ergebnis = Json::object();
  std::string quelle;
  if (!g_.nvsmi.empty() && smi_fehler_ < SMI_AUFGEBEN) {
    const Json antwort = _nvidia();
    if (antwort.contains("gpu_pct")) {
      smi_fehler_ = 0;
      for (auto& [k, v] : antwort.items()) ergebnis[k] = v;
      quelle = "nvidia-smi";
    } else {
      ++smi_fehler_;
    }
  }
  if (!ergebnis.contains("gpu_pct")) {
    auto [teil, weg] = _gpu_generisch();
    for (auto& [k, v] : teil.items()) ergebnis[k] = v;
    if (!weg.empty()) quelle = weg;
  }
  try {
    if (g_.dxgi_vram_gb) {
      if (const auto vram = g_.dxgi_vram_gb()) ergebnis["vram_prozess_gb"] = *vram;
    }
  } catch (...) {
  }
  const bool bekannt = ergebnis.contains("gpu_pct");
  ergebnis["gpu_bekannt"] = bekannt;
  if (!quelle.empty() && bekannt) ergebnis["gpu_quelle"] = quelle;
  const auto vorhanden = _gpu_vorhanden();
  if (vorhanden) ergebnis["gpu_vorhanden"] = *vorhanden;
  if (!bekannt) ergebnis["gpu_messgrund"] = _messgrund(vorhanden);
  return ergebnis;
}

int alle_stoppen(double timeout) {
  std::lock_guard l(lebende_sperre);
  int n = 0;
  for (ResourceMonitor* m : lebende_liste()) {
    ++n;
    try {
      m->stop(timeout);
    } catch (...) {
    }
  }
  return n;
}

int messfaeden_am_leben() {
  std::lock_guard l(lebende_sperre);
  return static_cast<int>(std::count_if(lebende_liste().begin(), lebende_liste().end(),
                                        [](const ResourceMonitor* m) { return m->faden_lebt(); }));
}

}  // namespace quorvel::monitor
