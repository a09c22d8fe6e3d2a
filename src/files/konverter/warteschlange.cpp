#include "files/konverter/warteschlange.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvel::konverter::warteschlange {
using ausfuehrung::Auftrag;
using fehler::KonverterFehler;
using texte::T;

// Everything the worker touches lives here and is shared with it, so a
// worker that outlives the queue object touches nothing of that object.
struct Warteschlange::Zustand {
  mutable std::mutex lock;
  std::condition_variable wecker;
  mutable std::condition_variable ruhe_cv;
  std::vector<std::pair<std::string, Eintrag>> eintraege;  // insertion order
  std::vector<std::string> reihe;
  bool ruhe = true;
  bool ende = false;
  bool faden_laeuft = false;
  std::thread::id faden_id;
  std::condition_variable faden_ende;
  EreignisFn ereignis;
  Umwandler umwandler;

  Eintrag* finde(const std::string& id) {
    for (auto& [k, e] : eintraege) {
      if (k == id) return &e;
    }
    return nullptr;
  }
  bool laeuft() const {
    return std::any_of(eintraege.begin(), eintraege.end(),
                       [](const auto& p) { return p.second.status == Status::LAEUFT; });
  }
  void ruhe_setzen() {
    ruhe = true;
    ruhe_cv.notify_all();
  }
  double gesamt() const {
    std::lock_guard l(lock);
    double summe = 0;
    int n = 0;
    for (const auto& [k, e] : eintraege) {
      if (e.status == Status::ABGEBROCHEN) continue;
      ++n;
      summe += e.status == Status::FERTIG || e.status == Status::FEHLER ? 1.0 : e.fortschritt;
    }
    return n == 0 ? 1.0 : summe / n;
  }
  void senden(Ereignis e) {
    EreignisFn fn;
    {
      std::lock_guard l(lock);
      fn = ereignis;
    }
    if (!fn) return;
    try {
      fn(e);
    } catch (...) {
      // the change it reports is made already
    }
  }
  void senden(const std::string& art, const std::string& id, double wert) {
    Ereignis e;
    e.art = art;
    e.auftrag_id = id;
    e.wert = wert;
    e.gesamt = gesamt();
    senden(std::move(e));
  }
};

