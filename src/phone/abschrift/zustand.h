#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "phone/abschrift/abschrift.h"

// The shared state of one transcription, held by the object and by each of
// its threads, so a worker still inside a recognition never outlives what it
// works on. Only the module's own files include this.
namespace quorvel::handy::abschrift {

// Stop was asked for: the note stays waiting.
struct Abbruch {};

struct Abschrift::Zustand : std::enable_shared_from_this<Zustand> {
  Zustand(std::shared_ptr<ablage::Ablage> a, Erkenne e, Optionen opt);

  std::shared_ptr<ablage::Ablage> ablage;
  Erkenne erkenne;
  Optionen o;

  // The queue; an empty element wakes a worker to end.
  std::mutex q_m;
  std::condition_variable q_cv;
  std::deque<std::optional<std::string>> q;

  std::mutex lock;
  std::set<std::string> vorgemerkt;

  // The stop request, a manual-reset event.
  std::mutex stop_m;
  std::condition_variable stop_cv;
  std::atomic<bool> gestoppt{false};

  struct Faden {
    std::uint64_t nummer = 0;
    std::thread t;
    std::shared_ptr<std::atomic<bool>> fertig = std::make_shared<std::atomic<bool>>(false);
  };
  mutable std::mutex faeden_m;
  std::condition_variable faeden_cv;
  std::list<Faden> arbeiter;
  Faden wache;
  bool wache_aktiv = false;
  std::uint64_t naechste = 0;
  std::uint64_t alter_faden = 0;
  // The number of the current worker, 0 for none: a worker whose number is
  // no longer here takes no further note.
  std::atomic<std::uint64_t> faden{0};

  mutable std::mutex aktuell_m;
  std::optional<std::string> aktuell_id;
  std::atomic<double> arbeit_seit;

  std::mutex pruef_m;
  std::map<std::string, double> gesehen;

  double jetzt() const { return o.uhr(); }
  void setze_stop(bool an);
  // Waits up to `sekunden` on the stop request; whether it is set.
  bool warte_stop(double sekunden);

  bool einreihen(const std::string& id);
  void melde();
  void schliesse(const std::string& id, const ablage::Eintrag& felder);
  std::optional<std::string> aktuell() const;
  void setze_aktuell(std::optional<std::string> id);
  void loese_aktuell(const std::string& id);

  bool lebt(std::uint64_t nummer) const;
  void starte_arbeiter();
  void ernten();  // under faeden_m
  void lauf(std::uint64_t nummer);
  void bearbeite(const std::string& id);

  void warte_auf_ruhe();
  std::optional<std::string> unter_sperre(const std::function<std::optional<std::string>()>& fn);
  std::optional<std::string> gemessen(const std::function<std::optional<std::string>()>& fn);

  void starte_wache();  // under faeden_m
  void wache_lauf();
  int pruefe();
  void ersatz_faden();
};

}  // namespace quorvel::handy::abschrift
