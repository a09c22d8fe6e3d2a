#include "notes/sprachnotizen/hoeren/lauf.h"

#include "notes/sprachnotizen/hoeren/pruefer.h"

#include <chrono>
#include <stdexcept>

namespace quorvel::sprachnotizen::hoeren {
namespace {

constexpr platform::Micros WARTEN{50'000};
constexpr double PFLEGE_S = 0.25;

bool wahrheit(const Argument& a) {
  if (const bool* b = std::get_if<bool>(&a)) return *b;
  return !std::get<std::string>(a).empty();
}

}  // namespace

LauschLauf::LauschLauf(Lauscher& lauscher, Audioquelle& quelle, LaufOptionen optionen)
    : LauschLauf(lauscher, &quelle, nullptr, std::move(optionen)) {}

LauschLauf::LauschLauf(Lauscher& lauscher, Geraetequelle& quelle, LaufOptionen optionen)
    : LauschLauf(lauscher, nullptr, &quelle, std::move(optionen)) {}

LauschLauf::LauschLauf(Lauscher& lauscher, Audioquelle* einzeln, Geraetequelle* verwaltet, LaufOptionen optionen)
    : lauscher_(lauscher), einzeln_(einzeln), verwaltet_(verwaltet), o_(std::move(optionen)) {
  if (!o_.uhr) o_.uhr = platform::system_clock();
  status_.store(std::make_shared<const std::vector<StatusZeile>>());
}

LauschLauf::~LauschLauf() {
  // The thread reaches into this object: it must be gone before we are.
  stopp_ = true;
  neu_.notify_all();
  if (faden_ && faden_->joinable()) {
    if (faden_->get_id() == std::this_thread::get_id()) {
      faden_->detach();
    } else {
      faden_->join();
    }
  }
}

void LauschLauf::einreihen(Einreihung e) {
  {
    std::lock_guard lock(mutex_);
    bloecke_.push_back(std::move(e));
    if (bloecke_.size() > hoechststand_.load(std::memory_order_relaxed)) hoechststand_ = bloecke_.size();
  }
  neu_.notify_one();
}

void LauschLauf::veroeffentlichen() {
  pegel_ = lauscher_.pegel();
  aufnahme_.store(lauscher_.aufnahme_bisher());
}

void LauschLauf::starten() {
  if (verwaltet_) {
    verwaltet_->starten(lauscher_, [this](Einreihung e) { einreihen(std::move(e)); });
  } else {
    if (lauscher_.anzahl_mikros() == 0) {
      const std::string name = einzeln_->name();
      lauscher_.mikro_anmelden(name.empty() ? "Mikrofon" : name);
    }
    einzeln_->starten([this](Audio a) { einreihen(Einreihung{0, std::move(a), std::nullopt}); },
                      [this](const std::string& grund) { befehl("quelle_weg", {grund}); });
  }
  status_.store(std::make_shared<const std::vector<StatusZeile>>(status_lesen()));
  faden_laeuft_ = true;
  try {
    faden_ = std::make_unique<std::thread>([this] { lauf(); });
  } catch (...) {
    faden_laeuft_ = false;
    throw;
  }
}

void LauschLauf::befehl(std::string name, std::vector<Argument> argumente) {
  {
    std::lock_guard lock(mutex_);
    befehle_.push_back(Befehl{std::move(name), std::move(argumente)});
  }
  neu_.notify_one();
}

bool LauschLauf::laeuft() const { return faden_laeuft_.load(); }

bool LauschLauf::ohne_mikro() const { return verwaltet_ && verwaltet_->ohne_mikro(); }

void LauschLauf::lauf() {
  faden_id_ = std::this_thread::get_id();
  faden_benennen("sprachnotizen-hoeren");
  platform::Clock& uhr = *o_.uhr;
  double naechster_takt = uhr.seconds() + o_.takt_s;
  while (!stopp_) {
    try {
      ein_durchgang();
    } catch (...) {
      uhr.sleep_for(WARTEN);
    }
    if (uhr.seconds() >= naechster_takt) {
      naechster_takt = uhr.seconds() + o_.takt_s;
      try {
        if (o_.bei_takt) o_.bei_takt();
      } catch (...) {
      }
    }
  }
  // The last audio goes in before the commands, so a stop's "beenden"
  // delivers the recording with everything that was heard.
  bloecke_abarbeiten();
  befehle_abarbeiten(true);
  veroeffentlichen();
  faden_laeuft_ = false;
}

void LauschLauf::bloecke_abarbeiten() {
  for (;;) {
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
bool LauschLauf::befehle_abarbeiten(bool fehler_weiter) {
  for (;;) {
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
}

void LauschLauf::ein_durchgang() {
  befehle_abarbeiten(false);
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
    for (;;) {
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
  lauscher_.takt();
  veroeffentlichen();
  const double jetzt = uhr.seconds();
  if (jetzt >= naechste_pflege_) {
    naechste_pflege_ = jetzt + PFLEGE_S;
    if (verwaltet_) verwaltet_->pflegen(lauscher_);
    status_.store(std::make_shared<const std::vector<StatusZeile>>(status_lesen()));
  }
}

void LauschLauf::block(Einreihung& e) {
  if (e.weg) {
    if (verwaltet_) verwaltet_->weg(lauscher_, e.slot, *e.weg);
    return;
  }
  lauscher_.block(e.samples, e.slot);
}

void LauschLauf::befehl_ausfuehren(const Befehl& b) {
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

std::vector<StatusZeile> LauschLauf::status_lesen() {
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
  const bool eigener = faden_id_.load() == std::this_thread::get_id();
  if (!eigener) nacheinander.lock();
  try {
    if (verwaltet_) {
      verwaltet_->stoppen();
    } else {
      einzeln_->stoppen();
    }
  } catch (...) {
  }
  if (aufnahme_sichern) befehl("beenden", {std::string("Knopf")});
  stopp_ = true;
  neu_.notify_all();
  if (faden_) {
    if (!eigener && faden_->joinable()) {
      // Bounded: a thread stuck in a callback is left to end by itself; the
      // destructor still joins it before this object goes.
      const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(frist_s);
      while (faden_laeuft_ && std::chrono::steady_clock::now() < ende) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (!faden_laeuft_) faden_->join();
    }
  } else {
    befehle_abarbeiten(true);
  }
  // A source that kept a stream open past its stop must not keep listening.
  try {
    if (verwaltet_) {
      verwaltet_->stoppen();
    } else {
      einzeln_->stoppen();
    }
  } catch (...) {
  }
  try {
    lauscher_.pruefer().schliessen();
  } catch (...) {
  }
}

}  // namespace quorvel::sprachnotizen::hoeren
