#include "notes/sprachnotizen/hoeren/lauf.h"

#include "notes/sprachnotizen/hoeren/pruefer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <utility>

namespace quorvel::sprachnotizen::hoeren {
namespace {

constexpr platform::Micros WARTEN{50'000};
constexpr double PFLEGE_S = 0.25;

bool wahrheit(const Argument& a) {
  if (const bool* b = std::get_if<bool>(&a)) return *b;
  return !std::get<std::string>(a).empty();
}

}  // namespace

struct LauschLauf::Zustand {
  struct Befehl {
    std::string name;
    std::vector<Argument> argumente;
  };
  Zustand(Lauscher& l, Audioquelle* e, Geraetequelle* v, LaufOptionen o)
      : lauscher_(l), einzeln_(e), verwaltet_(v), o_(std::move(o)) {}

  void einreihen(Einreihung e);
  void befehl(std::string name, std::vector<Argument> argumente);
  void lauf();
  void ein_durchgang();
  void block(Einreihung& e);
  void befehl_ausfuehren(const Befehl& b);
  std::vector<StatusZeile> status_lesen();
  bool befehle_abarbeiten(bool fehler_weiter);
  void bloecke_abarbeiten();
  void veroeffentlichen();
  // Once the run is gone the listener and the sources may be too.
  bool verlassen() const { return verlassen_.load(); }

