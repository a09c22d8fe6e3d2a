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

ErneuerungMitStand Speicher::erneuern_und_lesen(std::string_view alt_hash, std::string_view neu_hash,
                                                std::string_view neu_geheim, std::string_view app_version,
                                                int64_t jetzt,
                                                const std::vector<std::pair<std::string, std::string>>& spannen) {
  ErneuerungMitStand r{erneuern(alt_hash, neu_hash, neu_geheim, app_version, jetzt), std::nullopt, {}};
  using Art = Erneuerung::Art;
  if (r.erneuerung.art != Art::Gedreht && r.erneuerung.art != Art::Verbraucht) return r;
  r.konto = konto(r.erneuerung.konto_id);
  if (r.konto) r.stand = wortstand(r.konto->id, spannen);
  return r;
}

}  // namespace quorvel::konto::speicher
