#include "dictation/injection/injector/ablage_lesen.h"

#include <fmt/core.h>

#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/zwischenablage_rueckweg.h"
#include "platform/backend.h"

namespace quorvel::injector {

std::optional<std::string> _ablage_text() {
  auto ablage = platform::text_clipboard();
  if (!ablage) return std::nullopt;
  const auto gelesen = ablage->read_text();
  if (!gelesen.ok()) return std::nullopt;
  return gelesen.value;
}

std::pair<bool, std::string> _ablage_lesen(const std::optional<zwischenablage::Befund>& befund) {
  const auto text = _ablage_text();
  if (!text) return {false, ""};
  if (!text->empty() || !befund) return {true, *text};
  if (!befund->lesbar) return {false, ""};
  if (befund->leer()) return {true, ""};
  protokoll_zeile(fmt::format(
      "Zwischenablage NICHT gelesen: {} Format(e) liegen darin, geliefert wurde nichts - sie gilt "
      "als besetzt, nicht als leer",
      befund->formate.size()));
  return {false, ""};
}

bool _fremder_text_drin(const std::string& unser) {
  const auto drin = _ablage_text();
  return drin && *drin != unser && !_rueckweg().ist_unser(*drin);
}

}  // namespace quorvel::injector
