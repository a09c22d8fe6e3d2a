#include <pthread.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "models/hardware.h"

namespace quorvel::hardware {
namespace {

constexpr auto BLICK_TAKT = std::chrono::milliseconds(20);

// The lock is held for one read or write only, never while the chain runs.
struct Stand {
  std::mutex sperre;
  std::function<GpuBestand()> kette;
  std::optional<GpuBestand> bestand;
  bool fuellt = false;
  // Joined at the next reset or when the process ends.
  std::jthread faden;
};

Stand& stand() {
  static Stand s;
  return s;
}

GpuBestand ermitteln(const std::function<GpuBestand()>& kette) {
  if (!kette) return GpuBestand{.adapter = {}, .weg = {}, .dauer_ms = 0.0, .grund = "kein Weg lief"};
  try {
    return kette();
  } catch (const std::exception& e) {
    return GpuBestand{.adapter = {}, .weg = {}, .dauer_ms = 0.0, .grund = e.what()};
  } catch (...) {
    return GpuBestand{.adapter = {}, .weg = {}, .dauer_ms = 0.0, .grund = "unbekannter Fehler"};
  }
}

void anstossen() {
  Stand& s = stand();
  std::unique_lock lock(s.sperre);
  if (s.bestand || s.fuellt) return;
  s.fuellt = true;
  auto kette = s.kette;
  s.faden = std::jthread([kette = std::move(kette)] {
    pthread_setname_np(pthread_self(), "GpuBestand");
    GpuBestand ergebnis = ermitteln(kette);
    Stand& st = stand();
    std::lock_guard l(st.sperre);
    st.bestand = std::move(ergebnis);
    st.fuellt = false;
  });
}

std::optional<GpuBestand> lesen() {
  Stand& s = stand();
  std::lock_guard lock(s.sperre);
  return s.bestand;
}

}  // namespace

std::optional<Adapter> GpuBestand::bester() const {
  const Adapter* best = nullptr;
  for (const Adapter& a : adapter) {
    if (a.rechenwerk && (!best || a.vram_gb > best->vram_gb)) best = &a;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<GpuBestand> bestand(double warte) {
  anstossen();
  if (!(warte > 0.0)) return lesen();
  const auto frist = std::chrono::steady_clock::now() + std::chrono::duration<double>(warte);
  while (std::chrono::steady_clock::now() < frist) {
    if (auto b = lesen()) return b;
    std::this_thread::sleep_for(BLICK_TAKT);
  }
  return lesen();
}

void set_bestand_ermitteln(std::function<GpuBestand()> kette) {
  Stand& s = stand();
  std::lock_guard lock(s.sperre);
  s.kette = std::move(kette);
}

void bestand_zuruecksetzen(std::optional<GpuBestand> wert) {
  Stand& s = stand();
  std::jthread fertig;
  {
    std::lock_guard lock(s.sperre);
    fertig = std::move(s.faden);
  }
  if (fertig.joinable()) fertig.join();
  std::lock_guard lock(s.sperre);
  s.bestand = std::move(wert);
  s.fuellt = false;
}

}  // namespace quorvel::hardware
