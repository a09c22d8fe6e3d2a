#include <algorithm>

#include "models/models_catalog.h"

// The address rules and figures of the Parakeet recogniser.
namespace quorvel::models_catalog {

namespace {

std::string stand_oder_pin(std::optional<std::string_view> stand) {
  if (stand && !stand->empty()) return std::string(*stand);
  return katalog().PARAKEET_HF_STAND;
}

}  // namespace

std::string parakeet_hf_url(std::string_view datei, std::optional<std::string_view> stand) {
  const Katalog& k = katalog();
  return k.HUB_BASIS + "/" + k.PARAKEET_HF_REPO + "/resolve/" + stand_oder_pin(stand) + "/" + std::string(datei);
}

std::string parakeet_spiegel_url(std::string_view basis, std::string_view datei,
                                 std::optional<std::string_view> stand) {
  basis = basis.substr(0, basis.find_last_not_of('/') + 1);
  return std::string(basis) + "/" + std::string(PARAKEET_SPIEGEL_ORDNER) + "/" + stand_oder_pin(stand) + "/" +
         std::string(datei);
}

std::int64_t parakeet_hf_bytes() {
  std::int64_t summe = 0;
  for (const auto& [name, pin] : katalog().PARAKEET_HF_DATEIEN) summe += pin.size;
  return summe;
}

bool parakeet_moeglich(std::optional<std::string_view> lang) {
  std::string code = basis_code(lang);
  return std::find(std::begin(PARAKEET_SPRACHEN), std::end(PARAKEET_SPRACHEN), code) != std::end(PARAKEET_SPRACHEN);
}

std::optional<Fehlerquoten> brimo_pelko_wer(std::optional<std::string_view> lang) {
  std::string code = basis_code(lang);
  if (code == "de") return Fehlerquoten{4.2, 4.26};
  if (code == "en") return Fehlerquoten{4.86, 4.31};
  return std::nullopt;
}

}  // namespace quorvel::models_catalog
