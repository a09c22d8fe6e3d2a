#include "account/frische.h"

#include <mutex>
#include <utility>

#include "account/erneuerung.h"
#include "account/fassung.h"
#include "account/konstanten.h"
#include "account/vertretung.h"
#include "account/zustand_intern.h"

namespace quorvel::account {

namespace {

bool laenger_gueltig(const AccountState& st, double margin) {
  return st.access_exp != 0 && st.access_exp - wand_jetzt() > margin;
}

// Identity and generation taken together, so the refresh and its commit
// stay bound to the session that was on disk when the decision was made.
std::pair<Identitaet, std::uint64_t> bindung(const AccountState& cur) {
  const std::lock_guard lock(intern::state_lock());
  return {session_identity(cur), _state_generation.load()};
}

std::optional<AccountState> _ensure_fresh_impl(std::optional<AccountState> st, double margin,
                                               const std::function<bool()>& guard) {
  try {
    auto disk = load_state_strict();
    // A good state in hand is never given up for a broken file.
    if (!disk) return st;
    if (disk->refresh_token.empty() || !st || disk->refresh_token != st->refresh_token ||
        disk->access_token != st->access_token) {
      st = std::move(disk);
    }
  } catch (...) {
  }
  if (!st || st->refresh_token.empty()) return st;
  const bool fassung_faellig = _fassung_neu_zu_melden();
  if (laenger_gueltig(*st, margin) && !fassung_faellig) return st;

  const std::lock_guard lock(_refresh_lock());
  auto cur = load_state_strict();
  if (!cur) return st;
  if (cur->refresh_token.empty()) return cur;
  // Another thread or process refreshed while this one waited.
  if (laenger_gueltig(*cur, margin) && !fassung_faellig) return cur;
  if (guard && !guard()) return st;
  const auto [identity, generation] = bindung(*cur);
  const AccountState neu = refresh(*cur);
  return _commit_refresh_result(*cur, neu, identity, generation);
}

}  // namespace

std::optional<AccountState> ensure_fresh(const std::optional<AccountState>& st, double margin,
                                         const std::function<bool()>& guard) {
  _ohne_state_lock("ensure_fresh");
  if (!guard) return _ensure_fresh_impl(st, margin, guard);
  const Vertretung<std::function<bool()>> vertretung(intern::session_write_guard(), guard);
  if (!guard()) return st;
  return _ensure_fresh_impl(st, margin, guard);
}

std::optional<AccountState> force_refresh(double min_interval) {
  _ohne_state_lock("force_refresh");
  const std::lock_guard lock(_refresh_lock());
  auto cur = load_state_strict();
  if (!cur || cur->refresh_token.empty()) return cur;
  const double jetzt = wand_jetzt();
  const double zuletzt = _last_force_at.load();
  if (min_interval > 0 && zuletzt != 0 && jetzt - zuletzt < min_interval) return cur;
  const auto [identity, generation] = bindung(*cur);
  const AccountState neu = refresh(*cur);
  if ((!neu.access_token.empty() && neu.access_token != cur->access_token) ||
      (!neu.refresh_token.empty() && neu.refresh_token != cur->refresh_token)) {
    const std::lock_guard lock_state(intern::state_lock());
    if (generation == _state_generation.load()) _last_force_at.store(jetzt);
  }
  return _commit_refresh_result(*cur, neu, identity, generation);
}

}  // namespace quorvel::account
