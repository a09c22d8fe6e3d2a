#include "watch/absturz/kinder.h"

#include <mutex>

#include "platform/process.h"

namespace quorvel::absturz {
namespace {

std::mutex& sperre() {
  static std::mutex m;
  return m;
}

Zeitgrenzen& grenzen() {
  static Zeitgrenzen g;
  return g;
}

}  // namespace

void set_zeitgrenzen(const Zeitgrenzen& neu) {
  std::lock_guard lock(sperre());
  grenzen() = neu;
}

namespace intern {

Zeitgrenzen zeitgrenzen() {
  std::lock_guard lock(sperre());
  return grenzen();
}

Lauf ausfuehren(const std::vector<std::string>& argumente, std::chrono::milliseconds frist) {
  platform::ProcessRequest anfrage;
  anfrage.program = argumente.front();
  anfrage.arguments.assign(argumente.begin() + 1, argumente.end());
  anfrage.timeout = frist;
  auto lauf = platform::run_process(anfrage);
  if (!lauf.ok()) throw AbfrageFehler(argumente.front() + ": " + lauf.error_text);
  return Lauf{std::move(lauf.value.out), lauf.value.exit_code};
}

}  // namespace intern
}  // namespace quorvel::absturz
