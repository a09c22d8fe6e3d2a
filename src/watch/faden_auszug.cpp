#include "watch/faden_auszug.h"

#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "watch/faden_stapel.h"
#include "watch/fehlermelder.h"

namespace quorvel::faden_auszug {

std::string rahmen_zeile(const call_stack::Frame& frame) {
  return fmt::format("  File \"{}\", line {} in {}", frame.file, frame.line, fehlermelder::funktionsname(frame.function));
}

std::string abschnitt(std::string_view kopf, const std::vector<call_stack::Frame>& frames) {
  std::string text(kopf);
  text += "\n";
  for (const auto& f : frames) text += rahmen_zeile(f) + "\n";
  return text + "\n";
}

std::string andere_faeden() noexcept {
  try {
    pid_t selbst = ::gettid();
    std::string text;
    std::error_code ec;
    for (const auto& eintrag : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      pid_t tid = static_cast<pid_t>(std::stol(eintrag.path().filename().string()));
      if (tid == selbst) continue;
      text += abschnitt(fmt::format("Thread {} (most recent call first):", tid), faden_stapel::von({tid, true}));
    }
    return text;
  } catch (...) {
    return {};
  }
}

std::string alle_faeden() noexcept {
  try {
    std::vector<call_stack::Frame> eigene;
    call_stack::walk([&](const call_stack::Frame& f) {
      eigene.push_back(f);
      return true;
    });
    return abschnitt(fmt::format("Current thread {} (most recent call first):", ::gettid()), eigene) + andere_faeden();
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::faden_auszug
