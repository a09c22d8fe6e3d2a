#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "notes/verbrauch/quelle.h"

namespace quorvel::sprachnotizen::verbrauch::testing {

// A measurement source whose answers a test sets; counts what it is asked.
struct FakeQuelle : Quelle {
  std::map<Pid, ProzessMessung> prozesse;
  std::optional<std::int64_t> ram = 16LL << 30;
  std::optional<GpuAntwort> gpu_antwort;
  std::optional<std::pair<double, double>> pc;
  bool pc_wirft = false;
  std::optional<int> kern_zahl = 8;
  bool wirft = false;
  std::atomic<int> gpu_fragen{0};
  std::atomic<int> geschlossen{0};
  std::set<Pid> zuletzt_gefragt;
  mutable std::mutex lock;

  std::optional<ProzessMessung> prozess(Pid pid) override {
    const std::lock_guard l(lock);
    if (wirft) throw std::runtime_error("quelle kaputt");
    const auto it = prozesse.find(pid);
    if (it == prozesse.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::int64_t> ram_gesamt() override { return ram; }
  std::optional<GpuAntwort> gpu(const std::set<Pid>& pids) override {
    const std::lock_guard l(lock);
    ++gpu_fragen;
    zuletzt_gefragt = pids;
    return gpu_antwort;
  }
  std::optional<std::pair<double, double>> pc_zeiten() override {
    if (pc_wirft) throw std::runtime_error("keine Zeiten");
    return pc;
  }
  std::optional<int> kerne() const override { return kern_zahl; }
  void schliessen() override {
    const std::lock_guard l(lock);
    ++geschlossen;
    geschlossen_von = std::this_thread::get_id();
  }
  std::thread::id schliesser() const {
    const std::lock_guard l(lock);
    return geschlossen_von;
  }
  std::thread::id geschlossen_von;
};

}  // namespace quorvel::sprachnotizen::verbrauch::testing
