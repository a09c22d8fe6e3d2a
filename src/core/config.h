#pragma once

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/einstellungen.h"

// The program's one settings object: config.json deep-merged over the
// defaults, loaded once at start, read with get, changed with set (the three
// output-way keys always together) and persisted only by an explicit save.
// An unreadable settings file is set aside and replaced by its backup or by
// the defaults, never silently; the ten device-bound recogniser keys live in
// the device file, never in config.json.
//
// Locks: a re-entrant lock per instance guards set, the serialisation in
// save and a transaction's scope; one module-wide lock serialises the file
// writes of every instance, always taken after the instance lock. Reads take
// a shared lock on the data, so they never see a value half-written by set.
// Each save numbers its snapshot; under the file lock a save whose snapshot
// is older than the one already on disk writes nothing.
namespace quorvel::config {

class Config : public Einstellungen {
 public:
  class Zugriff;
  class Transaktion;

  // Builds from stored data (anything but an object counts as empty) without
  // touching a file. Errors of the merge and of the recogniser-key completion
  // propagate; errors of the adjustments are swallowed.
  Config();
  explicit Config(const nlohmann::ordered_json& data);
  ~Config() override;
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Reads config.json, its backup and the device file and saves when the
  // file needed repair or completion. Damaged or missing files never make it
  // fail.
  static std::unique_ptr<Config> load();

  // Writes the device file, the backup and config.json. A file-system error
  // never escapes: it is logged and returned (config.json's, else the device
  // file's), and a file that could not be written keeps its earlier content.
  // Of two saves running at once, the disk ends with the later snapshot.
  // Raises std::invalid_argument, before any file is touched, when the live
  // data were replaced by something that is no object.
  std::error_code save() override;

  // The value of `key`, else `vorgabe` (null by default); a stored null is null.
  nlohmann::ordered_json get(const std::string& key,
                             const nlohmann::ordered_json& vorgabe) const override;
  nlohmann::ordered_json get(const std::string& key) const;
  // The value of `key`; a missing key raises std::out_of_range.
  nlohmann::ordered_json operator[](const std::string& key) const;
  // A copy of all live settings, read the way get reads: it never waits for
  // another thread's transaction.
  nlohmann::ordered_json kopie() const;

  // Changes memory only; an output-way key brings the other two along.
  void set(const std::string& key, const nlohmann::ordered_json& value) override;

  // The live settings object, held under the instance lock while the
  // returned guard lives; changes reach the disk with the next save. Use the
  // guard (not get or set) while holding it.
  Zugriff data();

  // Holds the instance lock for values that belong together: other threads'
  // set, save and transaction wait; nested scopes on one thread go ahead.
  // Neither saves nor rolls back.
  Transaktion transaction();

  // While the returned guard lives, saves of this instance made on the
  // calling thread are gathered: each returns at once, and the guard's end
  // hands one save of all of them to `speichern` (default: saves there).
  // For a row of saves nobody waits for, as the start's checks make; other
  // threads' saves reach the disk as always. A guard inside another does
  // nothing of its own.
  class Sammlung;
  Sammlung sammeln(std::function<void()> speichern = {});

 private:
  friend class Zugriff;
  class Schreibhalt;

  void migrate();
  std::string weg_ermitteln() const;
  bool bin_schreiber() const;

  std::unique_ptr<nlohmann::ordered_json> roh_weg_;
  std::string roh_bewegung_;
  std::unique_ptr<nlohmann::ordered_json> data_;
  mutable std::recursive_mutex lock_;
  mutable std::shared_mutex daten_mutex_;
  std::atomic<std::thread::id> schreiber_{};
  int schreibtiefe_ = 0;  // guarded by lock_
  std::uint64_t schnappschuesse_ = 0;  // snapshots taken by save; guarded by lock_
  std::uint64_t geschrieben_ = 0;  // the snapshot config.json holds; guarded by the file lock
  std::atomic<std::thread::id> sammler_{};  // the thread whose saves are gathered
  bool gesammelt_ = false;  // a save was gathered; touched by that thread alone
};

class Config::Sammlung {
 public:
  Sammlung(Config& cfg, std::function<void()> speichern);
  ~Sammlung();
  Sammlung(const Sammlung&) = delete;
  Sammlung& operator=(const Sammlung&) = delete;

 private:
  Config& cfg_;
  std::function<void()> speichern_;
  bool aktiv_ = false;
};

class Config::Transaktion {
 public:
  explicit Transaktion(Config& cfg) : cfg_(&cfg), lock_(cfg.lock_) {}
  Config& operator*() const { return *cfg_; }
  Config* operator->() const { return cfg_; }

 private:
  Config* cfg_;
  std::unique_lock<std::recursive_mutex> lock_;
};

class Config::Zugriff {
 public:
  explicit Zugriff(Config& cfg);
  ~Zugriff();
  Zugriff(const Zugriff&) = delete;
  Zugriff& operator=(const Zugriff&) = delete;
  nlohmann::ordered_json& operator*() const { return *cfg_.data_; }
  nlohmann::ordered_json* operator->() const { return cfg_.data_.get(); }

 private:
  Config& cfg_;
  std::unique_lock<std::recursive_mutex> lock_;
  std::unique_ptr<Schreibhalt> halt_;
};

// Path of the single backup of the last good config.json.
std::filesystem::path backup_path();

// Test seam: runs in every save after the snapshot is taken and before any
// file is written, so a test can hold one save there while another runs.
void set_save_hook(std::function<void()> hook);

}  // namespace quorvel::config
