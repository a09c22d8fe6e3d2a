#include "notes/verbrauch/prozesse.h"

#include <algorithm>

namespace quorvel::sprachnotizen::verbrauch {

void Prozesse::anmelden(const std::string& schluessel, int teil, PidAbfrage abfrage) {
  std::lock_guard lock(lock_);
  auto it = std::find_if(liste_.begin(), liste_.end(), [&](const Eintrag& e) { return e.schluessel == schluessel; });
  if (it != liste_.end()) {
    it->teil = teil;
    it->abfrage = std::move(abfrage);
    return;
  }
  liste_.push_back({schluessel, teil, std::move(abfrage)});
}

void Prozesse::abmelden(const std::string& schluessel) {
  std::lock_guard lock(lock_);
  std::erase_if(liste_, [&](const Eintrag& e) { return e.schluessel == schluessel; });
}

std::vector<std::pair<int, Pid>> Prozesse::zuordnung() const {
  std::vector<std::pair<int, PidAbfrage>> kopie;
  {
    // The queries run outside the lock, so one may use the registry itself.
    std::lock_guard lock(lock_);
    for (const auto& e : liste_) kopie.emplace_back(e.teil, e.abfrage);
  }
  std::vector<std::pair<int, Pid>> paare;
  for (const auto& [teil, abfrage] : kopie) {
    std::optional<Pid> pid;
    try {
      if (abfrage) pid = abfrage();
    } catch (...) {
      pid.reset();
    }
    if (pid && *pid != 0) paare.emplace_back(teil, *pid);
  }
  return paare;
}

}  // namespace quorvel::sprachnotizen::verbrauch
