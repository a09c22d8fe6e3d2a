#include "watch/konto_marke.h"

#include <limits>
#include <mutex>
#include <optional>

#include "account/account.h"
#include "account/legal_acceptance.h"
#include "core/sha256.h"
#include "watch/diagnostic_consent.h"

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
std::optional<std::string>& gemerkt() {
  static std::optional<std::string> m;
  return m;
}

}  // namespace

std::string _marke(std::string_view subject) {
  if (subject.empty()) return {};
  return sha256::hex(std::string(PRAEFIX) + std::string(subject)).substr(0, 16);
}

std::string _konto_marke(bool neu_lesen) noexcept {
  try {
    if (!neu_lesen) {
      std::lock_guard lock(sperre());
      if (gemerkt()) return *gemerkt();
    }
    auto st = account::load_state_strict();
    std::string marke = st ? _marke(account::legal_acceptance::subject_id(*st)) : std::string();
    std::lock_guard lock(sperre());
    gemerkt() = marke;
    return marke;
  } catch (...) {
    return {};
  }
}

std::pair<std::string, double> _freigabe_rahmen() noexcept {
  const std::pair<std::string, double> keiner{"", std::numeric_limits<double>::infinity()};
  try {
    auto st = account::load_state_strict();
    if (!st || !diagnostic_consent::allowed(&*st)) return keiner;
    std::string subject = account::legal_acceptance::subject_id(*st);
    auto nachweis = diagnostic_consent::_nachweis(*st, subject);
    if (!nachweis.contains("granted_at") || !nachweis["granted_at"].is_number()) return keiner;
    return {_marke(subject), nachweis["granted_at"].get<double>()};
  } catch (...) {
    return keiner;
  }
}

}  // namespace quorvel::fehlermelder
