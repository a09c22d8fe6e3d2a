#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/gerundet.h"
#include "core/text/utf8_text.h"
#include "models/hardware_intern.h"

namespace quorvel::hardware {
namespace {

// The lock is held for one read or write only, never while the chain runs.
// Never destroyed: a fill thread may still be running when main returns.
struct Stand {
  std::mutex sperre;
  std::condition_variable fertig;
  std::optional<GpuBestand> bestand;
  bool faden = false;
  std::optional<BestandWege> wege;
};

Stand& stand() {
  static Stand* s = new Stand;
  return *s;
}

BestandWege aktuelle_wege() {
  Stand& s = stand();
  std::lock_guard lock(s.sperre);
  return s.wege ? *s.wege : BESTAND_WEGE();
}

std::string getrimmt(std::string_view text) { return std::string(text::strip_utf8(text)); }
std::string schluessel(std::string_view name) { return text::lower_utf8(text::strip_utf8(name)); }

void fuellen() {
  pthread_setname_np(pthread_self(), "GpuBestand");
  GpuBestand ergebnis;
  try {
    ergebnis = bestand_ermitteln();
  } catch (const std::exception& e) {
    ergebnis = GpuBestand{.adapter = {}, .weg = {}, .dauer_ms = 0.0, .grund = e.what()};
  } catch (...) {
    ergebnis = GpuBestand{.adapter = {}, .weg = {}, .dauer_ms = 0.0, .grund = "unbekannter Fehler"};
  }
  Stand& s = stand();
  {
    std::lock_guard lock(s.sperre);
    s.bestand = std::move(ergebnis);
    s.faden = false;
  }
  s.fertig.notify_all();
}

}  // namespace

std::vector<Adapter> GpuBestand::echte() const {
  std::vector<Adapter> out;
  for (const Adapter& a : adapter) {
    if (a.rechenwerk) out.push_back(a);
  }
  return out;
}

std::vector<std::string> GpuBestand::hersteller() const {
  std::set<std::string> namen;
  for (const Adapter& a : echte()) namen.insert(a.vendor);
  return {namen.begin(), namen.end()};
}

std::optional<Adapter> GpuBestand::bester() const {
  const Adapter* best = nullptr;
  for (const Adapter& a : adapter) {
    if (a.rechenwerk && (!best || a.vram_gb > best->vram_gb)) best = &a;
  }
  if (!best) return std::nullopt;
  return *best;
}

BestandWege BESTAND_WEGE() {
  return {{"dxgi", _bestand_dxgi}, {"registry", _bestand_registry}, {"cim", _bestand_cim}};
}

void set_bestand_wege(std::optional<BestandWege> wege) {
  Stand& s = stand();
  std::lock_guard lock(s.sperre);
  s.wege = std::move(wege);
}

std::vector<Adapter> _treiber_aus_registry_mischen(const std::vector<Adapter>& adapter) {
  std::vector<Adapter> registry;
  try {
    BestandWeg weg = _bestand_registry;
    for (auto& [name, w] : aktuelle_wege()) {
      if (name == "registry") weg = w;
    }
    registry = weg();
  } catch (...) {
    return adapter;
  }
  if (registry.empty()) return adapter;

  std::map<std::string, std::string> nach_name;
  for (const Adapter& r : registry) {
    std::string key = schluessel(r.name);
    std::string wert = getrimmt(r.treiber);
    if (!key.empty() && !wert.empty()) nach_name.emplace(std::move(key), std::move(wert));
  }
  const auto rechnende = [](const std::vector<Adapter>& liste) {
    return std::count_if(liste.begin(), liste.end(), [](const Adapter& a) { return a.rechenwerk; });
  };
  const bool eine_karte = rechnende(adapter) == 1;
  std::string einzeln;
  if (eine_karte && rechnende(registry) == 1) {
    for (const Adapter& r : registry) {
      if (r.rechenwerk) einzeln = getrimmt(r.treiber);
    }
  }

  std::vector<Adapter> out;
  for (Adapter a : adapter) {
    std::string gefunden = a.treiber;
    if (gefunden.empty()) {
      if (auto it = nach_name.find(schluessel(a.name)); it != nach_name.end()) gefunden = it->second;
    }
    if (gefunden.empty() && !einzeln.empty() && a.rechenwerk && eine_karte) gefunden = einzeln;
    if (!gefunden.empty()) a.treiber = gefunden;
    out.push_back(std::move(a));
  }
  return out;
}

GpuBestand bestand_ermitteln() {
  const auto start = std::chrono::steady_clock::now();
  const auto dauer = [&] {
    return zahl::gerundet(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), 2);
  };
  std::vector<std::string> fehler;
  for (const auto& [name, weg] : aktuelle_wege()) {
    std::vector<Adapter> liste;
    try {
      liste = weg();
    } catch (const std::exception& e) {
      fehler.push_back(name + ": " + e.what());
      continue;
    }
    if (liste.empty()) {
      fehler.push_back(name + ": nichts gemeldet");
      continue;
    }
    if (name == "dxgi") liste = _treiber_aus_registry_mischen(liste);
    return GpuBestand{.adapter = std::move(liste), .weg = name, .dauer_ms = dauer(), .grund = {}};
  }
  std::string grund;
  for (const std::string& f : fehler) grund += (grund.empty() ? "" : "; ") + f;
  return GpuBestand{.adapter = {}, .weg = {}, .dauer_ms = dauer(), .grund = fehler.empty() ? "kein Weg lief" : grund};
}

void bestand_anstossen() {
  Stand& s = stand();
  {
    std::lock_guard lock(s.sperre);
    if (s.bestand || s.faden) return;
    s.faden = true;
  }
  try {
    std::thread(fuellen).detach();
  } catch (...) {
    {
      std::lock_guard lock(s.sperre);
      s.faden = false;
    }
    s.fertig.notify_all();
    throw;
  }
}

std::optional<GpuBestand> bestand(double warte) {
  bestand_anstossen();
  Stand& s = stand();
  std::unique_lock lock(s.sperre);
  if (warte > 0.0) {
    const auto frist = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(warte));
    s.fertig.wait_until(lock, frist, [&] { return s.bestand.has_value(); });
  }
  return s.bestand;
}

void bestand_zuruecksetzen(std::optional<GpuBestand> wert) {
  Stand& s = stand();
  std::unique_lock lock(s.sperre);
  s.fertig.wait(lock, [&] { return !s.faden; });
  s.bestand = std::move(wert);
}

}  // namespace quorvel::hardware
