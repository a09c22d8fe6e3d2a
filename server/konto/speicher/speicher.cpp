#include "konto/speicher/speicher.h"

namespace quorvel::konto::speicher {

std::optional<Konto> Speicher::konto_aendern(std::string_view id, const std::function<bool(Konto&)>& aenderung) {
  for (auto konto = this->konto(id); konto;) {
    if (!aenderung(*konto)) return std::nullopt;
    if (konto_speichern(*konto)) {
      ++konto->version;
      return konto;
    }
    const int64_t versucht = konto->version;
    konto = this->konto(id);
    // Still at the version tried: nobody came between, the write itself
    // was refused.
    if (konto && konto->version == versucht) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quorvel::konto::speicher
