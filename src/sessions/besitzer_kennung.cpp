#include "sessions/besitzer_kennung.h"

#include <stdexcept>

#include "core/sha256.h"

namespace quorvel::sitzung {

static_assert(BESITZER_PRAEFIX.size() == 16);

std::string besitzer_kennung(std::string_view schluessel) {
  std::string eingabe(BESITZER_PRAEFIX);
  eingabe += schluessel;
  auto hex = sha256::hex(eingabe);
  if (hex.empty()) throw std::runtime_error("SHA-256 nicht verfügbar");
  return hex;
}

}  // namespace quorvel::sitzung