namespace {

using Zustand = Warteschlange::Zustand;

void ausfuehren(const std::shared_ptr<Zustand>& z, const std::string& id) {
  Auftrag auftrag("", "");
  fehler::Abbruch abbruch;
  Umwandler umwandler;
  {
    std::lock_guard l(z->lock);
    Eintrag* e = z->finde(id);
    auftrag = e->auftrag;
    abbruch = e->abbruch;
    umwandler = z->umwandler;
  }
  ausfuehrung::Fortschritt fort;
  fort.wert = [z, id](double wert) {
    {
      std::lock_guard l(z->lock);
      if (Eintrag* e = z->finde(id)) e->fortschritt = wert;
    }
    z->senden("fortschritt", id, wert);
  };
  fort.phase = [z, id](const T& text) {
    double wert = 0;
    {
      std::lock_guard l(z->lock);
      if (Eintrag* e = z->finde(id)) {
        e->phase = text.text();
        wert = e->fortschritt;
      }
    }
    Ereignis ev;
    ev.art = "phase";
    ev.auftrag_id = id;
    ev.wert = wert;
    ev.gesamt = z->gesamt();
    ev.phase = text;
    z->senden(std::move(ev));
  };
  const auto letzter = [&] {
    std::lock_guard l(z->lock);
    Eintrag* e = z->finde(id);
    return e ? e->fortschritt : 0.0;
  };
  const auto final_setzen = [&](Status s, const T* meldung, const ausfuehrung::Ergebnis* r) {
    std::lock_guard l(z->lock);
    if (Eintrag* e = z->finde(id)) {
      e->status = s;
      if (meldung) e->meldung = *meldung;
      if (r) {
        e->ergebnis = *r;
        e->fortschritt = 1.0;
      }
    }
  };
  try {
    const ausfuehrung::Ergebnis r = umwandler(auftrag, fort, abbruch);
    final_setzen(Status::FERTIG, nullptr, &r);
    Ereignis ev;
    ev.art = "fertig";
    ev.auftrag_id = id;
    ev.wert = 1.0;
    ev.gesamt = z->gesamt();
    ev.ergebnis = r;
    z->senden(std::move(ev));
  } catch (const fehler::KonverterAbbruch&) {
    final_setzen(Status::ABGEBROCHEN, nullptr, nullptr);
    z->senden("abgebrochen", id, letzter());
  } catch (...) {
    const KonverterFehler f = fehler::aus_ausnahme(std::current_exception());
    final_setzen(Status::FEHLER, &f.meldung, nullptr);
    Ereignis ev;
    ev.art = "fehler";
    ev.auftrag_id = id;
    ev.wert = letzter();
    ev.gesamt = z->gesamt();
    ev.meldung = f.meldung;
    z->senden(std::move(ev));
  }
}

void arbeit(std::shared_ptr<Zustand> z) {
  for (;;) {
    std::unique_lock l(z->lock);
    while (z->reihe.empty() && !z->ende) {
      z->wecker.wait_for(l, std::chrono::milliseconds(500));
      if (z->reihe.empty() && !z->laeuft()) {
        z->ruhe_setzen();
        if (z->ende) break;
      }
    }
    if (z->ende && z->reihe.empty()) {
      z->ruhe_setzen();
      z->faden_laeuft = false;
      z->faden_ende.notify_all();
      return;
    }
    const std::string id = z->reihe.front();
    z->reihe.erase(z->reihe.begin());
    Eintrag* e = z->finde(id);
    if (!e || e->status != Status::WARTET) continue;
    e->status = Status::LAEUFT;
    l.unlock();
    z->senden("start", id, 0.0);
    ausfuehren(z, id);
    l.lock();
    if (z->reihe.empty()) z->ruhe_setzen();
  }
}

}  // namespace

std::string_view wert(Status s) {
  switch (s) {
    case Status::WARTET: return "wartet";
    case Status::LAEUFT: return "laeuft";
    case Status::FERTIG: return "fertig";
    case Status::FEHLER: return "fehler";
    case Status::ABGEBROCHEN: break;
  }
  return "abgebrochen";
}

Warteschlange::Warteschlange(EreignisFn ereignis, Umwandler umwandler) : z_(std::make_shared<Zustand>()) {
  z_->ereignis = std::move(ereignis);
  z_->umwandler = umwandler ? std::move(umwandler)
                            : Umwandler([](const Auftrag& a, const ausfuehrung::Fortschritt& f,
                                           const fehler::Abbruch& ab) { return ausfuehrung::umwandeln(a, f, ab); });
}

Warteschlange::~Warteschlange() {
  beenden();
  if (faden_.joinable()) {
    if (faden_.get_id() == std::this_thread::get_id()) {
      faden_.detach();
    } else {
      faden_.join();
    }
  }
}

std::string Warteschlange::hinzufuegen(const Auftrag& auftrag) {
  {
    std::lock_guard l(z_->lock);
    if (z_->ende) throw KonverterFehler(T("konv.m.ende", "Die Umwandlung wurde beendet."), "", "K-ENDE");
    Eintrag* alt = z_->finde(auftrag.id);
    if (alt && (alt->status == Status::WARTET || alt->status == Status::LAEUFT)) {
      throw KonverterFehler(T("konv.m.doppelt", "Dieser Auftrag läuft schon."), "", "K-DOPPELT");
    }
    Eintrag neu{auftrag, Status::WARTET, 0.0, {}, std::nullopt, fehler::Abbruch(), {}};
    if (alt) {
      *alt = std::move(neu);
    } else {
      z_->eintraege.emplace_back(auftrag.id, std::move(neu));
    }
    z_->reihe.push_back(auftrag.id);
    z_->ruhe = false;
    // The worker lives until the queue ends, and an ended queue takes no job.
    if (!z_->faden_laeuft) {
      z_->faden_laeuft = true;
      faden_ = std::jthread(arbeit, z_);
      z_->faden_id = faden_.get_id();
      pthread_setname_np(faden_.native_handle(), "konverter");
    }
    z_->wecker.notify_one();
  }
  z_->senden("eingereiht", auftrag.id, 0.0);
  return auftrag.id;
}

