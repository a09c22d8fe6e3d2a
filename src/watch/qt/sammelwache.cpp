#include "watch/qt/sammelwache.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <chrono>
#include <typeinfo>
#include <vector>

#include "core/call_stack.h"
#include "core/logging.h"
#include "watch/uhr.h"

namespace quorvel::sammelwache {
namespace {

void log(const std::string& text) noexcept {
  try {
    logging::get("sammelwache").log(logging::Level::Warning, text);
  } catch (...) {
  }
}

std::string beschrieben(const std::exception& e) { return call_stack::demangle(typeid(e).name()) + ": " + e.what(); }

// The engines live on the interface thread; only it collects them.
std::vector<QPointer<QJSEngine>>& engines() {
  static auto* liste = new std::vector<QPointer<QJSEngine>>;
  return *liste;
}

class ProzessSammler : public Sammler {
 public:
  bool automatisch() override { return automatisch_; }
  void automatisch_setzen(bool an) override { automatisch_ = an; }
  void alles_sammeln() override {
    auto& liste = engines();
    std::erase_if(liste, [](const QPointer<QJSEngine>& e) { return e.isNull(); });
    // Without the guard a worker may get here; an engine is only ever
    // touched on its own thread.
    for (const auto& engine : liste)
      if (engine->thread() == QThread::currentThread()) engine->collectGarbage();
    ::malloc_trim(0);
  }
  void jung_sammeln() override {}
  long long jung_anzahl() override { return 0; }
  long long jung_schwelle() override { return 0; }
  void einfrieren() override {}
  void auftauen() override {}

