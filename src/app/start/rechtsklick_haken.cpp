#include <pthread.h>

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/start/fehler.h"
#include "app/start/installer_haken.h"
#include "core/log_schwaerzen.h"

namespace quorvel::start::installer {
namespace {

// Set-up threads the hook gave up waiting for; they die with the process.
std::atomic<int> laufende_einrichtungen{0};

struct Lauf {
  std::mutex mutex;
  std::condition_variable fertig_cv;
  bool fertig = false;
};

void einrichten(const Rechtsklick& auftrag) {
  try {
    const auto befund = auftrag.nach_installation();
    if (befund && !befund->ok) {
      auftrag.protokoll(fmt::format("Rechtsklick-Eintrag bei {}: {}", auftrag.schalter, befund->zeile));
    }
  } catch (const std::exception& e) {
    auftrag.protokoll(fmt::format("Rechtsklick-Eintrag bei {} nicht eingerichtet ({}: {})", auftrag.schalter,
                                  art_von(e), log_schwaerzen::schwaerzen(e.what())));
  } catch (...) {
    auftrag.protokoll(fmt::format("Rechtsklick-Eintrag bei {} nicht eingerichtet (unknown: )", auftrag.schalter));
  }
}

}  // namespace

bool rechtsklick_nach_installation(const Rechtsklick& auftrag) noexcept {
  try {
    auto lauf = std::make_shared<Lauf>();
    // Detached on purpose: the hook must not wait past its limit, and the
    // thread owns copies of everything it touches.
    std::thread([lauf, auftrag] {
      pthread_setname_np(pthread_self(), "rechtsklick-hak");
      einrichten(auftrag);
      std::lock_guard lock(lauf->mutex);
      lauf->fertig = true;
      lauf->fertig_cv.notify_all();
    }).detach();
    std::unique_lock lock(lauf->mutex);
    const auto frist = std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(auftrag.frist_s));
    if (auftrag.uhr->wait_for(lauf->fertig_cv, lock, frist, [&] { return lauf->fertig; })) return true;
    ++laufende_einrichtungen;
    auftrag.protokoll(fmt::format("Rechtsklick-Eintrag bei {}: nach 10 s abgebrochen, der App-Start holt es nach",
                                  auftrag.schalter));
  } catch (...) {
  }
  return false;
}

Rechtsklick rechtsklick_vorgabe(const std::string& schalter) {
  Rechtsklick r;
  r.nach_installation = [] { return std::optional<Rechtsklickbefund>(); };
  r.protokoll = deinstall_protokoll;
  r.schalter = schalter;
  return r;
}

int haken_beenden(int status) noexcept {
  if (laufende_einrichtungen.load() == 0) return status;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quorvel::start::installer
