#include "watch/konto_marke.h"

#include <limits>
#include <mutex>
#include <optional>

#include "account/account.h"
#include "account/legal_acceptance.h"
#include "core/sha256.h"
#include "watch/diagnostic_consent.h"
#include "watch/uhr.h"

namespace quorvel::fehlermelder {
namespace {

// Sets these marks apart from any other hash of the same id; a changed
// prefix would make every stored mark foreign.
constexpr std::string_view PRAEFIX = "quorvel-marke-1";
static_assert(PRAEFIX.size() == 15);

std::mutex& sperre() {
  static std::mutex m;
  return m;
}
// The mark read last and the monotonic second of its reading.
std::optional<std::pair<std::string, double>>& gemerkt() {
  static std::optional<std::pair<std::string, double>> m;
  return m;
}
constexpr double KONTO_TAKT_S = 120.0;

}  // namespace

std::string _marke(std::string_view subject) {
  if (subject.empty()) return {};
  return sha256::hex(std::string(PRAEFIX) + std::string(subject)).substr(0, 16);
}

std::string _konto_marke(bool neu_lesen) noexcept {
  try {
    const double jetzt = uhr::monoton();
    if (!neu_lesen) {
      std::lock_guard lock(sperre());
      if (gemerkt() && jetzt - gemerkt()->second <= KONTO_TAKT_S) return gemerkt()->first;
    }
    std::string marke;
    try {
      auto st = account::load_state_strict();
      if (st && st->is_logged_in()) marke = _marke(account::legal_acceptance::subject_id(*st));
    } catch (...) {
      // Read as nobody signed in, and not again for a while.
    }
    std::lock_guard lock(sperre());
    gemerkt() = std::pair(marke, jetzt);
    return marke;
  } catch (...) {
    return {};
  }
}

void _marke_vergessen() noexcept {
  std::lock_guard lock(sperre());
  gemerkt().reset();
}

std::pair<std::string, double> _freigabe_rahmen() noexcept {
  const std::pair<std::string, double> keiner{"", std::numeric_limits<double>::infinity()};
  try {
    auto st = account::load_state_strict();
    if (!st || !diagnostic_consent::allowed(&*st)) return keiner;
    std::string subject = account::legal_acceptance::subject_id(*st);
    auto nachweis = diagnostic_consent::_nachweis(*st, subject);
    if (subject.empty() || !nachweis.contains("granted_at") || !nachweis["granted_at"].is_number()) return keiner;
    const double seit = nachweis["granted_at"].get<double>();
    if (!(seit > 0)) return keiner;
    return {_marke(subject), seit};
  } catch (...) {
    return keiner;
  }
}

}  // namespace quorvel::fehlermelder
