#include "dictation/engines/parakeet/frist.h"

#include <pthread.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "dictation/engines/parakeet/fehler.h"
#include "dictation/engines/parakeet/konstanten.h"

namespace quorvel::parakeet {

namespace {

// What a run shares with whoever waits for it. The run's thread keeps it, so
// it outlives the owner of the runs when a run is left running at exit.
struct Kasten {
  std::mutex mutex;
  std::condition_variable fertig_cv;
  bool fertig = false;  // the work, and all it held, is gone
  std::exception_ptr fehler;
};

std::mutex uhr_mutex;
Uhr uhr_aktiv;

std::chrono::steady_clock::time_point jetzt() {
  std::lock_guard lock(uhr_mutex);
  return uhr_aktiv.jetzt();
}

std::chrono::steady_clock::time_point in_sekunden(double s) {
  return jetzt() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(std::max(0.0, s)));
}

// Waits in steps of WACHINTERVALL_S until the run is finished (true) or
// `aufgeben`, asked after every step that did not finish it, says so.
template <class Aufgeben>
bool warten(Kasten& kasten, Aufgeben aufgeben) {
  const auto schritt = std::chrono::duration<double>(WACHINTERVALL_S);
  std::unique_lock lock(kasten.mutex);
  while (!kasten.fertig_cv.wait_for(lock, schritt, [&] { return kasten.fertig; })) {
    if (aufgeben()) return false;
  }
  return true;
}

bool ist_fertig(Kasten& kasten) {
  std::lock_guard lock(kasten.mutex);
  return kasten.fertig;
}

// Owns the run threads. Finished ones are reaped when the next starts; at
// exit every run is ended through its mark and waited for a bounded time,
// before the ONNX environment (a static of the runner, constructed earlier,
// so destroyed later) goes away.
class Laeufe {
 public:
  std::shared_ptr<Kasten> starten(const std::string& was, AbbruchMarke abbruch, std::function<void()> arbeit) {
    auto kasten = std::make_shared<Kasten>();
    std::lock_guard lock(mutex_);
    reapen();
    std::jthread thread([kasten, arbeit = std::move(arbeit)]() mutable {
      std::exception_ptr fehler;
      try {
        std::function<void()> eigen;
        eigen.swap(arbeit);  // what it holds goes before the run counts as finished
        eigen();
      } catch (...) {
        fehler = std::current_exception();
      }
      std::lock_guard fertig_lock(kasten->mutex);
      kasten->fehler = fehler;
      kasten->fertig = true;
      kasten->fertig_cv.notify_all();
    });
    pthread_setname_np(thread.native_handle(), ("parakeet-" + was).substr(0, 15).c_str());
    eintraege_.push_back({std::move(thread), kasten, std::move(abbruch)});
    return kasten;
  }

  bool beenden(double hoechstens_s) {
    std::list<Eintrag> alle, offen;
    {
      std::lock_guard lock(mutex_);
      alle.swap(eintraege_);
    }
    for (auto& e : alle) e.abbruch->setzen();
    const auto ende = in_sekunden(hoechstens_s);
    for (auto& e : alle) {
      if (!warten(*e.kasten, [&] { return jetzt() >= ende; })) offen.push_back(std::move(e));
    }
    alle.clear();  // jthread joins the finished ones
    const bool alle_fertig = offen.empty();
    std::lock_guard lock(mutex_);
    eintraege_.splice(eintraege_.end(), offen);
    return alle_fertig;
  }

  // What still runs now runs on until the process is gone.
  ~Laeufe() {
    for (auto& e : eintraege_) {
      if (!ist_fertig(*e.kasten)) e.thread.detach();
    }
  }

 private:
  struct Eintrag {
    std::jthread thread;
    std::shared_ptr<Kasten> kasten;
    AbbruchMarke abbruch;
  };
  void reapen() {
    eintraege_.remove_if([](const Eintrag& e) { return ist_fertig(*e.kasten); });
  }
  std::mutex mutex_;
  std::list<Eintrag> eintraege_;
};

Laeufe& laeufe() {
  static Laeufe alle;
  return alle;
}

}  // namespace

void set_uhr(Uhr uhr) {
  std::lock_guard lock(uhr_mutex);
  uhr_aktiv = std::move(uhr);
}

void Abbruch::setzen() {
  gesetzt_.store(true);
  std::lock_guard lock(mutex_);
  if (beenden_) beenden_();
}

Abbruch::Ender::Ender(Abbruch& abbruch, std::function<void()> beenden) : abbruch_(abbruch) {
  std::lock_guard lock(abbruch_.mutex_);
  abbruch_.beenden_ = std::move(beenden);
  if (abbruch_.gesetzt()) abbruch_.beenden_();
}

Abbruch::Ender::~Ender() {
  std::lock_guard lock(abbruch_.mutex_);
  abbruch_.beenden_ = nullptr;
}

void mit_frist(std::function<void()> arbeit, double frist, const std::string& was, const AbbruchMarke& abbruch) {
  auto kasten = laeufe().starten(was, abbruch, std::move(arbeit));
  const auto ende = in_sekunden(frist);
  const bool fertig = warten(*kasten, [&] { return abbruch->gesetzt() || jetzt() >= ende; });
  // A run ended through its mark ends with the error that ending gives.
  if (abbruch->gesetzt() && (!fertig || kasten->fehler)) {
    throw Abgebrochen("Die zweite Spracherkennung wurde beendet (" + was + ").");
  }
  if (!fertig) {
    throw KeineAntwort("Die zweite Spracherkennung antwortet nicht (" + was + ", " +
                       std::to_string(static_cast<long long>(std::max(0.0, frist))) + " s gewartet).");
  }
  if (kasten->fehler) {
    std::rethrow_exception(kasten->fehler);
  }
}

void laeufe_einrichten() { (void)laeufe(); }

bool laeufe_beenden(double hoechstens_s) { return laeufe().beenden(hoechstens_s); }

}  // namespace quorvel::parakeet
