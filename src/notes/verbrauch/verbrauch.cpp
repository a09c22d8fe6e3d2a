#include "notes/verbrauch/verbrauch.h"
#include "core/fadennamen.h"


#include <chrono>
#include <typeinfo>

#include "core/logging.h"
#include "notes/verbrauch/verlauf_datei.h"
#include "notes/verbrauch/windows_quelle.h"
#include "platform/clock.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

logging::Channel& log() { return logging::get("quorvel.sprachnotizen.verbrauch"); }

platform::Micros mikros(double s) {
  return std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(std::max(0.0, s)));
}

}  // namespace

// One sampling thread and whether its body has returned, so a finished one
// can be joined without blocking.
struct Verbrauch::Faden {
  std::jthread thread;
  bool in_schleife = true;  // under lock_: cleared when it leaves its loop
  bool fertig = false;      // under lock_: its body has returned
};

Verbrauch::Verbrauch(std::filesystem::path daten_, VerbrauchOptionen optionen)
    : daten(std::move(daten_)),
      prozesse(optionen.prozesse ? optionen.prozesse : std::make_shared<Prozesse>()),
      titel(optionen.titel ? optionen.titel : std::make_shared<TitelKiStand>()),
      takt_sichtbar_s(optionen.takt_sichtbar_s),
      takt_verborgen_s(optionen.takt_verborgen_s),
      speichern_alle_s(optionen.speichern_alle_s),
      uhr_(optionen.uhr ? optionen.uhr : platform::system_clock()),
      optionen_(std::move(optionen)) {
  zuletzt_gespeichert_ = jetzt();
  diktate_liste_ = diktate_laden(daten);
  if (verlauf_laden(daten, verlauf_) == VerlaufGeladen::Verweigert) verlauf_ok_ = false;
}

Verbrauch::~Verbrauch() {
  schliessen();
  geparkte_abholen(true);
}

double Verbrauch::jetzt() const { return uhr_->seconds(); }

bool Verbrauch::noetig_unlocked() const { return sichtbar_ || aktiv_ || diktat_; }

void Verbrauch::sichtbar(bool an) {
  {
    const std::lock_guard lock(lock_);
    sichtbar_ = an;
  }
  anpassen();
}

void Verbrauch::aktiv(bool an) {
  {
    const std::lock_guard lock(lock_);
    aktiv_ = an;
  }
  anpassen();
}

void Verbrauch::anpassen() {
  {
    const std::lock_guard lock(lock_);
    if (noetig_unlocked() && !ende_ && (!faden_ || !faden_->in_schleife)) {
      // A thread on its way out still saves; it is parked, never assigned
      // over, and joined once its body has returned.
      if (faden_) geparkt_.push_back(std::move(faden_));
      auto f = std::make_shared<Faden>();
      // The thread holds its Faden by address: it is joined before the Faden goes.
      f->thread = std::jthread([this, roh = f.get()](std::stop_token stop) { lauf(stop, *roh); });
      faden_ = std::move(f);
    }
    ++weckrufe_;
    wecker_.notify_all();
  }
  geparkte_abholen(false);
}

void Verbrauch::geparkte_abholen(bool alle) {
  std::vector<std::shared_ptr<Faden>> abholen;
  {
    const std::lock_guard lock(lock_);
    for (auto it = geparkt_.begin(); it != geparkt_.end();) {
      if (alle || (*it)->fertig) {
        abholen.push_back(std::move(*it));
        it = geparkt_.erase(it);
      } else {
        ++it;
      }
    }
    if (alle && faden_) abholen.push_back(std::move(faden_));
  }
  for (auto& f : abholen) {
    if (f->thread.joinable() && f->thread.get_id() != std::this_thread::get_id()) f->thread.join();
  }
}

void Verbrauch::lauf(std::stop_token stop, Faden& faden) {
  fadennamen::benennen(FADEN_NAME);
  try {
    schleife(stop, faden);
  } catch (const std::exception& e) {
    // The type only: a file error's text would name the file.
    log().error("[verbrauch] Messfaden beendet: {}", typeid(e).name());
  } catch (...) {
    log().error("[verbrauch] Messfaden beendet");
  }
  std::shared_ptr<Quelle> schliessen_noch;
  {
    const std::lock_guard lock(lock_);
    faden.in_schleife = false;
    faden.fertig = true;
    // schliessen gave up waiting: the source is closed here, after its
    // last use.
    if (aufgegeben_ && !quelle_geschlossen_ && messer_) {
      quelle_geschlossen_ = true;
      schliessen_noch = messer_->quelle();
    }
    wecker_.notify_all();
  }
  if (schliessen_noch) schliessen_noch->schliessen();
}

