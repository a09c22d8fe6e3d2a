#include "platform/machine_guid.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace quorvel::platform {
namespace {

std::atomic<MachineGuidKnob> knob_{MachineGuidKnob::Answers};
std::mutex datei_lock;
std::filesystem::path& datei() {
  static std::filesystem::path d;
  return d;
}

std::filesystem::path machine_id_file() {
  const std::lock_guard lock(datei_lock);
  return datei().empty() ? std::filesystem::path("/etc/machine-id") : datei();
}

// 32 hex digits become 8-4-4-4-12; anything else is no machine id.
std::string als_guid(const std::string& roh) {
  std::string hex;
  for (const char c : roh) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
    hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (hex.size() != 32) return "";
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// A query that never answers: it costs its whole deadline, or ends with the
// stop.
void haengen(Clock& clock, Micros deadline, const std::stop_token& stop) {
  std::mutex m;
  std::condition_variable cv;
  const std::stop_callback wecken(stop, [&] {
    const std::lock_guard lock(m);
    cv.notify_all();
  });
  std::unique_lock lock(m);
  (void)clock.wait_for(cv, lock, deadline, [&] { return stop.stop_requested(); });
}

}  // namespace

std::string machine_guid(Clock& clock, Micros deadline, std::stop_token stop) {
  try {
    switch (knob_.load()) {
      case MachineGuidKnob::Hangs:
        haengen(clock, deadline, stop);
        return "";
      case MachineGuidKnob::Missing:
        return "";
      case MachineGuidKnob::Answers:
        break;
    }
    if (stop.stop_requested()) return "";
    std::ifstream ein(machine_id_file());
    std::string zeile;
    if (!std::getline(ein, zeile)) return "";
    return als_guid(zeile);
  } catch (...) {
    return "";
  }
}

void set_machine_guid_knob(MachineGuidKnob knob) { knob_.store(knob); }

void set_machine_id_file(std::filesystem::path file) {
  const std::lock_guard lock(datei_lock);
  datei() = std::move(file);
}

}  // namespace quorvel::platform
