#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "discord/leveldb/js_wert.h"
#include "discord/leveldb/transaktion.h"
#include "discord/profil/umgebung.h"

// Puts our push-to-mute binding on F24 into the user's Discord profile or
// takes it out, with Discord stopped and safely brought back, and answers
// the read-only questions around it. Qt-free.
namespace quorvel::discord::profil {

inline constexpr const char* RECEIPT_DATEI = "discord_hotkey_owner.json";
inline constexpr const char* FREMD_DATEI = "discord_hotkey_fremd.json";
inline constexpr const char* VARIANTEN[] = {"discordptb", "discordcanary"};

// The one lock of all profile changes in this process, taken without
// waiting by a change, the opening of Discord and the late-start waiter.
std::mutex& profil_lock();

// Ends a running late-start waiter and joins it; the quit sequence calls it.
void spaetstart_beenden() noexcept;
bool spaetstart_laeuft() noexcept;

// The Local Storage folder of the install that `exe` belongs to, in `roaming`.
std::optional<std::filesystem::path> storage_dir(const std::optional<std::filesystem::path>& exe,
                                                 const std::filesystem::path& roaming);
// The normal Discord profile's Local Storage folder; none without a roaming folder.
std::optional<std::filesystem::path> profile_target(Umgebung& u);
// True only when QUORVEL_TEST_ECHTES_APPDATA names a folder that holds
// `target` (links resolved): a test run must never write a real profile.
bool is_protected(const std::filesystem::path& target) noexcept;
// Only a PTB or Canary profile exists, no normal one.
bool nur_variante(Umgebung& u);

struct Bestand {
  std::string kind;  // "eigen", "fremd" or empty
  std::u16string id;
  leveldb::JsWert binding;
};

class ProfileManager {
 public:
  static constexpr double REOPEN_TIMEOUT = 60.0;
  static constexpr double RETRY_AFTER = 15.0;
  static constexpr double STOP_TIMEOUT = 20.0;
  static constexpr double LATE_START_TIMEOUT = 300.0;
  static constexpr double STORAGE_GRACE = 3.0;
  // Of the stop budget, how long Discord gets to close by itself first, so
  // its own log is not torn by a forced end.
  static constexpr double CLOSE_GRACE = 5.0;

  explicit ProfileManager(std::filesystem::path local, std::shared_ptr<Umgebung> umgebung = system_umgebung());

  // Raises discord_pushmute::PushMuteError with a "discord.setup.error." key
  // for every refusal the user is to see.
  bool change(const std::string& mode, const std::function<void(const std::string&)>& progress = {},
              bool restart = true);

  bool binding_ready() const noexcept;
  bool already_installed() const noexcept;
  bool owns_binding() const noexcept;
  Bestand bestand() const noexcept;
  void fremd_merken(const std::u16string& ident, const leveldb::JsWert& binding);

  // Opens Discord after a click; PushMuteError "busy", "stop" or "discord".
  void open_discord();

  // Process control, public for the tests of its rules.
  std::vector<Prozess> members(const std::filesystem::path& base);
  bool stop(const std::filesystem::path& base, std::vector<Prozess> victims);
  bool storage_free(const std::optional<std::filesystem::path>& folder);
  bool safe_to_start(const std::filesystem::path& base);
  void launch(const std::filesystem::path& exe);
  bool discord_running(const std::filesystem::path& base);
  bool reopen(const std::filesystem::path& exe);
  void start_later(const std::filesystem::path& exe);
  bool window_ready(const std::filesystem::path& base);
  std::optional<unsigned long long> manifest_number() const noexcept;

  std::filesystem::path local;
  std::filesystem::path receipt;
  std::filesystem::path fremd;
  std::optional<std::filesystem::path> target;
  std::function<void(int)> on_step;

 private:
  void step(int nummer) noexcept;
  bool eigenes_discord_laeuft();
  void check_stopped();
  leveldb::Ergebnis write(const std::string& mode);
  void log(const std::string& text) const noexcept;
  bool mitglied(const Prozess& p, const std::filesystem::path& base) const;

  std::shared_ptr<Umgebung> u_;
};

}  // namespace quorvel::discord::profil
