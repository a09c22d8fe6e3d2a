#pragma once

// A SQLite file system that hands everything to the default one, except
// that each sync of a database file first asks a test what to answer, so
// a failing disk can be played without one. May include the standard
// library and SQLite.

#include <sqlite3.h>

#include <functional>
#include <string>

namespace quorvel::konto::speicher {

class SyncVfs {
 public:
  // `sync` false: that sync fails as the device's would.
  explicit SyncVfs(std::function<bool()> sync);
  ~SyncVfs();
  SyncVfs(const SyncVfs&) = delete;
  SyncVfs& operator=(const SyncVfs&) = delete;

  // The name to open connections with.
  const char* name() const { return name_.c_str(); }
  bool sync_gelingt() const { return sync_(); }
  sqlite3_vfs* unten() const { return unten_; }

 private:
  std::function<bool()> sync_;
  std::string name_;
  sqlite3_vfs* unten_;
  sqlite3_vfs vfs_{};
};

}  // namespace quorvel::konto::speicher
