#include "core/kanal_geraet.h"

#include <algorithm>

#include "core/branding.h"
#include "core/text/utf8_text.h"

namespace quorvel::kanal_geraet {

std::string normalisiere(std::optional<std::string_view> roh) {
  if (!roh) return {};
  std::string name = text::lower_ascii(text::strip_utf8(*roh));
  if (name.empty()) return {};
  bool known = std::find(std::begin(KANAELE), std::end(KANAELE), name) != std::end(KANAELE);
  return known ? name : std::string("vorab");
}

std::string kanal_wert() noexcept {
  try {
    return normalisiere(branding::KANAL());
  } catch (...) {
    // A missing channel is no reason to let a sign-in fail.
    return {};
  }
}

std::map<std::string, std::string> kanal_zusatz() noexcept {
  try {
    std::string kanal = kanal_wert();
    if (kanal.empty()) return {};
    return {{"kanal", kanal}};
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::kanal_geraet
