#include "watch/faden_auszug.h"

#include <unistd.h>

#include <algorithm>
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

namespace {

// This thread's frames and every other thread's, read first and then looked
// up at once: one lookup for the whole report.
std::string faeden(bool mit_diesem) {
  const pid_t selbst = ::gettid();
  std::vector<pid_t> tids;
  std::vector<faden_stapel::Adressen> stapel;
  if (mit_diesem) {
    faden_stapel::Adressen hier(faden_stapel::MAX_ADRESSEN);
    hier.resize(static_cast<std::size_t>(std::max(0, call_stack::program_counters(hier))));
    tids.push_back(selbst);
    stapel.push_back(std::move(hier));
  }
  std::error_code ec;
  for (const auto& eintrag : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const pid_t tid = static_cast<pid_t>(std::stol(eintrag.path().filename().string()));
    if (tid == selbst) continue;
    tids.push_back(tid);
    stapel.push_back(faden_stapel::adressen_von({tid, true}));
  }
  const auto frames = faden_stapel::nachschlagen(stapel);
  std::string text;
  for (std::size_t i = 0; i < tids.size(); ++i) {
    auto kopf = tids[i] == selbst ? fmt::format("Current thread {} (most recent call first):", tids[i])
                                  : fmt::format("Thread {} (most recent call first):", tids[i]);
    std::vector<call_stack::Frame> liste = frames[i];
    if (tids[i] == selbst) {
      std::erase_if(liste, [](const call_stack::Frame& f) { return f.file.ends_with("/faden_auszug.cpp"); });
    }
    text += abschnitt(kopf, liste);
  }
  return text;
}

}  // namespace

std::string andere_faeden() noexcept {
  try {
    return faeden(false);
  } catch (...) {
    return {};
  }
}

std::string alle_faeden() noexcept {
  try {
    return faeden(true);
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::faden_auszug
