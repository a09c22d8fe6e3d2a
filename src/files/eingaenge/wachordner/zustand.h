#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/cancel_event.h"
#include "files/eingaenge/wachordner/wachordner.h"

// The watched folder's shared state, for its own source files only. A worker
// that stoppen stopped waiting for holds this alive on its own.
namespace quorvel::eingaenge::wachordner {

enum class Status { AUS, LAEUFT, ORDNER_FEHLT, KEIN_ZIEL };

// The worker's wake-up: set from any thread, cleared by the worker.
class Weckruf {
 public:
  void setzen() {
    {
      std::lock_guard l(m_);
      gesetzt_ = true;
    }
    cv_.notify_all();
  }
  // Until set or `s` seconds passed; clears it.
  void warten_und_loeschen(double s) {
    std::unique_lock l(m_);
    cv_.wait_for(l, std::chrono::duration<double>(s), [&] { return gesetzt_; });
    gesetzt_ = false;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool gesetzt_ = false;
};

// Whether a worker still runs, waitable with a bound.
class Lebenszeichen {
 public:
  bool lebt() const {
    std::lock_guard l(m_);
    return lebt_;
  }
  void ende() {
    {
      std::lock_guard l(m_);
      lebt_ = false;
    }
    cv_.notify_all();
  }
  // True when ended within `s` seconds.
  bool warte_auf_ende(double s) const {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::duration<double>(s), [&] { return !lebt_; });
  }

 private:
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  bool lebt_ = true;
};

struct Wachordner::Zustand {
  std::filesystem::path ordner;
  std::filesystem::path zpfad;
  std::shared_ptr<Verarbeiter> v;
  Optionen opt;

  // Guards dateien and erledigt; held for map work only, never over a write,
  // the processor or the event callback.
  mutable std::recursive_mutex sperre;
  nlohmann::ordered_json dateien = nlohmann::ordered_json::object();
  int erledigt = 0;

  std::atomic<std::int64_t> ab_ns{0};
  std::atomic<double> ordner_neu_ab{0.0};
  std::atomic<double> ziel_neu_ab{0.0};
  std::atomic<Status> status{Status::AUS};
  // Saves build and write in turn, so an older document never lands last.
  std::mutex schreib_m;

  // The worker's own memory: fingerprint and first sighting per key, and
  // the keys first seen after this object's first listing of the folder.
  std::map<std::string, std::pair<std::string, double>> gesehen;
  std::set<std::string> spaet_gesehen;
  bool erste_liste_da = false;

  Weckruf weck;
  // Worker control, under steuer_m. Each run has its own halt token, so a
  // worker let go by stoppen never sees the next run's.
  mutable std::mutex steuer_m;
  std::shared_ptr<core::CancelEvent> halt = std::make_shared<core::CancelEvent>();
  std::jthread faden;
  std::thread::id faden_id;
  std::shared_ptr<Lebenszeichen> faden_lebt;
  // A worker that stopped itself from its own callback is still inside it:
  // a later stop from outside waits for this end before the owner goes.
  std::shared_ptr<Lebenszeichen> faden_ende;
  std::unique_ptr<Wache> wache;
  // Once the owner is gone, no event reaches its callback any more.
  std::atomic<bool> abgemeldet{false};

  double uhr() const { return opt.uhr(); }
  double zeit() const { return opt.zeit(); }

  void lade();
  void speichere();
  void melde(const std::string& pfad, std::string_view status, const std::string& ergebnis);
  bool soll_verarbeiten(const Kandidat& k) const;
  void verarbeite(const Kandidat& k, const std::shared_ptr<core::CancelEvent>& halt);
  void fehlgeschlagen(const Kandidat& k, const std::string& art);
  int tick(const std::shared_ptr<core::CancelEvent>& halt);
  void lauf(const std::shared_ptr<core::CancelEvent>& halt);
};

// Numbers of an entry read leniently: a value that is no number counts 0.
std::int64_t ganzzahl(const nlohmann::ordered_json& eintrag, const char* feld);
double zahl(const nlohmann::ordered_json& eintrag, const char* feld);
std::string text(const nlohmann::ordered_json& eintrag, const char* feld);

}  // namespace quorvel::eingaenge::wachordner
