#include "files/eingaenge/explorer_umwandeln/sammelstelle.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "core/logging.h"
#include "platform/lokaler_kanal.h"

namespace quorvel::eingaenge::explorer_umwandeln {
namespace {

namespace kanal = platform::kanal;
using kanal::Uhr;

logging::Channel& log() { return logging::get("quorvel.eingaenge"); }

double jetzt_s() { return std::chrono::duration<double>(Uhr::now().time_since_epoch()).count(); }

Uhr::time_point in(double s) {
  return Uhr::now() + std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(s));
}

void benennen(std::jthread& t, const char* name) { ::pthread_setname_np(t.native_handle(), name); }

const char* grund_wort(kanal::Lesefehler g) {
  switch (g) {
    case kanal::Lesefehler::ZU_LANG: return "zu_lang";
    case kanal::Lesefehler::ENDE: return "ende";
    case kanal::Lesefehler::ZEIT: return "zeit";
    default: return "kanal";
  }
}

// Hand-over threads whose caller stopped waiting; each ends within its own
// deadlines and is joined when the process winds down normally.
struct Abgelegt {
  std::mutex m;
  std::vector<std::jthread> faeden;
  ~Abgelegt() {
    std::lock_guard l(m);
    faeden.clear();
  }
};
Abgelegt& abgelegt() {
  static Abgelegt a;
  return a;
}

}  // namespace

std::string kanal_name(const std::string& pipe) {
  // The system keeps 107 bytes of a socket name.
  if (pipe.size() <= 100) return pipe;
  return "Quorvel-Umwandeln-" + sha1_hex(pipe);
}

struct Sammelstelle::Zustand {
  std::string kanal;
  BeiAnfrage bei_anfrage;

  std::mutex sperre;  // zu, im_gang and the owner's final check
  bool zu = false;
  int im_gang = 0;
  std::atomic<double> zuletzt{jetzt_s()};

  std::unique_ptr<kanal::Hoerer> hoerer;
  bool gestartet = false;

  std::mutex faeden_m;
  std::condition_variable faeden_cv;
  std::list<std::jthread> bediener;
  std::vector<std::thread::id> beendet;
  std::size_t aktiv = 0;
  std::jthread annahme;

  void schleife();
  void bedienen(kanal::Verbindung v);
  void aufraeumen(std::unique_lock<std::mutex>& l) {
    for (auto id : beendet) {
      for (auto it = bediener.begin(); it != bediener.end(); ++it) {
        if (it->get_id() == id) {
          it->join();
          bediener.erase(it);
          break;
        }
      }
    }
    beendet.clear();
    (void)l;
  }
};

void Sammelstelle::Zustand::schleife() {
  for (;;) {
    {
      std::unique_lock l(faeden_m);
      aufraeumen(l);
      // A busy collector lets the next clients wait in the channel's queue.
      faeden_cv.wait(l, [&] { return aktiv < MAX_BEDIENER || !beendet.empty(); });
      aufraeumen(l);
      if (aktiv >= MAX_BEDIENER) continue;
    }
    auto v = hoerer->annehmen();
    if (!v) return;
    std::unique_lock l(faeden_m);
    ++aktiv;
    try {
      bediener.emplace_back([this, v = std::move(*v)]() mutable {
        bedienen(std::move(v));
        std::lock_guard g(faeden_m);
        --aktiv;
        beendet.push_back(std::this_thread::get_id());
        faeden_cv.notify_all();
      });
    } catch (...) {
      --aktiv;
    }
  }
}

void Sammelstelle::Zustand::bedienen(kanal::Verbindung v) {
  kanal::Lesefehler grund{};
  auto roh = v.lesen(MAX_NACHRICHT, in(WARTE_AUF_NACHRICHT_S), &grund);
  if (!roh) {
    // A client that says nothing is cut off without a word.
    if (grund != kanal::Lesefehler::ZEIT) log().warning("Umwandeln: Anfrage nicht angenommen ({})", grund_wort(grund));
    return;
  }
  auto anfrage = Anfrage::aus_bytes(*roh);
  if (!anfrage) {
    v.schreiben("nein", in(WARTE_AUF_NACHRICHT_S));
    return;
  }
  {
    std::lock_guard l(sperre);
    if (zu) return;
    ++im_gang;
  }
  // The run may take long over a request (existence checks on a slow share):
  // the lock is not held meanwhile, so other senders are served; the count
  // keeps the owner from closing while a request is on its way in.
  bool genommen = false;
  bool fehler = false;
  try {
    genommen = bei_anfrage(*anfrage);
  } catch (const std::exception& e) {
    fehler = true;
    log().warning("Umwandeln: Anfrage nicht angenommen ({})", e.what());
  } catch (...) {
    fehler = true;
    log().warning("Umwandeln: Anfrage nicht angenommen (unbekannt)");
  }
  {
    std::lock_guard l(sperre);
    --im_gang;
    zuletzt = jetzt_s();
  }
  if (fehler) return;
  if (!v.schreiben(genommen ? "ok" : "nein", in(WARTE_AUF_NACHRICHT_S))) {
    log().warning("Umwandeln: Anfrage nicht angenommen (antwort)");
  }
}

