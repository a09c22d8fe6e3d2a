#include "sessions/sitzung/ordner_sperre.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/byte_lock.h"

namespace quorvel::sitzung {
namespace fs = std::filesystem;

OrdnerSperre::OrdnerSperre(fs::path ordner, double frist_s) : ordner_(std::move(ordner)) {
  const fs::path datei = ordner_ / SPERR_DATEI;
  const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(frist_s);
  while (true) {
    auto lock = std::make_unique<platform::ByteLock>(datei);
    if (lock->try_lock()) {
      // A folder forgotten while we waited took our lock file with it.
      if (!lock->names(datei)) throw std::system_error(ENOENT, std::generic_category(), "Sitzungsordner weg");
      lock_ = std::move(lock);
      return;
    }
    if (std::chrono::steady_clock::now() >= ende) throw OrdnerBelegt();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

OrdnerSperre::~OrdnerSperre() = default;

bool belegt(const fs::path& ordner) noexcept {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(ordner / SPERR_DATEI, ec)) return false;
    platform::ByteLock probe(ordner / SPERR_DATEI);
    return !probe.try_lock();
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::sitzung
