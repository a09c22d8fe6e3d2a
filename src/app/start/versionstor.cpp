#include "app/start/versionstor.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <thread>

#include "app/verdrahtung/nachbarn.h"
#include "app/start/umwandeln.h"
#include "core/paths.h"
#include "core/version.h"
#include "platform/known_folders.h"

namespace quorvel::start {
namespace {

std::mutex faden_mutex;
std::jthread& abruf() {
  static std::jthread faden;
  return faden;
}

using Urteil = std::pair<std::string, verdrahtung::nachbarn::Json>;

}  // namespace

bool gate_version(QApplication&, config::Einstellungen& cfg, Splash* splash) noexcept {
  if (ist_livemodus()) return true;
  auto& update = verdrahtung::nachbarn::alle().update;
  Urteil urteil;
  try {
    urteil = update.evaluate(version::VERSION, cfg);
  } catch (...) {
    return true;
  }
  if (urteil.first == SHATTERED) {
    try {
      update.fetch_and_cache(cfg);
      urteil = update.evaluate(version::VERSION, cfg);
    } catch (...) {
    }
  }
  if (urteil.first == SHATTERED) {
    shatter_dialog(&urteil.second, splash, &cfg);
    return false;
  }
  killswitch_fetch_bg(cfg);
  return true;
}

void killswitch_fetch_bg(config::Einstellungen& cfg) noexcept {
  try {
    std::lock_guard lock(faden_mutex);
    if (abruf().joinable()) abruf().join();
    abruf() = std::jthread([&cfg] {
      try {
        verdrahtung::nachbarn::alle().update.fetch_and_cache(cfg);
      } catch (...) {
      }
    });
  } catch (...) {
  }
}

void killswitch_fetch_warten() noexcept {
  try {
    std::lock_guard lock(faden_mutex);
    if (abruf().joinable()) abruf().join();
  } catch (...) {
  }
}

}  // namespace quorvel::start