bool Warteschlange::abbrechen(const std::string& auftrag_id) {
  bool wartete = false;
  {
    std::lock_guard l(z_->lock);
    Eintrag* e = z_->finde(auftrag_id);
    if (!e || (e->status != Status::WARTET && e->status != Status::LAEUFT)) return false;
    e->abbruch.setzen();
    if (e->status == Status::WARTET) {
      wartete = true;
      e->status = Status::ABGEBROCHEN;
      std::erase(z_->reihe, auftrag_id);
      if (z_->reihe.empty() && !z_->laeuft()) z_->ruhe_setzen();
    }
  }
  if (wartete) z_->senden("abgebrochen", auftrag_id, 0.0);
  return true;
}

void Warteschlange::alle_abbrechen() {
  std::vector<std::string> wartend, laufend;
  {
    std::lock_guard l(z_->lock);
    for (const auto& [id, e] : z_->eintraege) {
      if (e.status == Status::WARTET) wartend.push_back(id);
      if (e.status == Status::LAEUFT) laufend.push_back(id);
    }
  }
  // The waiting ones first: a running job told to stop first would free the
  // worker for the next waiting job before that one is cancelled too.
  for (const auto& id : wartend) abbrechen(id);
  for (const auto& id : laufend) abbrechen(id);
}

void Warteschlange::beenden(double warten) {
  {
    std::lock_guard l(z_->lock);
    z_->ende = true;
    z_->wecker.notify_all();
  }
  alle_abbrechen();
  std::unique_lock l(z_->lock);
  if (z_->faden_laeuft && z_->faden_id != std::this_thread::get_id()) {
    z_->faden_ende.wait_for(l, std::chrono::duration<double>(warten), [this] { return !z_->faden_laeuft; });
  }
  // From here on nothing reaches the owner: a worker still inside a job
  // finishes it on the shared state alone.
  z_->ereignis = nullptr;
  const bool beendet = !z_->faden_laeuft;
  l.unlock();
  if (faden_.joinable() && faden_.get_id() != std::this_thread::get_id()) {
    if (beendet) {
      faden_.join();
    } else {
      faden_.detach();
    }
  }
}

std::optional<Eintrag> Warteschlange::eintrag(const std::string& auftrag_id) const {
  std::lock_guard l(z_->lock);
  const Eintrag* e = z_->finde(auftrag_id);
  return e ? std::optional<Eintrag>(*e) : std::nullopt;
}

std::vector<Eintrag> Warteschlange::eintraege() const {
  std::lock_guard l(z_->lock);
  std::vector<Eintrag> alle;
  for (const auto& [id, e] : z_->eintraege) alle.push_back(e);
  return alle;
}

double Warteschlange::gesamtfortschritt() const { return z_->gesamt(); }

bool Warteschlange::warte_bis_fertig(std::optional<double> timeout) const {
  std::unique_lock l(z_->lock);
  if (!timeout) {
    z_->ruhe_cv.wait(l, [this] { return z_->ruhe; });
    return true;
  }
  return z_->ruhe_cv.wait_for(l, std::chrono::duration<double>(*timeout), [this] { return z_->ruhe; });
}

void Warteschlange::aufraeumen() {
  std::lock_guard l(z_->lock);
  std::erase_if(z_->eintraege, [](const auto& p) {
    return p.second.status == Status::FERTIG || p.second.status == Status::FEHLER ||
           p.second.status == Status::ABGEBROCHEN;
  });
}

}  // namespace quorvel::konverter::warteschlange
