#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "notes/verbrauch/quelle.h"
#include "notes/verbrauch/werte.h"

// The usage sampler: turns a source's raw counters into one sample of the
// voice notes' own processes, per part and in total, and decides how often
// the expensive sources (graphics counters, Ollama) are asked.
namespace quorvel::sprachnotizen::verbrauch {

class Prozesse;
class TitelKiStand;

// One model Ollama reports as loaded; sizes in bytes.
struct ModellEintrag {
  std::string name;
  std::int64_t groesse = 0;
  std::int64_t vram = 0;
  bool operator==(const ModellEintrag&) const = default;
};
// Asks the Ollama at `adresse` for its loaded models; none when it does not
// answer. `abbrechen` turning true ends a request in flight.
using ModellLister =
    std::function<std::optional<std::vector<ModellEintrag>>(const std::string& adresse,
                                                            const std::function<bool()>& abbrechen)>;

struct MesserOptionen {
  ModellLister modelle;  // none: the title model is never counted
  std::function<double()> uhr;      // monotonic seconds; none: the steady clock
  std::function<double()> wanduhr;  // Unix seconds; none: the system clock
  std::function<bool()> abbrechen;  // the service is closing
  std::optional<Pid> eigene_pid;    // none: this process
};

inline constexpr double NACHFRAGE_ABSTAND_S = 5.0;

class Messer {
 public:
  Messer(std::shared_ptr<Quelle> quelle, std::shared_ptr<Prozesse> prozesse, std::shared_ptr<TitelKiStand> titel,
         MesserOptionen optionen = {});

  // One sample. Errors of the source, the registry or the title state end
  // the call without a sample; readings stored before stay.
  Probe messen(bool diktat = false);

  const std::shared_ptr<Quelle>& quelle() const { return quelle_; }

 private:
  std::optional<double> pc_cpu();
  void titel_buchen(Probe& p, double jetzt);

  std::shared_ptr<Quelle> quelle_;
  std::shared_ptr<Prozesse> prozesse_;
  std::shared_ptr<TitelKiStand> titel_;
  MesserOptionen opt_;
  // Keyed by (pid, start), so a later process under the same id starts anew.
  std::map<std::pair<Pid, std::uint64_t>, std::pair<double, double>> cpu_vorher_;
  std::optional<std::pair<double, double>> pc_vorher_;
  std::optional<std::pair<double, std::optional<GpuAntwort>>> gpu_zuletzt_;
  std::optional<std::pair<double, std::optional<std::vector<ModellEintrag>>>> ollama_zuletzt_;
};

}  // namespace quorvel::sprachnotizen::verbrauch
