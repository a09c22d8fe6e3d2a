#include "ui/shell/vorwaermen.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "core/modul_register.h"

namespace quorvel::ui_qml::vorwaermen {

class Lauf {
 public:
  std::thread faden;
  std::atomic<bool> stop{false};
  std::mutex mu;
  std::condition_variable cv;
  bool fertig = false;

  ~Lauf() {
    stop.store(true);
    if (faden.joinable() && faden.get_id() != std::this_thread::get_id()) faden.join();
  }
};

namespace {

std::mutex& lock_() {
  static std::mutex mu;
  return mu;
}

Faden& faden_() {
  static Faden f;
  return f;
}

std::mutex& geladen_mu() {
  static std::mutex mu;
  return mu;
}

std::vector<std::string>& geladen_() {
  static std::vector<std::string> g;
  return g;
}

void initialisieren(const std::string& name) { modul_register::prozess().laden(name); }

void _lauf(Lauf& lauf, const std::vector<std::string>& module, const Pruefung& pruefen) {
  for (const std::string& name : module) {
    if (lauf.stop.load()) break;
    try {
      initialisieren(name);
      std::lock_guard lock(geladen_mu());
      geladen_().push_back(name);
    } catch (...) {
    }
  }
  if (pruefen && !lauf.stop.load()) {
    try {
      pruefen();
    } catch (...) {
    }
  }
  std::lock_guard lock(lauf.mu);
  lauf.fertig = true;
  lauf.cv.notify_all();
}

}  // namespace

std::pair<std::vector<std::string>, Pruefung> fuer_backend(std::string_view backend_name) {
  std::string name(backend_name);
  const auto anfang = name.find_first_not_of(" \t\r\n\f\v");
  const auto ende = name.find_last_not_of(" \t\r\n\f\v");
  name = anfang == std::string::npos ? std::string() : name.substr(anfang, ende - anfang + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  std::vector<std::string> module(MODULE.begin(), MODULE.end());
  if (name == "parakeet") {
    module.insert(module.end(), MODULE_PARAKEET.begin(), MODULE_PARAKEET.end());
    return {module, _parakeet_und_stimmerkenner};
  }
  return {module, _stimmerkenner_laden};
}

Faden starten(std::vector<std::string> module, Pruefung pruefen) {
  std::lock_guard lock(lock_());
  if (faden_()) return faden_();
  try {
    auto lauf = std::make_shared<Lauf>();
    Lauf* roh = lauf.get();
    lauf->faden = std::thread([roh, module = std::move(module), pruefen = std::move(pruefen)] {
      _lauf(*roh, module, pruefen);
    });
    pthread_setname_np(lauf->faden.native_handle(), "quorvel-vorwaer");
    faden_() = lauf;
    return lauf;
  } catch (...) {
    return nullptr;
  }
}

void _zuruecksetzen() {
  std::lock_guard lock(lock_());
  faden_().reset();
  std::lock_guard g(geladen_mu());
  geladen_().clear();
}

std::vector<std::string> geladen() {
  std::lock_guard lock(geladen_mu());
  return geladen_();
}

bool laeuft(const Faden& faden) {
  if (!faden) return false;
  std::lock_guard lock(faden->mu);
  return !faden->fertig;
}

bool warte(const Faden& faden, double warte_s) {
  if (!faden) return false;
  std::unique_lock lock(faden->mu);
  return faden->cv.wait_for(lock, std::chrono::duration<double>(std::max(0.0, warte_s)),
                            [&] { return faden->fertig; });
}

void beenden(double warte_s) noexcept {
  try {
    Faden lauf;
    {
      std::lock_guard lock(lock_());
      lauf = faden_();
    }
    if (!lauf) return;
    lauf->stop.store(true);
    if (warte(lauf, warte_s) && lauf->faden.joinable() && lauf->faden.get_id() != std::this_thread::get_id()) {
      lauf->faden.join();
    }
  } catch (...) {
  }
}

void _stimmerkenner_laden() { initialisieren("stimmerkenner"); }

void _laufzeit_pruefen() { initialisieren("parakeet.laufzeit"); }

void _parakeet_und_stimmerkenner() {
  std::exception_ptr fehler;
  try {
    _laufzeit_pruefen();
  } catch (...) {
    fehler = std::current_exception();
  }
  _stimmerkenner_laden();
  if (fehler) std::rethrow_exception(fehler);
}

}  // namespace quorvel::ui_qml::vorwaermen
