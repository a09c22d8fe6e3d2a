#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The user's recent dictations and the ones they deleted (the trash), each a
// list in its own protected file in the app data folder: the device-local
// files while nobody is signed in, the account's own files otherwise. Trouble
// with the files is never raised: it shows in the two status fields, which the
// controller reports once per new value.
namespace quorvel::history {

namespace fs = std::filesystem;
using Eintrag = nlohmann::ordered_json;
using Liste = std::vector<Eintrag>;

// The device-local history and trash, fixed at the first request.
fs::path HISTORY_PATH();
fs::path TRASH_PATH();
// Fixes both anew from the current data folder (tests give every case its own).
void pfade_neu_bestimmen();

// Trash entries deleted longer ago than this are purged.
inline constexpr double TRASH_TTL = 2592000.0;

// The caps in force on this device, for the account sync's merged lists.
std::pair<long long, long long> aktuelle_grenzen();
// Replaces both caps at once; each at least 1.
void setze_aktuelle_grenzen(long long items, long long trash);

// The arguments of `add` that are passed by name.
struct AddOptionen {
  // The account of the dictation's owner: the entry is stored only when the
  // History is bound to it (empty: the device-local history). None: no check.
  std::optional<std::string> expected_account{};
  std::string original_text{};
  // The outcome of the model correction: an object of at most `model`,
  // `status`, `provider` and `changed`, each a text or a boolean.
  std::optional<nlohmann::ordered_json> correction{};
  std::string correction_suggestion{};
  std::optional<double> ts{};  // none: now
  bool record_stats = true;
  std::optional<std::vector<double>> activity_ts{};
};

class History {
 public:
  // Wall-clock seconds since the epoch.
  using Uhr = std::function<double()>;

  // Loads the device-local lists, brings back what only reached the emergency
  // file, and purges expired trash. `uhr` defaults to the system clock.
  explicit History(Uhr uhr = {});
  // Bound to the account `konto` from the start (empty: nobody signed in),
  // as set_account would bind it, without reading the device-local lists
  // first.
  explicit History(std::string_view konto, Uhr uhr = {});

  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Copies of every record, oldest first: the account sync's snapshots.
  Liste raw_items() const;
  Liste raw_trash() const;
  // Replaces both lists with the objects of two merged arrays (anything else
  // counts as empty) and saves both files.
  void set_raw(const nlohmann::ordered_json& items, const nlohmann::ordered_json& trash);

  // Binds to an account key (empty: nobody signed in), handing the history
  // kept before over to the first account once.
  void set_account(std::string_view key);
  // The account key the lists are bound to; empty for the device-local ones.
  std::string account_key() const {
    std::lock_guard lock(_lock);
    return _account_key;
  }

  // Records one finished dictation and returns the stored entry; none when
  // the History is bound to another account than `expected_account`. Raises
  // std::invalid_argument for a bad timestamp, activity list or correction.
  std::optional<Eintrag> add(std::string_view text, std::string_view language = {},
                             double duration = 0.0, std::string_view model = {},
                             const AddOptionen& optionen = {});

  // New lists, newest first.
  Liste items() const;
  Liste trash_items() const;

  void delete_item(double ts);
  void clear();
  void restore(double ts);
  void restore_all();
  void purge_item(double ts);
  void empty_trash();

  // The visible history, newest first, as "txt", "csv" or "md"/"markdown".
  std::string export_text(std::string_view format = "txt") const;
  // Writes that text to `path`, replacing it atomically, and returns `path`;
  // the format defaults to the path's extension. Raises std::system_error.
  fs::path export_to(const fs::path& path, std::optional<std::string> format = std::nullopt) const;

  // The current trouble with the files ("kaputt", "schreibfehler",
  // "uebernahme" or empty) and the file name that goes with it.
  std::string stoerung() const;
  std::string stoerung_datei() const;

 private:
  Liste _load(const fs::path& path, std::string_view key = {}, std::size_t grenze = 0);
  void _kopie_beiseite(const fs::path& path);
  void _quarantaene(const fs::path& path);
  static bool _write_atomic(const fs::path& path, const Liste& data, std::string_view key = {});
  bool _save();
  bool _save_trash();
  void _notfall_zurueckholen();
  void _purge_expired();
  void _adopt_device_local(const std::string& key);
  // Binds to the account key `k` (already normalised) and loads its lists;
  // under the lock.
  void _binden(const std::string& k);
  void _to_trash(const Liste& entries);
  void zurueck_in_die_liste(Liste entries);
  void melde(std::string stoerung, std::string datei);
  std::string beiseite_name(const fs::path& path) const;

  mutable std::recursive_mutex _lock;
  std::string _account_key;
  std::size_t _max_items = 50;
  std::size_t _max_trash = 50;
  fs::path _path;
  fs::path _trash_path;
  mutable std::mutex status_sperre_;  // the status fields are read without `_lock`
  std::string stoerung_;
  std::string stoerung_datei_;
  Liste _items;
  Liste _trash;
  Uhr uhr_;
};

}  // namespace quorvel::history
