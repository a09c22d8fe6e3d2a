#include <mutex>

#include "account/account.h"
#include "core/config.h"

namespace quorvel::account {
namespace {

std::mutex quelle_lock;
ConfigQuelle& quelle() {
  static ConfigQuelle q;
  return q;
}

}  // namespace

void set_config_quelle(ConfigQuelle q) {
  std::scoped_lock lock(quelle_lock);
  quelle() = std::move(q);
}

std::shared_ptr<config::Config> _tempo_config() {
  ConfigQuelle q;
  {
    std::scoped_lock lock(quelle_lock);
    q = quelle();
  }
  if (q) {
    try {
      // The owner keeps its settings; the pointer only borrows them.
      if (config::Config* live = q()) return std::shared_ptr<config::Config>(std::shared_ptr<void>(), live);
    } catch (...) {
    }
  }
  return config::Config::load();
}

}  // namespace quorvel::account