  Lauscher& lauscher_;
  Audioquelle* einzeln_;
  Geraetequelle* verwaltet_;
  LaufOptionen o_;
  std::mutex mutex_;
  std::condition_variable neu_;
  std::condition_variable ende_;  // the thread has ended (faden_laeuft_ false, under mutex_)
  std::deque<Einreihung> bloecke_;
  std::deque<Befehl> befehle_;
  std::atomic<bool> stopp_{false};
  std::atomic<bool> verlassen_{false};
  std::atomic<bool> gestartet_{false};
  std::atomic<bool> faden_laeuft_{false};
  // Set by the thread itself before any callback of it can run.
  std::atomic<std::thread::id> faden_id_{};
  double naechste_pflege_ = 0.0;
  std::atomic<std::shared_ptr<const std::vector<StatusZeile>>> status_;
  std::atomic<double> pegel_{0.0};
  std::atomic<std::shared_ptr<const Aufnahmeteile>> aufnahme_;
  std::atomic<std::size_t> hoechststand_{0};
};

namespace {

// Threads whose run was destroyed from one of their own callbacks, where no
// thread can wait for itself: each is joined by the next run that ends on
// another thread once it has wound down, at the latest when the program ends.
class Nachlass {
 public:
  // At the program's end a thread still stuck in a callback must not hold
  // up the exit: it keeps its own state and is left to the process's end.
  ~Nachlass() {
    std::vector<Eintrag> alle;
    {
      std::lock_guard lock(m_);
      alle.swap(eintraege_);
    }
    for (auto& e : alle) {
      if (e.faden.get_id() == std::this_thread::get_id() || e.laeuft->load()) {
        e.faden.detach();
      } else {
        e.faden.join();
      }
    }
  }
  // `laeuft`: false once the thread has nothing left to do.
  void abgeben(std::thread faden, std::shared_ptr<const std::atomic<bool>> laeuft) {
    std::lock_guard lock(m_);
    eintraege_.push_back(Eintrag{std::move(faden), std::move(laeuft)});
  }
  void einsammeln() {
    std::vector<Eintrag> fertig;
    {
      std::lock_guard lock(m_);
      for (auto it = eintraege_.begin(); it != eintraege_.end();) {
        if (!it->laeuft->load() && it->faden.get_id() != std::this_thread::get_id()) {
          fertig.push_back(std::move(*it));
          it = eintraege_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& e : fertig) e.faden.join();
  }

 private:
  struct Eintrag {
    std::thread faden;
    std::shared_ptr<const std::atomic<bool>> laeuft;
  };
  std::mutex m_;
  std::vector<Eintrag> eintraege_;
};

Nachlass& nachlass() {
  static Nachlass n;
  return n;
}

}  // namespace

LauschLauf::LauschLauf(Lauscher& lauscher, Audioquelle& quelle, LaufOptionen optionen)
    : LauschLauf(lauscher, &quelle, nullptr, std::move(optionen)) {}

LauschLauf::LauschLauf(Lauscher& lauscher, Geraetequelle& quelle, LaufOptionen optionen)
    : LauschLauf(lauscher, nullptr, &quelle, std::move(optionen)) {}

LauschLauf::LauschLauf(Lauscher& lauscher, Audioquelle* einzeln, Geraetequelle* verwaltet, LaufOptionen optionen)
    : z_(std::make_shared<Zustand>(lauscher, einzeln, verwaltet, std::move(optionen))) {
  if (!z_->o_.uhr) z_->o_.uhr = platform::system_clock();
  z_->status_.store(std::make_shared<const std::vector<StatusZeile>>());
}

LauschLauf::~LauschLauf() {
  z_->stopp_ = true;
  z_->neu_.notify_all();
  if (faden_.joinable() && faden_.get_id() == std::this_thread::get_id()) {
    // Destroyed from one of its own callbacks: the thread winds down on the
    // state it shares, touching neither the listener nor the sources again,
    // and waits in the estate to be joined.
    z_->verlassen_ = true;
    nachlass().abgeben(std::move(faden_), std::shared_ptr<const std::atomic<bool>>(z_, &z_->faden_laeuft_));
    return;
  }
  if (faden_.joinable() && z_->o_.halten) {
    // Bounded: a thread stuck in a callback keeps what it needs through
    // `halten` and is joined by a later run once it has wound down.
    const double frist = std::isfinite(z_->o_.abschied_s) ? std::clamp(z_->o_.abschied_s, 0.0, 3600.0) : 5.0;
    bool fertig;
    {
      std::unique_lock lock(z_->mutex_);
      fertig = z_->o_.uhr->wait_for(z_->ende_, lock, platform::Micros(static_cast<std::int64_t>(frist * 1e6)),
                                    [&] { return !z_->faden_laeuft_.load(); });
    }
    if (!fertig) {
      z_->verlassen_ = true;
      nachlass().abgeben(std::move(faden_), std::shared_ptr<const std::atomic<bool>>(z_, &z_->faden_laeuft_));
    }
  }
  if (faden_.joinable()) faden_.join();
  nachlass().einsammeln();
}

std::shared_ptr<const std::vector<StatusZeile>> LauschLauf::status() const { return z_->status_.load(); }
double LauschLauf::pegel() const { return z_->pegel_.load(); }
std::shared_ptr<const Aufnahmeteile> LauschLauf::aufnahme_bisher() const { return z_->aufnahme_.load(); }
std::size_t LauschLauf::hoechststand() const { return z_->hoechststand_.load(); }

void LauschLauf::Zustand::einreihen(Einreihung e) {
  {
    std::lock_guard lock(mutex_);
    bloecke_.push_back(std::move(e));
    if (bloecke_.size() > hoechststand_.load(std::memory_order_relaxed)) hoechststand_ = bloecke_.size();
  }
  neu_.notify_one();
}

void LauschLauf::Zustand::veroeffentlichen() {
  pegel_ = lauscher_.pegel();
  aufnahme_.store(lauscher_.aufnahme_bisher());
}

void LauschLauf::starten() {
  // The sources may call in after the run is gone: they reach only its
  // state, and nothing once that has gone too.
  std::weak_ptr<Zustand> schwach = z_;
  if (z_->verwaltet_) {
    z_->verwaltet_->starten(z_->lauscher_, [schwach](Einreihung e) {
      if (auto z = schwach.lock()) z->einreihen(std::move(e));
    });
  } else {
    if (z_->lauscher_.anzahl_mikros() == 0) {
      const std::string name = z_->einzeln_->name();
      z_->lauscher_.mikro_anmelden(name.empty() ? "Mikrofon" : name);
    }
    z_->einzeln_->starten(
        [schwach](Audio a) {
          if (auto z = schwach.lock()) z->einreihen(Einreihung{0, std::move(a), std::nullopt});
        },
        [schwach](const std::string& grund) {
          if (auto z = schwach.lock()) z->befehl("quelle_weg", {grund});
        });
  }
  z_->status_.store(std::make_shared<const std::vector<StatusZeile>>(z_->status_lesen()));
  z_->gestartet_ = true;
  z_->faden_laeuft_ = true;
  try {
    faden_ = std::thread([z = z_] { z->lauf(); });
  } catch (...) {
    z_->gestartet_ = false;
    z_->faden_laeuft_ = false;
    throw;
  }
}

void LauschLauf::befehl(std::string name, std::vector<Argument> argumente) {
  z_->befehl(std::move(name), std::move(argumente));
}

void LauschLauf::Zustand::befehl(std::string name, std::vector<Argument> argumente) {
  {
    std::lock_guard lock(mutex_);
    befehle_.push_back(Befehl{std::move(name), std::move(argumente)});
  }
  neu_.notify_one();
}

bool LauschLauf::laeuft() const { return z_->faden_laeuft_.load(); }

bool LauschLauf::ohne_mikro() const { return z_->verwaltet_ && z_->verwaltet_->ohne_mikro(); }

void LauschLauf::Zustand::lauf() {
  faden_id_ = std::this_thread::get_id();
  faden_benennen("sprachnotizen-hoeren");
  platform::Clock& uhr = *o_.uhr;
  double naechster_takt = uhr.seconds() + o_.takt_s;
  while (!stopp_) {
    try {
      ein_durchgang();
    } catch (...) {
      if (!stopp_) uhr.sleep_for(WARTEN);
    }
    if (!stopp_ && uhr.seconds() >= naechster_takt) {
      naechster_takt = uhr.seconds() + o_.takt_s;
      try {
        if (o_.bei_takt) o_.bei_takt();
      } catch (...) {
      }
    }
  }
  // The last audio goes in before the commands, so a stop's "beenden"
  // delivers the recording with everything that was heard.
  if (!verlassen()) {
    bloecke_abarbeiten();
    befehle_abarbeiten(true);
  }
  if (!verlassen()) veroeffentlichen();
  // A run that left us behind waits for nothing more: what we held for the
  // listener and the sources goes now, not when the estate joins us.
  if (verlassen()) o_.halten.reset();
  {
    std::lock_guard lock(mutex_);
    faden_laeuft_ = false;
  }
  ende_.notify_all();
}

void LauschLauf::Zustand::bloecke_abarbeiten() {
  while (!verlassen()) {
    Einreihung e;
    {
      std::lock_guard lock(mutex_);
      if (bloecke_.empty()) return;
      e = std::move(bloecke_.front());
      bloecke_.pop_front();
    }
    try {
      block(e);
    } catch (...) {
    }
  }
}

// Runs the queued commands; a failing one fails the pass (the rest wait)
// unless `fehler_weiter`, where a later "beenden" must still run.
bool LauschLauf::Zustand::befehle_abarbeiten(bool fehler_weiter) {
  while (!verlassen()) {
    Befehl b;
    {
      std::lock_guard lock(mutex_);
      if (befehle_.empty()) return true;
      b = std::move(befehle_.front());
      befehle_.pop_front();
    }
    if (fehler_weiter) {
      try {
        befehl_ausfuehren(b);
      } catch (...) {
      }
    } else {
      befehl_ausfuehren(b);
    }
  }
  return true;
}

void LauschLauf::Zustand::ein_durchgang() {
  befehle_abarbeiten(false);
  if (verlassen()) return;
  platform::Clock& uhr = *o_.uhr;
  std::optional<Einreihung> erstes;
  {
    std::unique_lock lock(mutex_);
    uhr.wait_for(neu_, lock, WARTEN, [&] { return !bloecke_.empty() || stopp_.load(); });
    if (!bloecke_.empty()) {
      erstes = std::move(bloecke_.front());
      bloecke_.pop_front();
    }
  }
  if (erstes) {
    block(*erstes);
    while (!verlassen()) {
      Einreihung e;
      {
        std::lock_guard lock(mutex_);
        if (bloecke_.empty()) break;
        e = std::move(bloecke_.front());
        bloecke_.pop_front();
      }
      block(e);
    }
  }
  if (verlassen()) return;
  lauscher_.takt();
  if (verlassen()) return;
  veroeffentlichen();
  const double jetzt = uhr.seconds();
  if (jetzt >= naechste_pflege_) {
    naechste_pflege_ = jetzt + PFLEGE_S;
    if (verwaltet_) verwaltet_->pflegen(lauscher_);
    if (verlassen()) return;
    status_.store(std::make_shared<const std::vector<StatusZeile>>(status_lesen()));
  }
}

void LauschLauf::Zustand::block(Einreihung& e) {
  if (e.weg) {
    if (verwaltet_) verwaltet_->weg(lauscher_, e.slot, *e.weg);
    return;
  }
  lauscher_.block(e.samples, e.slot);
}

void LauschLauf::Zustand::befehl_ausfuehren(const Befehl& b) {
  const auto& a = b.argumente;
  if (b.name == "manuell") {
    lauscher_.manuell_starten();
  } else if (b.name == "beenden") {
    // Audio queued before the stop was heard before it: it goes in first.
    bloecke_abarbeiten();
    lauscher_.aufnahme_beenden(a.empty() ? "Knopf" : std::get<std::string>(a[0]));
  } else if (b.name == "verwerfen") {
    lauscher_.aufnahme_verwerfen();
  } else if (b.name == "fertig") {
    lauscher_.auswertung_fertig();
  } else if (b.name == "weckwort") {
    if (a.empty()) throw std::invalid_argument("weckwort ohne Schalter");
    lauscher_.konfig().weckwort_an = wahrheit(a[0]);
  } else if (b.name == "neu_versuchen") {
    if (verwaltet_) verwaltet_->neu_versuchen();
  } else if (b.name == "quelle_weg") {
    bloecke_abarbeiten();
    lauscher_.aufnahme_beenden("Mikrofon weg");
    if (o_.bei_quelle_weg) o_.bei_quelle_weg(a.empty() ? std::string() : std::get<std::string>(a[0]));
  }
}

std::vector<StatusZeile> LauschLauf::Zustand::status_lesen() {
  try {
    if (verwaltet_) return lauscher_.mikrofone(verwaltet_->alle());
    return lauscher_.mikrofone();
  } catch (...) {
    return {};
  }
}

void LauschLauf::stoppen(bool aufnahme_sichern, double frist_s) {
  // Stoppers on other threads wait for the thread one after the other, so
  // it is joined once; the run's own thread never waits and takes no turn.
  std::unique_lock<std::mutex> nacheinander(stopp_mutex_, std::defer_lock);
  Zustand& z = *z_;
  const bool eigener = z.faden_id_.load() == std::this_thread::get_id();
  if (!eigener) nacheinander.lock();
  try {
    if (z.verwaltet_) {
      z.verwaltet_->stoppen();
    } else {
      z.einzeln_->stoppen();
    }
  } catch (...) {
  }
  if (aufnahme_sichern) z.befehl("beenden", {std::string("Knopf")});
  z.stopp_ = true;
  z.neu_.notify_all();
  if (z.gestartet_) {
    if (!eigener && faden_.joinable()) {
      // Bounded: a thread stuck in a callback is left to end by itself; the
      // destructor waits for it as LaufOptionen::halten says.
      const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(frist_s);
      while (z.faden_laeuft_ && std::chrono::steady_clock::now() < ende) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (!z.faden_laeuft_) faden_.join();
    }
  } else {
    z.befehle_abarbeiten(true);
  }
  // A source that kept a stream open past its stop must not keep listening.
  try {
    if (z.verwaltet_) {
      z.verwaltet_->stoppen();
    } else {
      z.einzeln_->stoppen();
    }
  } catch (...) {
  }
  try {
    z.lauscher_.pruefer().schliessen();
  } catch (...) {
  }
}

}  // namespace quorvel::sprachnotizen::hoeren
