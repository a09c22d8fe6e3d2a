#include "konto/speicher/sqlite_sync_vfs.h"

#include <cstddef>
#include <cstdint>

#include "konto/speicher/speicher.h"

namespace quorvel::konto::speicher {
namespace {

// Our handle, followed in the same allocation by the default file
// system's own.
struct alignas(std::max_align_t) Datei {
  sqlite3_file basis;
  SyncVfs* vfs;
  sqlite3_file* echt() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

Datei* als(sqlite3_file* f) { return reinterpret_cast<Datei*>(f); }
sqlite3_file* echt(sqlite3_file* f) { return als(f)->echt(); }
const sqlite3_io_methods& m(sqlite3_file* f) { return *echt(f)->pMethods; }

int schliessen(sqlite3_file* f) { return m(f).xClose(echt(f)); }
int lesen(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return m(f).xRead(echt(f), p, n, o); }
int schreiben(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) { return m(f).xWrite(echt(f), p, n, o); }
int kuerzen(sqlite3_file* f, sqlite3_int64 n) { return m(f).xTruncate(echt(f), n); }
int sync(sqlite3_file* f, int flags) {
  if (!als(f)->vfs->sync_gelingt()) return SQLITE_IOERR_FSYNC;
  return m(f).xSync(echt(f), flags);
}
int groesse(sqlite3_file* f, sqlite3_int64* n) { return m(f).xFileSize(echt(f), n); }
int sperren(sqlite3_file* f, int art) { return m(f).xLock(echt(f), art); }
int entsperren(sqlite3_file* f, int art) { return m(f).xUnlock(echt(f), art); }
int gesperrt(sqlite3_file* f, int* aus) { return m(f).xCheckReservedLock(echt(f), aus); }
int steuern(sqlite3_file* f, int op, void* arg) { return m(f).xFileControl(echt(f), op, arg); }
int sektor(sqlite3_file* f) { return m(f).xSectorSize(echt(f)); }
int eigenschaften(sqlite3_file* f) { return m(f).xDeviceCharacteristics(echt(f)); }
int shm_holen(sqlite3_file* f, int i, int n, int schreibbar, void volatile** p) {
  return m(f).iVersion >= 2 ? m(f).xShmMap(echt(f), i, n, schreibbar, p) : SQLITE_IOERR_SHMMAP;
}
int shm_sperren(sqlite3_file* f, int o, int n, int flags) {
  return m(f).iVersion >= 2 ? m(f).xShmLock(echt(f), o, n, flags) : SQLITE_IOERR_SHMLOCK;
}
void shm_schranke(sqlite3_file* f) {
  if (m(f).iVersion >= 2) m(f).xShmBarrier(echt(f));
}
int shm_loesen(sqlite3_file* f, int loeschen) {
  return m(f).iVersion >= 2 ? m(f).xShmUnmap(echt(f), loeschen) : SQLITE_OK;
}
int abbilden(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  if (m(f).iVersion < 3) {
    *p = nullptr;
    return SQLITE_OK;
  }
  return m(f).xFetch(echt(f), o, n, p);
}
int freigeben(sqlite3_file* f, sqlite3_int64 o, void* p) {
  return m(f).iVersion >= 3 ? m(f).xUnfetch(echt(f), o, p) : SQLITE_OK;
}

const sqlite3_io_methods METHODEN = {3,        schliessen, lesen,     schreiben,     kuerzen,     sync,
                                     groesse,  sperren,    entsperren, gesperrt,     steuern,     sektor,
                                     eigenschaften, shm_holen, shm_sperren, shm_schranke, shm_loesen, abbilden,
                                     freigeben};

int oeffnen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* aus) {
  auto* selbst = static_cast<SyncVfs*>(vfs->pAppData);
  auto* d = als(f);
  d->basis.pMethods = nullptr;
  d->vfs = selbst;
  const int rc = selbst->unten()->xOpen(selbst->unten(), name, d->echt(), flags, aus);
  // SQLite closes a handle whose methods are set even when opening failed.
  if (d->echt()->pMethods) d->basis.pMethods = &METHODEN;
  return rc;
}

}  // namespace

SyncVfs::SyncVfs(std::function<bool()> sync) : sync_(std::move(sync)), unten_(sqlite3_vfs_find(nullptr)) {
  if (!unten_) throw SpeicherFehler("[konto] sqlite: no file system");
  name_ = "quorvel-sync-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  vfs_ = *unten_;
  vfs_.szOsFile = static_cast<int>(sizeof(Datei)) + unten_->szOsFile;
  vfs_.zName = name_.c_str();
  vfs_.pAppData = this;
  vfs_.pNext = nullptr;
  vfs_.xOpen = oeffnen;
  if (sqlite3_vfs_register(&vfs_, 0) != SQLITE_OK) throw SpeicherFehler("[konto] sqlite: file system not registered");
}

SyncVfs::~SyncVfs() { sqlite3_vfs_unregister(&vfs_); }

}  // namespace quorvel::konto::speicher
