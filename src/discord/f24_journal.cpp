#include "discord/f24_journal.h"

#include <optional>
#include <string>
#include <system_error>

#include "audio/ducking/journal.h"
#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "discord/discord_recording.h"
#include "discord/event_tag.h"
#include "discord/key_lease.h"
#include "discord/push_mute.h"
#include "discord/windows_keys.h"

namespace quorvel::discord_pushmute {
namespace {

void pruefen(std::error_code fehler, const char* was) {
  if (fehler) throw std::system_error(fehler, was);
}

bool positive_ganzzahl(const nlohmann::ordered_json& journal, const char* name) {
  const auto it = journal.find(name);
  return it != journal.end() && it->is_number_integer() && it->get<long long>() > 0;
}

bool ist_gleich(const nlohmann::ordered_json& journal, const char* name, const nlohmann::ordered_json& wert) {
  const auto it = journal.find(name);
  return it != journal.end() && *it == wert;
}

// Only a journal of this program's key in its own stamp is released: any
// other content is somebody else's, or damage nobody should act on.
bool unser_journal(const nlohmann::ordered_json& journal) {
  if (!journal.is_object()) return false;
  const auto pending = journal.find("pending");
  return ist_gleich(journal, "typ", "discord_f24") && ist_gleich(journal, "vk", VK_F24) &&
         ist_gleich(journal, "tag", EVENT_TAG) && pending != journal.end() && pending->is_boolean() &&
         pending->get<bool>() && positive_ganzzahl(journal, "pid") && positive_ganzzahl(journal, "startzeit");
}

}  // namespace

std::filesystem::path journal_path() { return config::appdata_dir() / discord_recording::JOURNAL_DATEI; }

void write_journal(const std::filesystem::path& path, const nlohmann::ordered_json& data) {
  pruefen(file_ops::create_directories(path.parent_path()), "journal folder");
  std::filesystem::path neben = path;
  neben.replace_extension(".new");
  pruefen(atomic_file::replace(path, json_text::dump(data),
                               atomic_file::Options{.partial = neben, .mode = std::nullopt, .before_rename = {}}),
          "journal write");
}

bool recover(const std::filesystem::path& path, const RecoverOptions& options) {
  std::string text;
  if (const auto fehler = file_ops::read(path, text)) {
    if (fehler == std::errc::no_such_file_or_directory) return false;
    throw std::system_error(fehler, "journal read");
  }
  const nlohmann::ordered_json journal = json_text::parse(text);
  if (!unser_journal(journal)) throw PushMuteError("discord.setup.error.storage");
  const long long pid = journal.at("pid").get<long long>();
  const long long startzeit = journal.at("startzeit").get<long long>();
  if (options.alive ? options.alive(pid, startzeit) : daempfung::_lebt(pid, startzeit)) {
    throw PushMuteError("discord.setup.error.busy");
  }
  std::unique_ptr<KeyLease> lease;
  if (!options.owned_lease) lease = options.lease_factory ? options.lease_factory() : std::make_unique<KeyLease>();
  std::optional<WindowsKeys> eigene;
  WindowsKeys& keys = options.keys ? *options.keys : eigene.emplace();
  // The key goes up before the journal goes: a failed key-up leaves the
  // journal for the next repair, and a second key-up later is harmless.
  keys.send(true);
  const auto fehler = file_ops::remove(path);
  if (fehler && fehler != std::errc::no_such_file_or_directory) throw std::system_error(fehler, "journal remove");
  return true;
}

}  // namespace quorvel::discord_pushmute
