#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/eingaenge/explorer_umwandeln/lauf.h"

// The run's state behind its face; only the run's own files include it.
namespace quorvel::eingaenge::explorer_umwandeln {

struct Lauf::Zustand {
  std::string sprache;
  konverter::ziele::Optionen optionen;

  // Reentrant: the queue reports "eingereiht" from inside hinzufuegen,
  // which hinzu calls under this lock.
  mutable std::recursive_mutex sperre;
  std::map<std::string, Posten> posten;
  std::vector<std::string> reihe;
  std::atomic<bool> abgebrochen{false};

  std::mutex aenderung_m;
  std::shared_ptr<std::function<void()>> aenderung;

  double stillstand_s = STILLSTAND_S;
  double nachfrist_s = NACHFRIST_S;
  std::function<double()> cpu_zeit;
  std::jthread wache;
  std::mutex wache_m;
  std::condition_variable_any wache_cv;

  std::unique_ptr<konverter::warteschlange::Warteschlange> ws;

  std::string text(const T& satz, std::string_view schluessel = {}) const;
  void melden();
  void ereignis(const konverter::warteschlange::Ereignis& e);
  std::string fehlertext(const konverter::warteschlange::Ereignis& e);
  // Under `sperre`.
  void wache_starten();
  void wache_stoppen();
  void aktivitaet_merken(double cpu_s, double dt_s);
  void stillstand_pruefen(std::optional<double> jetzt);
};

}  // namespace quorvel::eingaenge::explorer_umwandeln