 private:
  // The script engines collect on their own as they allocate; this only
  // keeps the guard's own bookkeeping of that switch.
  std::atomic<bool> automatisch_{true};
};

}  // namespace

Wache::Wache(Sammler& sammler, std::function<double()> uhr)
    : sammler_(sammler),
      uhr_(uhr ? std::move(uhr) : uhr::monoton),
      zaehler_{{"jung", 0}, {"voll", 0}, {"wieder_an", 0}, {"voll_takt", 0}, {"auftauen", 0}} {}

Wache::~Wache() { delete timer_; }

bool Wache::einrichten(QCoreApplication* app) noexcept {
  if (eingerichtet_) return true;
  try {
    if (!app) app = QCoreApplication::instance();
    if (!app) return false;
    if (QThread::currentThread() != app->thread()) {
      log("nicht im GUI-Faden eingerichtet, bleibt aus");
      return false;
    }
    long long schwelle = SCHWELLE_ERSATZ;
    try {
      long long gelesen = sammler_.jung_schwelle();
      schwelle = std::max(SCHWELLE_MIN, gelesen == 0 ? SCHWELLE_ERSATZ : gelesen);
    } catch (...) {
    }
    schwelle_ = schwelle;
    gui_ident_ = std::this_thread::get_id();
    auto* timer = new QTimer(app);
    timer->setObjectName(QStringLiteral("quorvel-sammelwache"));
    timer->setInterval(TAKT_MS);
    QObject::connect(timer, &QTimer::timeout, [this] { takt(); });
    timer_ = timer;
    sammler_.automatisch_setzen(false);
    eingerichtet_ = true;
    timer->start();
    log("an: automatische Sammlung aus, GUI-Faden sammelt alle " + std::to_string(TAKT_MS) + " ms ab " +
        std::to_string(schwelle_) + " neuen Objekten");
    return true;
  } catch (const std::exception& e) {
    log("nicht eingerichtet (" + beschrieben(e) + "), automatische Sammlung bleibt an");
  } catch (...) {
    log("nicht eingerichtet (unbekannt: ), automatische Sammlung bleibt an");
  }
  try {
    sammler_.automatisch_setzen(true);
  } catch (...) {
  }
  return false;
}

void Wache::ruhig_setzen(std::function<bool()> pruefer) noexcept {
  std::lock_guard lock(ruhig_sperre_);
  ruhig_ = std::move(pruefer);
}

bool Wache::ruhig_jetzt() noexcept {
  std::function<bool()> pruefer;
  {
    std::lock_guard lock(ruhig_sperre_);
    pruefer = ruhig_;
  }
  if (!pruefer) return true;
  try {
    return pruefer();
  } catch (...) {
    // A check that cannot answer must not hold collections back for ever.
    return true;
  }
}

void Wache::zaehlen(const char* was) {
  std::lock_guard lock(zustand_);
  ++zaehler_[was];
}

void Wache::voll_sammeln(bool alles) {
  if (!eingerichtet_) {
    sammler_.alles_sammeln();
    return;
  }
  if (alles && gefroren_um_ != 0.0) {
    try {
      sammler_.auftauen();
    } catch (...) {
    }
  }
  sammler_.alles_sammeln();
  if (alles || gefroren_um_ == 0.0) {
    try {
      sammler_.einfrieren();
      gefroren_um_ = uhr_();
    } catch (const std::exception& e) {
      gefroren_um_ = 0.0;
      log("einfrieren nicht moeglich (" + beschrieben(e) + ")");
    }
  }
}

void Wache::takt() noexcept {
  try {
    if (sammler_.automatisch()) {
      sammler_.automatisch_setzen(false);
      zaehlen("wieder_an");
      log("automatische Sammlung war wieder an, erneut aus");
    }
    if (voll_angefragt_.exchange(false)) {
      voll_sammeln(true);
      {
        std::lock_guard lock(zustand_);
        ++zaehler_["voll"];
        ++voll_runde_;
      }
      voll_erledigt_.notify_all();
      return;
    }
    double jetzt = uhr_();
    if (letzte_voll_ == 0.0) letzte_voll_ = jetzt;
    double seit = jetzt - letzte_voll_;
    if (seit >= VOLL_TAKT_S) {
      bool ruhig = ruhig_jetzt();
      if (ruhig || seit >= VOLL_SPAETESTENS_S) {
        bool auftauen = ruhig && gefroren_um_ != 0.0 && jetzt - gefroren_um_ >= FRIEREN_ERNEUERN_S;
        voll_sammeln(auftauen);
        letzte_voll_ = uhr_();
        std::lock_guard lock(zustand_);
        ++zaehler_["voll_takt"];
        if (auftauen) ++zaehler_["auftauen"];
        return;
      }
    }
    if (sammler_.jung_anzahl() >= schwelle_) {
      sammler_.jung_sammeln();
      zaehlen("jung");
      stau_gemeldet_ = false;
    }
  } catch (const std::exception& e) {
    log("Takt-Fehler " + beschrieben(e));
  } catch (...) {
    log("Takt-Fehler unbekannt: ");
  }
}

bool Wache::sammeln(double warten) noexcept {
  try {
    if (!eingerichtet_ || std::this_thread::get_id() == gui_ident_) {
      voll_sammeln(true);
      if (eingerichtet_) zaehlen("voll");
      return true;
    }
    std::unique_lock lock(zustand_);
    long long ziel = voll_runde_ + 1;
    voll_angefragt_ = true;
    auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, warten));
    while (voll_runde_ < ziel) {
      if (voll_erledigt_.wait_until(lock, ende) == std::cv_status::timeout && voll_runde_ < ziel) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

void Wache::stau_pruefen() noexcept {
  try {
    if (!eingerichtet_ || stau_gemeldet_ || sammler_.jung_anzahl() < STAU_MELDEN_AB) return;
    stau_gemeldet_ = true;
    log("Stau: " + std::to_string(sammler_.jung_anzahl()) + " neue Objekte ohne Sammlung, GUI-Faden antwortet nicht");
  } catch (...) {
  }
}

bool Wache::eingerichtet() const noexcept { return eingerichtet_; }

std::map<std::string, long long> Wache::zaehler() const {
  std::lock_guard lock(zustand_);
  auto kopie = zaehler_;
  kopie["voll_runde"] = voll_runde_;
  return kopie;
}

Wache& prozess() {
  static auto* sammler = new ProzessSammler;
  static auto* wache = new Wache(*sammler);
  return *wache;
}

void engine_anmelden(QJSEngine* engine) {
  if (engine) engines().emplace_back(engine);
}

bool einrichten(QCoreApplication* app) noexcept { return prozess().einrichten(app); }
void ruhig_setzen(std::function<bool()> pruefer) noexcept { prozess().ruhig_setzen(std::move(pruefer)); }
bool sammeln(double warten) noexcept { return prozess().sammeln(warten); }
void stau_pruefen() noexcept { prozess().stau_pruefen(); }
bool eingerichtet() noexcept { return prozess().eingerichtet(); }
std::map<std::string, long long> zaehler() { return prozess().zaehler(); }

}  // namespace quorvel::sammelwache
