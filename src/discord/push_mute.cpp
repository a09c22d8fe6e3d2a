#include "discord/push_mute.h"

namespace quorvel::discord_pushmute {
namespace {

// No Discord runs on this system, so there is nobody to mute: every cycle
// succeeds and no key is ever down.
class OhneDiscord final : public PushMuteGuard {
 public:
  explicit OhneDiscord(std::filesystem::path journal) : journal_(std::move(journal)) {}
  void beginnen() override {}
  void beenden() override {}
  void kontrollieren() override {}
  bool nachfuehren() noexcept override { return true; }
  bool held() const override { return false; }
  std::filesystem::path path() const override { return journal_; }

 private:
  const std::filesystem::path journal_;
};

}  // namespace

std::shared_ptr<PushMuteGuard> make_guard(const std::filesystem::path& journal) {
  return std::make_shared<OhneDiscord>(journal);
}

}  // namespace quorvel::discord_pushmute
