#include "update/updatesperre.h"

#include <iostream>
#include <map>
#include <mutex>
#include <utility>

#include "core/sha256.h"
#include "core/text/utf8_text.h"
#include "platform/named_mutex.h"
#include "update/aktualisierer.h"

namespace quorvel::update {
namespace {

// Name to (holds, kernel handle) of this process.
std::mutex tabelle_lock;
std::map<std::string, std::pair<int, platform::Handle>> gehalten_tabelle;

}  // namespace

std::string sperrname(const std::optional<std::string>& wurzel) {
  const std::string text = wurzel ? *wurzel : text::lower_utf8(installations_wurzel());
  return "Quorvel-Update-" + sha256::hex(text::repair_utf8(text, "")).substr(0, 16);
}

Updatesperre::Updatesperre(std::string n) : name(n.empty() ? sperrname() : std::move(n)) {}

Updatesperre::~Updatesperre() = default;

bool Updatesperre::nehmen() {
  const std::lock_guard l(tabelle_lock);
  if (gehalten_) return true;
  if (auto it = gehalten_tabelle.find(name); it != gehalten_tabelle.end()) {
    ++it->second.first;
    gehalten_ = true;
    raum = "eigener Prozess";
    return true;
  }
  for (const char* ns : {"Global\\", "Local\\"}) {
    const auto r = platform::CreateMutexW(std::string(ns) + name);
    if (r.last_error == platform::ERROR_ALREADY_EXISTS) return false;
    if (!r.ok() || r.value == 0) continue;
    gehalten_tabelle[name] = {1, r.value};
    gehalten_ = true;
    raum = ns;
    return true;
  }
  std::cerr << "[updater] kein Namensraum fuer die Sperre, ungeschuetzt weiter\n";
  return true;
}

void Updatesperre::freigeben() {
  const std::lock_guard l(tabelle_lock);
  if (!gehalten_) return;
  gehalten_ = false;
  raum.clear();
  const auto it = gehalten_tabelle.find(name);
  if (it == gehalten_tabelle.end()) return;
  if (--it->second.first > 0) return;
  const platform::Handle h = it->second.second;
  gehalten_tabelle.erase(it);
  if (h) (void)platform::CloseMutex(h);
}

}  // namespace quorvel::update
