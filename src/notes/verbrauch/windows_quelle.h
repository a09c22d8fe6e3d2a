#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notes/verbrauch/quelle.h"

namespace quorvel::platform {
class ProcessCounters;
}
namespace quorvel::platform::pdh {
struct Bibliothek;
}

// The program's own measurement source: process and system counters through
// the platform layer, graphics counters through the performance data
// library. Used by one sampling thread at a time; no lock of its own.
namespace quorvel::sprachnotizen::verbrauch {

class WindowsQuelle final : public Quelle {
 public:
  // Null: this machine's counters.
  explicit WindowsQuelle(std::shared_ptr<platform::ProcessCounters> zaehler = nullptr);
  ~WindowsQuelle() override;
  WindowsQuelle(const WindowsQuelle&) = delete;
  WindowsQuelle& operator=(const WindowsQuelle&) = delete;

  std::optional<ProzessMessung> prozess(Pid pid) override;
  std::optional<std::int64_t> ram_gesamt() override;
  std::optional<GpuAntwort> gpu(const std::set<Pid>& pids) override;
  std::optional<std::pair<double, double>> pc_zeiten() override;
  std::optional<int> kerne() const override { return kerne_; }
  void nur_noch(const std::set<Pid>& pids) override;
  void schliessen() override;

  std::size_t offene_griffe() const { return griffe_.size(); }

 private:
  std::uint64_t griff(Pid pid);
  bool pdh_einrichten();
  std::optional<GpuAntwort> pdh_lesen(const std::set<Pid>& pids);

  std::shared_ptr<platform::ProcessCounters> k32_;
  std::map<Pid, std::uint64_t> griffe_;
  std::shared_ptr<platform::pdh::Bibliothek> pdh_;
  std::vector<void*> pdh_zaehler_;
  int kerne_ = 1;
  void* q_ = nullptr;
};

// The process id at the start of a counter instance name ("pid_42_..."),
// none when the name has none.
std::optional<Pid> pid_aus(const std::string& name);

}  // namespace quorvel::sprachnotizen::verbrauch
