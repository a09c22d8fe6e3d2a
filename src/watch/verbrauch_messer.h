#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/pdh.h"
#include "platform/process_tree.h"
#include "watch/verbrauch_zentrale.h"

// The measuring side of the usage accounting: the process meter (the
// program's own process and all its descendants, each by itself, summed per
// usage part), the per-process graphics counters it reads, and the sampler
// thread "Verbrauch" that measures in rhythm, feeds the centre and saves it.
// Only the program's own processes are ever counted.
namespace quorvel::verbrauch_messer {

using verbrauch::Json;

// What the meter needs of a process-information library. Every call on a
// process raises when it cannot be answered (the process has ended, access
// is refused, anything else).
class ProzessQuelle {
 public:
  using Handle = platform::ProcessHandle;
  virtual ~ProzessQuelle() = default;
  virtual Handle prozess(int pid) = 0;  // 0: the own process
  virtual std::vector<Handle> nachfahren(const Handle& h) = 0;
  virtual std::string name(const Handle& h) = 0;
  virtual std::vector<std::string> befehlszeile(const Handle& h) = 0;
  virtual platform::ProcessMemory speicher(const Handle& h) = 0;
  virtual platform::ProcessTimes zeiten(const Handle& h) = 0;
  virtual int kerne() = 0;  // logical processors, 0 when unknown
};
std::shared_ptr<ProzessQuelle> plattform_quelle();

// The usage part of a child process by its name and arguments.
std::string kategorie_von(const std::optional<std::string>& name,
                          const std::optional<std::vector<std::string>>& cmdline);

// Postings of one counter: (instance name, value).
using Posten = std::vector<std::pair<std::string, double>>;
// One reading: per counter key, in the order added, its postings or none.
using Lesung = std::vector<std::pair<std::string, std::optional<Posten>>>;
// A reduced counter: the total (none when the counter said nothing) and the
// values per usage part, in the order the parts first got a posting.
struct Zusammenfassung {
  std::optional<double> gesamt;
  std::vector<std::pair<std::string, double>> teile;
};
Zusammenfassung gpu_zusammenfassen(const Posten& posten, const std::map<int, std::string>& eigene);
Zusammenfassung vram_zusammenfassen(const Posten& posten, const std::map<int, std::string>& eigene);

class Grafik {
 public:
  virtual ~Grafik() = default;
  virtual bool verfuegbar() const = 0;
  virtual Lesung probe() = 0;   // never raises; empty when nothing can be read
  virtual void schliessen() = 0;  // never raises
};

// The two per-process graphics counters through the performance data
// library, one query kept open for the counters' life. A reading and the
// close share one lock, so a close after a timed-out stop never meets a
// reading half-way.
class PdhProzessGrafik final : public Grafik {
 public:
  static constexpr platform::pdh::DWORD FMT_DOUBLE = 512;
  // Never raises: a failure leaves the counters unavailable, with the reason
  // in `grund`.
  explicit PdhProzessGrafik(std::function<std::shared_ptr<platform::pdh::Bibliothek>()> laden = {});
  ~PdhProzessGrafik() override;
  bool verfuegbar() const override;
  Lesung probe() override;
  void schliessen() override;
  std::string grund;

 private:
  std::optional<Posten> posten(platform::pdh::PDH_HCOUNTER h);
  mutable std::mutex _lock;
  bool _ok = false;
  std::shared_ptr<platform::pdh::Bibliothek> _pdh;
  platform::pdh::PDH_HQUERY _query = nullptr;
  std::vector<std::pair<std::string, platform::pdh::PDH_HCOUNTER>> _zaehler;
};

// One sample's source, as the sampler uses it.
class Messgeraet {
 public:
  virtual ~Messgeraet() = default;
  // (werte, teile): totals per quantity and values per part and quantity.
  virtual std::pair<Json, Json> probe(bool zwingen_kinder = false, double kinder_alter_s = 5.0) = 0;
  virtual void schliessen() = 0;
};

struct MesserOptionen {
  std::shared_ptr<ProzessQuelle> ps{};  // default: the platform's
  std::shared_ptr<Grafik> grafik{};     // handed in: used as it is
  std::function<std::shared_ptr<Grafik>()> grafik_fabrik{};  // default: PdhProzessGrafik
  std::function<double()> uhr{};        // default: monotonic seconds
};

class Messer final : public Messgeraet {
 public:
  // Raises the provider's error when `pid` names no process.
  explicit Messer(std::optional<int> pid = std::nullopt, MesserOptionen optionen = {});
  std::pair<Json, Json> probe(bool zwingen_kinder = false, double kinder_alter_s = 5.0) override;
  void schliessen() override;

