#include "update/neuigkeiten.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::neuigkeiten {
namespace {

std::string getrimmt(std::string_view text) { return std::string(text::strip_utf8(text)); }

}  // namespace

std::vector<long long> _v(const std::string& version) {
  std::vector<long long> zahlen;
  const std::string ganz = getrimmt(version);
  std::size_t ab = 0;
  while (true) {
    const std::size_t punkt = ganz.find('.', ab);
    const std::size_t laenge = punkt == std::string::npos ? punkt : punkt - ab;
    const std::string teil = getrimmt(std::string_view(ganz).substr(ab, laenge));
    const bool zahl = std::all_of(teil.begin(), teil.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Beyond 18 digits a piece no longer fits the number type.
    if (teil.empty() || teil.size() > 18 || !zahl) return {0};
    zahlen.push_back(std::stoll(teil));
    if (punkt == std::string::npos) return zahlen;
    ab = punkt + 1;
  }
}

std::string gesehen(const config::Config& cfg) noexcept {
  try {
    return getrimmt(json_wert::text_oder_leer(cfg.get(K_GESEHEN, "")));
  } catch (...) {
    return "";
  }
}

bool ausstehend(const config::Config& cfg, const std::string& version) {
  const std::string merk = gesehen(cfg);
  return !merk.empty() && _v(version) > _v(merk);
}

bool beim_start(config::Config& cfg, const std::string& version, const std::string& letzte_vorher,
                const std::string& /*grund*/) {
  const std::string jetzt = getrimmt(version);
  if (jetzt.empty()) return false;
  if (gesehen(cfg).empty()) {
    const std::string vorher = getrimmt(letzte_vorher);
    cfg.set(K_GESEHEN, nlohmann::ordered_json(!vorher.empty() && _v(vorher) < _v(jetzt) ? vorher : jetzt));
  }
  return ausstehend(cfg, jetzt);
}

}  // namespace quorvel::neuigkeiten
