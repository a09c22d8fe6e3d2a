#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "core/fadennamen.h"


#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <typeinfo>

namespace quorvel::sprachnotizen::hoeren {
namespace {

Antwort antwort_zu(const Auftrag& a) { return Antwort{a.art, a.fenster, a.nach_pause, {}, {}, a.mikro, a.gestellt, a.still_s}; }

// The job's answer: the text, or the failure's message (its type's name
// when the message is empty).
Antwort erkennen_zu(const Erkennen& erkennen, const Auftrag& a) {
  Antwort antwort = antwort_zu(a);
  try {
    antwort.text = erkennen(a.audio);
  } catch (const std::exception& e) {
    antwort.text.clear();
    antwort.fehler = *e.what() ? std::string(e.what()) : std::string(typeid(e).name());
  } catch (...) {
    antwort.text.clear();
    antwort.fehler = "unbekannter Fehler";
  }
  return antwort;
}

}  // namespace

std::string kurzer_fadenname(std::string_view name) {
  std::string kurz(name);
  constexpr std::string_view PRAEFIX = "sprachnotizen-";
  if (kurz.starts_with(PRAEFIX)) kurz = "sn-" + kurz.substr(PRAEFIX.size());
  if (kurz.size() > 15) kurz.resize(15);
  return kurz;
}

void faden_benennen(std::string_view name) { fadennamen::benennen(name, kurzer_fadenname(name)); }

void SofortPruefer::anstossen(Auftrag auftrag) {
  ++anzahl_;
  fertig_.push_back(erkennen_zu(erkennen_, auftrag));
}

std::vector<Antwort> SofortPruefer::antworten() { return std::exchange(fertig_, {}); }

struct FadenPruefer::Zustand {
  explicit Zustand(Erkennen e) : erkennen(std::move(e)) {}
  const Erkennen erkennen;
  std::mutex mutex;
  std::condition_variable neu;
  std::deque<std::optional<Auftrag>> auftraege;  // nullopt: the stop marker
  std::vector<Antwort> fertig;
  bool frei = true;
  std::condition_variable beendet;
};

FadenPruefer::FadenPruefer(Erkennen erkennen) : z_(std::make_shared<Zustand>(std::move(erkennen))) {}

FadenPruefer::~FadenPruefer() { schliessen(3.0); }

bool FadenPruefer::frei() {
  std::lock_guard lock(z_->mutex);
  return z_->frei;
}

void FadenPruefer::anstossen(Auftrag auftrag) {
  {
    std::lock_guard lock(mutex_);
    if (!faden_) {
      auto fertig = std::make_shared<bool>(false);
      faden_fertig_ = fertig;
      faden_ = std::make_unique<std::thread>([z = z_, fertig] {
        faden_benennen("sprachnotizen-pruefer");
        for (;;) {
          std::optional<Auftrag> a;
          {
            std::unique_lock lock(z->mutex);
            z->neu.wait(lock, [&] { return !z->auftraege.empty(); });
            a = std::move(z->auftraege.front());
            z->auftraege.pop_front();
          }
          if (!a) break;
          Antwort antwort = erkennen_zu(z->erkennen, *a);
          a.reset();  // the window goes with its job
          std::lock_guard lock(z->mutex);
          z->fertig.push_back(std::move(antwort));
          z->frei = true;
        }
        std::lock_guard lock(z->mutex);
        *fertig = true;
        z->beendet.notify_all();
      });
    }
    ++anzahl_;
  }
  std::lock_guard lock(z_->mutex);
  z_->frei = false;
  z_->auftraege.push_back(std::move(auftrag));
  z_->neu.notify_one();
}

std::vector<Antwort> FadenPruefer::antworten() {
  std::lock_guard lock(z_->mutex);
  return std::exchange(z_->fertig, {});
}

void FadenPruefer::schliessen(double frist_s) {
  std::unique_ptr<std::thread> faden;
  std::shared_ptr<bool> fertig;
  {
    std::lock_guard lock(mutex_);
    faden = std::move(faden_);
    fertig = std::move(faden_fertig_);
  }
  if (!faden) return;
  bool geendet = false;
  {
    std::unique_lock lock(z_->mutex);
    z_->auftraege.push_back(std::nullopt);
    z_->neu.notify_one();
    geendet = z_->beendet.wait_for(lock, std::chrono::duration<double>(frist_s), [&] { return *fertig; });
  }
  // A worker stuck in a recognition holds the shared state and nothing of
  // this object, so it may finish after we are gone.
  if (geendet) {
    faden->join();
  } else {
    faden->detach();
  }
}

std::size_t FadenPruefer::anzahl() const {
  std::lock_guard lock(mutex_);
  return anzahl_;
}

}  // namespace quorvel::sprachnotizen::hoeren
