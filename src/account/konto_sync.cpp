#include "account/konto_sync.h"

#include <atomic>

#include "account/sync/merge_dict.h"
#include "account/sync/merge_history.h"

namespace quorvel::account::sync {

namespace {

std::atomic<std::shared_ptr<Dienst>> aktiv;

// The state as the program holds it, back in the stored record's form.
std::optional<AccountState> zustand(const Json& stand) {
  try {
    return aus_json(stand);
  } catch (...) {
    return std::nullopt;
  }
}

class KontoDienst final : public Dienst {
 public:
  KontoDienst(std::function<std::pair<long long, long long>()> grenzen, MergeFn stats_merge)
      : grenzen_(std::move(grenzen)), stats_merge_(std::move(stats_merge)) {}

  std::optional<SyncAuthority> capture_authority(const Json& stand) override {
    const auto st = zustand(stand);
    return st ? sync_consent::capture_authority(&*st) : std::nullopt;
  }
  bool allowed(const Json& stand) override {
    const auto st = zustand(stand);
    return st && sync_consent::allowed(&*st);
  }
  bool authority_current(const SyncAuthority& authority) override {
    try {
      return sync_consent::authority_current(authority);
    } catch (...) {
      return false;
    }
  }
  std::string snapshot_subject(const std::string& history_key, const std::string& stats_key) override {
    return sync_consent::snapshot_subject({history_key, stats_key, std::nullopt});
  }
  Austausch pull_merge_push(const std::string& name, const Json& payload, const std::string& expected_subject,
                            const SyncAuthority& expected_authority) override {
    MergeFn merge;
    if (name == BUENDEL_HISTORY) {
      const Grenzen grenzen = grenzen_ ? grenzen_() : Grenzen{50, 50};
      merge = [grenzen](const Json& lokal, const Json& server) { return merge_history_bundle(lokal, server, grenzen); };
    } else if (name == BUENDEL_DICT) {
      merge = merge_dict_bundle;
    } else if (name == BUENDEL_STATS && stats_merge_) {
      merge = stats_merge_;
    } else {
      return {};
    }
    return sync::pull_merge_push(name, payload, merge, expected_subject, expected_authority);
  }

 private:
  std::function<std::pair<long long, long long>()> grenzen_;
  MergeFn stats_merge_;
};

}  // namespace

std::shared_ptr<Dienst> dienst() { return aktiv.load(); }
void setze_dienst(std::shared_ptr<Dienst> neu) { aktiv.store(std::move(neu)); }

std::shared_ptr<Dienst> konto_dienst(std::function<std::pair<long long, long long>()> grenzen, MergeFn stats_merge) {
  return std::make_shared<KontoDienst>(std::move(grenzen), std::move(stats_merge));
}

}  // namespace quorvel::account::sync
