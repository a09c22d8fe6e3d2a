#include "core/modul_register.h"

namespace quorvel::modul_register {

ModulFehlt::ModulFehlt(std::string_view name)
    : std::runtime_error("No module named '" + std::string(name) + "'") {}

FalscherTyp::FalscherTyp(std::string_view name)
    : std::logic_error("module '" + std::string(name) + "' is of another type") {}

// Under mutex_.
std::shared_ptr<Register::Eintrag> Register::eintrag_von(std::string_view name) const {
  auto found = eintraege_.find(name);
  return found == eintraege_.end() ? nullptr : found->second;
}

// Under mutex_.
Register::Eintrag& Register::eintrag_anlegen(std::string name) {
  auto& eintrag = eintraege_[std::move(name)];
  if (!eintrag) eintrag = std::make_shared<Eintrag>();
  return *eintrag;
}

void Register::lader_anmelden(std::string name, Lader lader) {
  std::lock_guard lock(mutex_);
  eintrag_anlegen(std::move(name)).lader = std::move(lader);
}

std::optional<Modul> Register::nachschlagen(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto eintrag = eintrag_von(name);
  return eintrag ? eintrag->modul : std::nullopt;
}

Modul Register::laden(std::string_view name) {
  std::shared_ptr<Eintrag> eintrag;
  {
    std::lock_guard lock(mutex_);
    eintrag = eintrag_von(name);
    if (eintrag && eintrag->modul) return *eintrag->modul;
    if (!eintrag || !eintrag->lader) throw ModulFehlt(name);
  }
  // Not under the registry's lock: a loader may load other modules.
  std::lock_guard loading(eintrag->laden);
  Lader lader;
  {
    std::lock_guard lock(mutex_);
    if (eintrag->modul) return *eintrag->modul;
    lader = eintrag->lader;
  }
  Modul modul = lader();
  std::lock_guard lock(mutex_);
  eintrag->modul = modul;
  return modul;
}

bool Register::registrieren_falls_frei(std::string name, Modul modul) {
  std::lock_guard lock(mutex_);
  Eintrag& eintrag = eintrag_anlegen(std::move(name));
  if (eintrag.modul) return false;
  eintrag.modul = std::move(modul);
  return true;
}

Register& prozess() {
  static Register reg;
  return reg;
}

}  // namespace quorvel::modul_register
