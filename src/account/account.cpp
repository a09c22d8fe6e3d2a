#include "account/account.h"

#include <mutex>

namespace quorvel::account {

namespace {
std::mutex quelle_lock;
std::function<std::string()>& quelle() {
  static std::function<std::string()> q;
  return q;
}
}  // namespace

std::string rescue_owner_key() noexcept {
  try {
    std::function<std::string()> q;
    {
      std::scoped_lock lock(quelle_lock);
      q = quelle();
    }
    if (q) return q();
    return "local";
  } catch (...) {
    return "";
  }
}

void set_rescue_owner_quelle(std::function<std::string()> q) {
  std::scoped_lock lock(quelle_lock);
  quelle() = std::move(q);
}

std::optional<AccountState> load_state_strict() { return std::nullopt; }

}  // namespace quorvel::account
