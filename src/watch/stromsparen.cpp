#include "watch/stromsparen.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/cpu_info.h"
#include "platform/process_power.h"

namespace quorvel::stromsparen {
namespace {

constexpr std::uint32_t RELATION_PROCESSOR_CORE = 0;
constexpr std::size_t KOPF = 10;

std::mutex sperre;
// Off at start; unknown after the test seam, so the next call asks.
std::optional<bool> an_jetzt = false;
std::atomic<bool> an_gelesen{false};

// Unmeasured until the first reading of the system's buffer.
std::mutex kerne_sperre;
bool gemessen = false;
std::optional<int> p_kerne_cache;

std::uint32_t wort(const std::vector<std::uint8_t>& p, std::size_t ab) {
  return static_cast<std::uint32_t>(p[ab]) | static_cast<std::uint32_t>(p[ab + 1]) << 8 |
         static_cast<std::uint32_t>(p[ab + 2]) << 16 | static_cast<std::uint32_t>(p[ab + 3]) << 24;
}

bool setze_system(bool an) {
  auto r = platform::SetProcessEfficiencyMode(an);
  return r.ok() && r.value;
}

}  // namespace

std::vector<int> parse_kernpuffer(const std::vector<std::uint8_t>& puffer) noexcept {
  std::vector<int> klassen;
  try {
    std::size_t ab = 0;
    while (ab + KOPF <= puffer.size()) {
      std::uint32_t art = wort(puffer, ab);
      std::uint32_t groesse = wort(puffer, ab + 4);
      if (groesse < KOPF || groesse > puffer.size() - ab) break;
      if (art == RELATION_PROCESSOR_CORE) klassen.push_back(puffer[ab + 9]);
      ab += groesse;
    }
  } catch (...) {
  }
  return klassen;
}

std::optional<int> leistungskerne_aus(const std::vector<int>& klassen) noexcept {
  if (klassen.empty()) return std::nullopt;
  auto [kleinste, groesste] = std::minmax_element(klassen.begin(), klassen.end());
  if (*kleinste == *groesste) return std::nullopt;
  return static_cast<int>(std::count(klassen.begin(), klassen.end(), *groesste));
}

std::optional<int> leistungskerne(const std::function<std::vector<std::uint8_t>()>& lesen) noexcept {
  try {
    if (lesen) return leistungskerne_aus(parse_kernpuffer(lesen()));
    std::lock_guard lock(kerne_sperre);
    if (!gemessen) {
      p_kerne_cache = leistungskerne_aus(parse_kernpuffer(platform::processor_core_records()));
      gemessen = true;
    }
    return p_kerne_cache;
  } catch (...) {
    return std::nullopt;
  }
}

int thread_zahl(int bisher, std::optional<int> p_kerne) noexcept {
  if (!p_kerne || *p_kerne < 1) return std::max(1, bisher);
  return std::max(1, std::min(bisher, *p_kerne));
}

bool effizienzmodus(bool an, const std::function<bool(bool)>& setzen) noexcept {
  try {
    std::lock_guard lock(sperre);
    if (an_jetzt == an) return true;
    bool angenommen = setzen ? setzen(an) : setze_system(an);
    if (angenommen) {
      an_jetzt = an;
      an_gelesen = an;
    }
    return angenommen;
  } catch (...) {
    return false;
  }
}

bool ist_an() noexcept { return an_gelesen; }

void vergessen() {
  {
    std::lock_guard lock(sperre);
    an_jetzt.reset();
    an_gelesen = false;
  }
  std::lock_guard lock(kerne_sperre);
  gemessen = false;
  p_kerne_cache.reset();
}

}  // namespace quorvel::stromsparen
