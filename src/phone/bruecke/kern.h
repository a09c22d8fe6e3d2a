#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "phone/bruecke/dienst.h"

namespace quorvel::config {
class Einstellungen;
}

// What the bridge shares with its worker threads, which may outlive a
// closed dialog: they hold it by shared_ptr and never touch the bridge
// itself, only the relay that is cut when the bridge goes.
namespace quorvel::handy::bruecke {

class HandyBruecke;

struct Kern {
  mutable std::mutex m;
  Lieferant lieferant;
  config::Einstellungen* config = nullptr;
  std::shared_ptr<Firewall> fw;
  // Run number of the pairing dialog.
  std::atomic<int> gen{0};
  // Serialises the firewall and home-network step of overlapping runs.
  std::mutex fw_sperre;

  // The worker's way back; null once the bridge is gone.
  std::mutex relais_m;
  HandyBruecke* relais = nullptr;

  // Owned workers: joined when they ended, the rest waited for with a bound
  // when the bridge goes.
  std::mutex faeden_m;
  std::condition_variable faeden_cv;
  int laufend = 0;
  struct Faden {
    std::shared_ptr<std::atomic<bool>> fertig;
    std::thread t;
  };
  std::list<Faden> faeden;

  std::shared_ptr<Dienst> dienst(bool anlegen);
  std::shared_ptr<Firewall> firewall();
  void cfg_set(const std::string& key, const Json& wert);
};

// The work of one pairing run; never raises.
Json verbinden_arbeit(Kern& kern, int gen, bool mit_gen, const std::string& modus);

}  // namespace quorvel::handy::bruecke
