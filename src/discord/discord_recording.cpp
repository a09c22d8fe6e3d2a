#include "discord/discord_recording.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "discord/push_mute.h"

namespace quorvel::discord_recording {
namespace {

using discord_pushmute::PushMuteError;

bool ascii_wortzeichen(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// "f24" standing on its own: the pattern (?<![a-z0-9])f24(?![a-z0-9]) over
// the lower-cased shortcut, ASCII only.
bool nutzt_f24(const std::string& kuerzel) {
  std::string k = kuerzel;
  for (char& c : k) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::size_t pos = k.find("f24"); pos != std::string::npos; pos = k.find("f24", pos + 1)) {
    const bool links = pos == 0 || !ascii_wortzeichen(k[pos - 1]);
    const bool rechts = pos + 3 >= k.size() || !ascii_wortzeichen(k[pos + 3]);
    if (links && rechts) return true;
  }
  return false;
}

}  // namespace

bool has_f24_conflict(const std::string& ptt_key, const std::string& toggle_key) {
  return nutzt_f24(ptt_key) || nutzt_f24(toggle_key);
}

void before_input(const Eingabelage& lage, bool erneuern) {
  if (lage.cancelled || lage.shutdown || !lage.automute) throw PushMuteError("discord.setup.error.cancelled");
  if (lage.setup_busy) throw PushMuteError("discord.setup.error.busy");
  if (!discord_pushmute::available_for_use()) throw PushMuteError("discord.setup.awaiting_approval");
  if (has_f24_conflict(lage.ptt_key, lage.toggle_key)) throw PushMuteError("discord.setup.error.conflict");
  if (lage.nachweis && lage.nachweis()) {
    if (erneuern && lage.migrieren) lage.migrieren();
    return;
  }
  if (erneuern && lage.erneuern && lage.erneuern()) return;
  throw PushMuteError("discord.setup.error.unverified");
}

std::string hint_key(const std::string& grund) {
  static const std::map<std::string, std::string> eigene{
      {"discord.setup.error.unverified", "discord.hinweis.einrichten"},
      {"discord.setup.error.permissions", "discord.hinweis.rechte"},
      {"discord.setup.error.conflict", "discord.hinweis.f24"},
      {"unterbrochen", "discord.hinweis.unterbrochen"},
      {"noch_stumm", "discord.hinweis.noch_stumm"},
      {"bleibt_stumm", "discord.hinweis.bleibt_stumm"},
  };
  if (grund.empty() || grund == "discord.setup.error.cancelled") return {};
  auto it = eigene.find(grund);
  return it != eigene.end() ? it->second : "discord.hinweis.nicht_stumm";
}

std::string hint_text(const std::string& grund, const std::function<std::string(const std::string&)>& t) {
  const std::string key = hint_key(grund);
  return key.empty() || !t ? std::string() : t(key);
}

void melden(const std::function<void(const std::string&)>& report, const std::string& grund) noexcept {
  if (!report) return;
  try {
    report(grund);
  } catch (...) {
  }
}

// Shared by the waiting caller and the attempt, so a late answer lands in
// a box that still exists.
struct Erneuerung::Postfach {
  std::mutex m;
  std::condition_variable cv;
  std::optional<bool> ergebnis;
};

Erneuerung::Erneuerung(std::function<bool()> renew_evidence, std::function<double()> uhr, double warten)
    : renew_(std::move(renew_evidence)), uhr_(std::move(uhr)), warten_(warten) {}

Erneuerung::~Erneuerung() {
  if (faden_.joinable()) faden_.join();
}

bool Erneuerung::renew_briefly() {
  const double jetzt = uhr_();
  const double letzte = erneuert_um_.load();
  if (letzte >= 0 && jetzt - letzte < RENEW_PAUSE_S) return false;
  erneuert_um_.store(jetzt);
  // One attempt at a time: an earlier one has had its pause and is joined.
  if (faden_.joinable()) faden_.join();
  auto postfach = std::make_shared<Postfach>();
  faden_ = std::jthread([renew = renew_, postfach] {
    // Linux keeps 15 bytes of a thread's name; the full one is this.
    pthread_setname_np(pthread_self(), "discord-nachwei");
    bool ok = false;
    try {
      ok = renew && renew();
    } catch (...) {
    }
    const std::lock_guard lock(postfach->m);
    postfach->ergebnis = ok;
    postfach->cv.notify_all();
  });
  std::unique_lock lock(postfach->m);
  postfach->cv.wait_for(lock, std::chrono::duration<double>(warten_), [&] { return postfach->ergebnis.has_value(); });
  if (postfach->ergebnis.value_or(false)) {
    erneuert_um_.store(-1.0);
    return true;
  }
  return false;
}

}  // namespace quorvel::discord_recording