Sammelstelle::Sammelstelle(std::string name, BeiAnfrage bei_anfrage)
    : name_(std::move(name)), z_(std::make_shared<Zustand>()) {
  z_->kanal = kanal_name(name_);
  z_->bei_anfrage = std::move(bei_anfrage);
}

Sammelstelle::~Sammelstelle() {
  schliessen();
  if (z_->annahme.joinable()) z_->annahme.join();
  std::list<std::jthread> bediener;
  {
    std::lock_guard l(z_->faeden_m);
    bediener.swap(z_->bediener);
  }
  // Each ends within its message wait and the run's intake.
  bediener.clear();
}

bool Sammelstelle::starten() {
  if (z_->gestartet) return false;
  z_->hoerer = kanal::Hoerer::oeffnen(z_->kanal);
  if (!z_->hoerer) return false;
  z_->gestartet = true;
  z_->annahme = std::jthread([z = z_.get()] { z->schleife(); });
  benennen(z_->annahme, "umwandeln-samme");
  return true;
}

void Sammelstelle::schliessen() noexcept {
  {
    std::lock_guard l(z_->sperre);
    z_->zu = true;
  }
  if (z_->hoerer) z_->hoerer->schliessen();
}

bool Sammelstelle::zu_wenn(double nachlauf_s, const std::function<bool()>& fertig) {
  {
    std::lock_guard l(z_->sperre);
    if (z_->zu) return true;
    if (z_->im_gang > 0 || jetzt_s() - z_->zuletzt.load() < nachlauf_s) return false;
    z_->zu = true;
    if (!fertig()) {
      z_->zu = false;
      return false;
    }
  }
  schliessen();
  return true;
}

double Sammelstelle::zuletzt() const { return z_->zuletzt.load(); }

bool abgeben_roh(const Anfrage& anfrage, const std::string& name, double quittung_s) {
  std::string bytes;
  try {
    bytes = anfrage.als_bytes();
  } catch (...) {
    return false;
  }
  const auto ende = in(quittung_s + 2.0);
  auto v = kanal::verbinden(kanal_name(name), ende);
  if (!v) return false;
  if (!v->schreiben(bytes, ende)) return false;
  const auto antwort = v->lesen(MAX_QUITTUNG, std::min(ende, in(quittung_s)));
  return antwort && *antwort == "ok";
}

bool abgeben(const Anfrage& anfrage, const std::string& name, double quittung_s) {
  struct Fach {
    std::mutex m;
    std::condition_variable cv;
    bool fertig = false;
    bool ok = false;
  };
  auto fach = std::make_shared<Fach>();
  std::jthread t([fach, anfrage, name, quittung_s] {
    bool ok = false;
    try {
      ok = abgeben_roh(anfrage, name, quittung_s);
    } catch (...) {
    }
    std::lock_guard l(fach->m);
    fach->ok = ok;
    fach->fertig = true;
    fach->cv.notify_all();
  });
  benennen(t, "umwandeln-abgab");
  bool fertig, ok;
  {
    std::unique_lock l(fach->m);
    fach->cv.wait_for(l, std::chrono::duration<double>(quittung_s + 2.0), [&] { return fach->fertig; });
    fertig = fach->fertig;
    ok = fach->ok;
  }
  if (fertig) {
    t.join();
    return ok;
  }
  std::lock_guard l(abgelegt().m);
  abgelegt().faeden.push_back(std::move(t));
  return false;
}

std::pair<bool, std::unique_ptr<Sammelstelle>> sammeln_oder_abgeben(const Anfrage& anfrage, const std::string& name,
                                                                    Sammelstelle::BeiAnfrage bei_anfrage,
                                                                    const AbgabeOptionen& opt) {
  const double ende = jetzt_s() + opt.frist_s;
  const int versuche = std::max(1, opt.versuche);
  for (int n = 0; n < versuche; ++n) {
    if (n > 0 && jetzt_s() > ende) break;
    if (abgeben(anfrage, name, opt.quittung_s)) return {true, nullptr};
    auto st = std::make_unique<Sammelstelle>(name, bei_anfrage);
    if (st->starten()) return {false, std::move(st)};
    if (n + 1 < opt.versuche) {
      if (opt.schlaf) {
        opt.schlaf(opt.pause_s);
      } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(opt.pause_s));
      }
    }
  }
  return {false, nullptr};
}

}  // namespace quorvel::eingaenge::explorer_umwandeln