void Verbrauch::schleife(const std::stop_token& stop, Faden& faden) {
  for (;;) {
    {
      const std::lock_guard lock(lock_);
      if (ende_ || !noetig_unlocked() || stop.stop_requested()) {
        faden.in_schleife = false;
        break;
      }
    }
    try {
      jetzt_messen();
    } catch (const std::exception&) {
      // A failed sample is no sample; the next cycle comes at the usual pause.
    }
    double seit = 0.0;
    {
      const std::lock_guard lock(lock_);
      seit = jetzt() - zuletzt_gespeichert_;
    }
    if (seit >= speichern_alle_s.load()) verlauf_speichern();

    std::unique_lock lock(lock_);
    if (ende_ || !noetig_unlocked()) continue;
    const double pause = (sichtbar_ || diktat_) ? takt_sichtbar_s.load() : takt_verborgen_s.load();
    const std::uint64_t gesehen = weckrufe_;
    uhr_->wait_for(wecker_, lock, mikros(pause), [&] { return ende_ || weckrufe_ != gesehen; });
  }
  verlauf_speichern();
}

std::shared_ptr<Messer> Verbrauch::messer_holen() {
  {
    const std::lock_guard lock(lock_);
    if (messer_) return messer_;
  }
  std::shared_ptr<Quelle> quelle = optionen_.quelle;
  if (!quelle) quelle = optionen_.quelle_bauen ? optionen_.quelle_bauen() : std::make_shared<WindowsQuelle>();
  MesserOptionen o;
  o.modelle = optionen_.modelle;
  o.uhr = [u = uhr_] { return u->seconds(); };
  o.wanduhr = [u = uhr_] { return u->wall_seconds(); };
  o.abbrechen = [this] { return abbrechen_.load(); };
  auto m = std::make_shared<Messer>(std::move(quelle), prozesse, titel, std::move(o));
  const std::lock_guard lock(lock_);
  if (!messer_) messer_ = std::move(m);
  return messer_;
}

Probe Verbrauch::jetzt_messen() {
  const auto messer = messer_holen();
  bool diktat = false;
  {
    const std::lock_guard lock(lock_);
    diktat = diktat_;
  }
  Probe p = messer->messen(diktat);
  const std::lock_guard lock(lock_);
  verlauf_.probe(p);
  ungespeichert_ = true;
  // A sample measured before a start report and stored after it joins the
  // new dictation; one stored after the end report joins none.
  if (diktat_lauf_) diktat_lauf_->aufnehmen(p);
  return p;
}

void Verbrauch::verlauf_speichern() {
  std::optional<Verlauf> stand;
  {
    const std::lock_guard lock(lock_);
    if (!verlauf_ok_ || !ungespeichert_) return;
    ungespeichert_ = false;
    zuletzt_gespeichert_ = jetzt();
    // The text is made from a copy outside the lock: the interface thread
    // reads the history every second and must not wait for the formatting.
    stand.emplace(verlauf_);
  }
  const std::string text = stand->als_json();
  const std::lock_guard datei(datei_lock_);
  if (const auto ec = verlauf_schreiben(daten, text)) {
    log().warning("[verbrauch] Verlauf nicht gespeichert (Fehler {})", ec.value());
  }
}

void Verbrauch::schliessen() {
  std::shared_ptr<Faden> f;
  {
    std::unique_lock lock(lock_);
    ende_ = true;
    abbrechen_ = true;
    ++weckrufe_;
    wecker_.notify_all();
    f = faden_;
    if (f && f->thread.get_id() != std::this_thread::get_id()) {
      // A real bound, also on a virtual clock: a hung sample must not hold
      // the close up for longer than this.
      wecker_.wait_for(lock, std::chrono::duration<double>(SCHLIESSEN_WARTEN_S), [&] { return f->fertig; });
    }
  }
  verlauf_speichern();
  std::shared_ptr<Quelle> quelle;
  {
    const std::lock_guard lock(lock_);
    // Decided under the lock the thread ends under: exactly one of the two
    // closes the source, and never while a sample still uses it.
    if (f && !f->fertig) {
      aufgegeben_ = true;
    } else if (messer_ && !quelle_geschlossen_) {
      quelle_geschlossen_ = true;
      quelle = messer_->quelle();
    }
  }
  if (quelle) quelle->schliessen();
}

bool Verbrauch::laeuft() const {
  const std::lock_guard lock(lock_);
  return faden_ && faden_->in_schleife && !faden_->fertig;
}

std::optional<Probe> Verbrauch::letzte() const {
  const std::lock_guard lock(lock_);
  if (verlauf_.eintraege().empty()) return std::nullopt;
  return verlauf_.eintraege().back();
}

}  // namespace quorvel::sprachnotizen::verbrauch