 private:
  struct Eintrag {
    int pid;
    ProzessQuelle::Handle handle;
    std::string teil;
  };
  void kinder_auffrischen(double jetzt, bool zwingen, double alter_s);
  Grafik* grafik_holen();

  std::shared_ptr<ProzessQuelle> _ps;
  std::function<double()> _uhr;
  ProzessQuelle::Handle _ich;
  int _kerne;
  std::vector<Eintrag> _prozesse;
  std::map<int, double> _zeiten;
  std::optional<double> _letzte_uhr;
  double _kinder_seit = -1000000000.0;
  std::shared_ptr<Grafik> _grafik;
  std::function<std::shared_ptr<Grafik>()> _grafik_fabrik;
  bool _grafik_versucht = false;
};

struct AbtasterOptionen {
  std::shared_ptr<verbrauch::Zentrale> zentrale{};
  std::shared_ptr<Messgeraet> messer{};
  std::shared_ptr<platform::Clock> uhr{};  // default: the machine's monotonic clock
  // The centre's source; default the process-wide centre, built on first
  // need (which loads the usage file on the sampler's thread).
  std::function<std::shared_ptr<verbrauch::Zentrale>()> quelle{};
  // The meter's source; default a Messer of the own process.
  std::function<std::shared_ptr<Messgeraet>()> messer_fabrik{};
};

// Hintergrundfaden: misst im Takt und legt die Proben in die Zentrale.
class Abtaster {
 public:
  static constexpr double SCHNELL_S = 1.0;
  static constexpr double LANGSAM_S = 10.0;
  static constexpr double SPEICHERN_S = 300.0;

  explicit Abtaster(AbtasterOptionen optionen = {});
  ~Abtaster();
  Abtaster(const Abtaster&) = delete;
  Abtaster& operator=(const Abtaster&) = delete;

  bool laeuft() const;
  void sichtbar(bool an);
  int sichtbar_zahl() const { return _sichtbar.load(); }
  double takt() const;
  // One measuring cycle; its errors reach the caller.
  void einmal();
  void starten();
  // Stops the thread, waiting at most `timeout` seconds, then saves once
  // more. A thread that did not end in time keeps its meter open.
  void stoppen(double timeout = 2.0);
  std::vector<double> kosten_ms() const;
  std::shared_ptr<verbrauch::Zentrale> zentrale_jetzt() const { return _z.load(); }

 private:
  std::shared_ptr<verbrauch::Zentrale> zentrale();
  void lauf();
  bool faden_zu_ende(double timeout);

  std::atomic<std::shared_ptr<verbrauch::Zentrale>> _z;
  std::function<std::shared_ptr<verbrauch::Zentrale>()> _quelle;
  std::shared_ptr<Messgeraet> _messer;
  std::function<std::shared_ptr<Messgeraet>()> _messer_fabrik;
  std::shared_ptr<platform::Clock> _uhr;
  std::atomic<int> _sichtbar{0};
  std::atomic<bool> _stop{false};
  std::thread _faden;
  std::thread::id _faden_id;
  mutable std::mutex _faden_lock;
  std::condition_variable _faden_cv;
  bool _faden_laeuft = false;
  double _gespeichert;
  bool _war_diktat = false;
  mutable std::mutex _kosten_lock;
  std::vector<double> _kosten_ms;
};

// Der eine Abtaster dieses Prozesses; startet beim ersten Bedarf.
Abtaster* abtaster(bool starten = true);

}  // namespace quorvel::verbrauch_messer
