#pragma once

#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/einstellungen.h"
#include "core/logging.h"
#include "files/konverter/fehler.h"
#include "files/konverter_bruecke/konverter_bruecke.h"

// The bridge's private state, shared by its source files only.
namespace quorvel::konverter_bruecke {

// A map that remembers the order in which its keys came first; a key set
// again keeps its place, and the oldest goes first when a bound is kept.
template <class V>
class Reihe {
 public:
  V* finde(const std::string& k) {
    const auto it = index_.find(k);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  const V* finde(const std::string& k) const {
    const auto it = index_.find(k);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  void setze(const std::string& k, V v) {
    if (V* da = finde(k)) {
      *da = std::move(v);
      return;
    }
    eintraege_.emplace_back(k, std::move(v));
    index_[k] = std::prev(eintraege_.end());
  }
  void entferne(const std::string& k) {
    const auto it = index_.find(k);
    if (it == index_.end()) return;
    eintraege_.erase(it->second);
    index_.erase(it);
  }
  void begrenze(std::size_t n) {
    while (eintraege_.size() > n) entferne(std::string(eintraege_.front().first));
  }
  const std::list<std::pair<std::string, V>>& eintraege() const { return eintraege_; }

 private:
  std::list<std::pair<std::string, V>> eintraege_;
  std::unordered_map<std::string, typename std::list<std::pair<std::string, V>>::iterator> index_;
};

// Carries queue events from the worker to the bridge while the bridge lives;
// the destructor clears it under its mutex before anything is torn down.
struct Relais {
  std::mutex m;
  KonverterBruecke* ziel = nullptr;
};

struct MessStand;

struct KonverterBruecke::Zustand {
  config::Einstellungen* config = nullptr;
  // Guards the job bookkeeping; never held while the core, the queue or the
  // file system is asked or a signal is sent.
  mutable std::mutex lock;
  std::map<std::string, Akte> akten;
  bool geschlossen = false;
  Zugaenge zugaenge;
  std::shared_ptr<Relais> relais = std::make_shared<Relais>();
  std::shared_ptr<konverter::warteschlange::Warteschlange> wq;
  // Run number to job id, job id to its current run, the runs whose cancel
  // the queue accepted.
  std::map<std::string, std::string> lauf_zu_auftrag;
  std::map<std::string, std::string> aktiv;
  std::set<std::string> abbruch_gewuenscht;
  Reihe<QVariantMap> stand;
  Reihe<std::string> ergebnisse;
  Reihe<std::vector<konverter::texte::T>> hinweise;
  std::map<std::string, QVariantMap> fehler_t;
  // The newest measuring request and its cancel; the measuring thread and
  // what it shares with the bridge.
  std::string messung_kennung;
  std::optional<konverter::fehler::Abbruch> messung_abbruch;
  std::shared_ptr<MessStand> messen;
  std::thread messer;
  // The newest listing request; interface thread only.
  std::string ordner_kennung;
  // The tile's rule; interface thread only.
  std::string voreinstellung;
  std::string stufe;
  std::string art;
};

logging::Channel& log();
// One error line with the failure's kind (never its text, which may name a
// file) in place of the exception.
void log_fehler(std::string_view meldung, const std::exception_ptr& fehler);

}  // namespace quorvel::konverter_bruecke
