#include "files/abschrift/lauf/sperre.h"

#include "platform/byte_lock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace quorvel::abschrift::lauf {

namespace {

constexpr auto TAKT = std::chrono::milliseconds(50);

struct Tafel {
  std::mutex m;
  std::condition_variable frei;
  std::set<std::string> belegt;
};

Tafel& tafel() {
  static Tafel t;
  return t;
}

void gib_frei(const std::string& kennung) {
  {
    std::lock_guard g(tafel().m);
    tafel().belegt.erase(kennung);
  }
  tafel().frei.notify_all();
}

}  // namespace

LaufSperre::LaufSperre(const std::filesystem::path& ordner, const std::string& kennung,
                       const fehler::AbbruchArg& abbruch)
    : kennung_(kennung) {
  {
    std::unique_lock g(tafel().m);
    while (!tafel().belegt.insert(kennung).second) {
      g.unlock();
      fehler::pruefe_abbruch(abbruch);
      g.lock();
      tafel().frei.wait_for(g, TAKT, [&] { return !tafel().belegt.contains(kennung); });
    }
  }
  try {
    std::filesystem::create_directories(ordner);
    datei_ = std::make_unique<platform::ByteLock>(ordner / LAUF_SPERRE);
    while (!datei_->try_lock()) {
      fehler::pruefe_abbruch(abbruch);
      std::this_thread::sleep_for(TAKT);
    }
  } catch (...) {
    datei_.reset();
    gib_frei(kennung_);
    throw;
  }
}

LaufSperre::~LaufSperre() {
  if (datei_) datei_->unlock();
  datei_.reset();
  gib_frei(kennung_);
}

}  // namespace quorvel::abschrift::lauf
