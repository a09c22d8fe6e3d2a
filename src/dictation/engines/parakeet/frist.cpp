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

struct Kasten {
  std::mutex mutex;
  std::condition_variable fertig_cv;
  bool fertig = false;
  std::exception_ptr fehler;
};

// Owns the run threads. Finished ones are reaped when the next starts; the
// rest are joined at exit, before the ONNX environment (a static of the
// runner, constructed earlier, so destroyed later) goes away.
class Laeufe {
 public:
  void starten(const std::string& was, std::function<void()> lauf) {
    std::lock_guard lock(mutex_);
    reapen();
    auto& eintrag = threads_.emplace_back();
    auto* fertig = &eintrag.fertig;
    eintrag.thread = std::jthread([lauf = std::move(lauf), fertig] {
      lauf();
      fertig->store(true);
    });
    pthread_setname_np(eintrag.thread.native_handle(), ("parakeet-" + was).substr(0, 15).c_str());
  }
  void beenden() {
    std::list<Eintrag> alle;
    {
      std::lock_guard lock(mutex_);
      alle.swap(threads_);
    }
    alle.clear();  // jthread joins
  }
  ~Laeufe() { beenden(); }

 private:
  struct Eintrag {
    std::jthread thread;
    std::atomic<bool> fertig{false};
  };
  void reapen() {
    threads_.remove_if([](const Eintrag& e) { return e.fertig.load(); });
  }
  std::mutex mutex_;
  std::list<Eintrag> threads_;
};

Laeufe& laeufe() {
  static Laeufe alle;
  return alle;
}

std::mutex uhr_mutex;
Uhr uhr_aktiv;

std::chrono::steady_clock::time_point jetzt() {
  std::lock_guard lock(uhr_mutex);
  return uhr_aktiv.jetzt();
}

}  // namespace

void set_uhr(Uhr uhr) {
  std::lock_guard lock(uhr_mutex);
  uhr_aktiv = std::move(uhr);
}

void mit_frist(std::function<void()> arbeit, double frist, const std::string& was, const AbbruchMarke& abbruch) {
  auto kasten = std::make_shared<Kasten>();
  laeufe().starten(was, [kasten, arbeit = std::move(arbeit)] {
    std::exception_ptr fehler;
    try {
      arbeit();
    } catch (...) {
      fehler = std::current_exception();
    }
    std::lock_guard lock(kasten->mutex);
    kasten->fehler = fehler;
    kasten->fertig = true;
    kasten->fertig_cv.notify_all();
  });

  auto schritt = std::chrono::duration<double>(WACHINTERVALL_S);
  auto ende = jetzt() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(std::max(0.0, frist)));
  std::unique_lock lock(kasten->mutex);
  while (!kasten->fertig_cv.wait_for(lock, schritt, [&] { return kasten->fertig; })) {
    if (abbruch && abbruch->gesetzt()) {
      throw Abgebrochen("Die zweite Spracherkennung wurde beendet (" + was + ").");
    }
    if (jetzt() >= ende) {
      throw KeineAntwort("Die zweite Spracherkennung antwortet nicht (" + was + ", " +
                         std::to_string(static_cast<long long>(std::max(0.0, frist))) + " s gewartet).");
    }
  }
  if (kasten->fehler) {
    std::rethrow_exception(kasten->fehler);
  }
}

void laeufe_einrichten() { (void)laeufe(); }

void laeufe_beenden() { laeufe().beenden(); }

}  // namespace quorvel::parakeet
