#include "account/dpapi_schutz.h"

#include <atomic>

#include "platform/data_protection.h"

namespace quorvel::account::geraete_schutz {
namespace {

// One value for all data so protected and for all builds, so a file written
// by one build opens in the next.
constexpr std::string_view ENTROPY = "quorvel-konto-schutz-v02";
static_assert(ENTROPY.size() == 24);

enum class Geht : int { unbekannt, ja, nein };
std::atomic<Geht> dpapi_geht{Geht::unbekannt};

}  // namespace

std::string_view _entropie() { return ENTROPY; }

std::optional<std::string> _dpapi_ruf(std::string_view data, bool encrypt,
                                      std::optional<std::string_view> entropy) {
  const auto bytes = platform::dpapi::as_bytes(data);
  const auto zusatz = entropy ? platform::dpapi::as_bytes(*entropy) : std::span<const std::uint8_t>();
  const auto r = encrypt ? platform::dpapi::protect(bytes, zusatz) : platform::dpapi::unprotect(bytes, zusatz);
  if (r.last_error == platform::ERROR_CALL_NOT_IMPLEMENTED) throw KeinDpapi();
  if (!r.ok()) return std::nullopt;
  return std::string(r.value.begin(), r.value.end());
}

bool dpapi_verfuegbar() {
  Geht g = dpapi_geht.load();
  if (g == Geht::unbekannt) {
    try {
      g = _dpapi_ruf("probe", true, ENTROPY) ? Geht::ja : Geht::nein;
    } catch (const KeinDpapi&) {
      g = Geht::nein;
    } catch (...) {
      g = Geht::nein;
    }
    // Two first askers may both probe; they store the same answer.
    dpapi_geht.store(g);
  }
  return g == Geht::ja;
}

std::pair<std::optional<std::string>, std::string> _entschluessele(std::string_view roh) {
  try {
    if (auto klar = _dpapi_ruf(roh, false, ENTROPY)) return {std::move(klar), DPAPI_NEU};
    if (auto klar = _dpapi_ruf(roh, false, std::nullopt)) return {std::move(klar), DPAPI_ALT};
  } catch (...) {
    // No protection here: only the readable form can be opened.
  }
  const auto erstes = roh.find_first_not_of(" \t\r\n\f\v");
  if (erstes != std::string_view::npos && roh[erstes] == '{') return {std::string(roh), DPAPI_KLARTEXT};
  return {std::nullopt, ""};
}

std::optional<std::string> _dpapi(std::string_view data, bool encrypt) {
  if (!encrypt) return _entschluessele(data).first;
  try {
    return _dpapi_ruf(data, true, ENTROPY);
  } catch (...) {
    return std::nullopt;
  }
}

void _verfuegbarkeit_vergessen() { dpapi_geht.store(Geht::unbekannt); }

}  // namespace quorvel::account::geraete_schutz
