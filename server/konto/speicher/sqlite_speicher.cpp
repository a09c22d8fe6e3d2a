#include <sqlite3.h>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "konto/speicher/leihreihe.h"
#include "konto/speicher/schema.h"
#include "konto/speicher/schreibschlange.h"
#include "konto/speicher/speicher.h"
#include "konto/speicher/sqlite_sync_vfs.h"

namespace quorvel::konto::speicher {
namespace {

sqlite3* verbinden(const std::filesystem::path& datei, const char* vfs) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(datei.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      vfs) != SQLITE_OK) {
    std::string grund = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw SpeicherFehler("[konto] sqlite open: " + grund);
  }
  // Other instances of the service may share the file; they wait for
  // each other's writes instead of failing at once.
  sqlite3_busy_timeout(db, 10000);
  return db;
}

// One open connection, used by one thread at a time, with the statements
// it prepared: parsing the SQL anew cost more than running it, and its
// allocations made the threads queue for SQLite's memory lock.
class Verbindung {
 public:
  Verbindung(const std::filesystem::path& datei, const char* vfs) : db_(verbinden(datei, vfs)) {}
  ~Verbindung() {
    for (auto& [sql, b] : bereit_) sqlite3_finalize(b.stmt);
    sqlite3_close(db_);
  }
  Verbindung(const Verbindung&) = delete;
  Verbindung& operator=(const Verbindung&) = delete;
  sqlite3* roh() const { return db_; }

  struct Bereit {
    sqlite3_stmt* stmt;
    bool laeuft;
  };

  // A statement nobody else is running now: the kept one, or a new one
  // while the kept one runs; with the entry it is kept in (none for such
  // a copy), so that giving it back finds it without a second search.
  std::pair<sqlite3_stmt*, Bereit*> nehmen(std::string_view sql) {
    auto it = bereit_.find(sql);
    if (it != bereit_.end() && !it->second.laeuft) {
      it->second.laeuft = true;
      return {it->second.stmt, &it->second};
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
      throw SpeicherFehler(std::string("[konto] sqlite prepare: ") + sqlite3_errmsg(db_));
    if (it != bereit_.end()) return {stmt, nullptr};
    auto neu = bereit_.emplace(std::string(sql), Bereit{stmt, true}).first;
    return {stmt, &neu->second};
  }
  void zurueckgeben(sqlite3_stmt* stmt, Bereit* bereit) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // A second copy, made while the first ran, is not kept.
    if (bereit) {
      bereit->laeuft = false;
    } else {
      sqlite3_finalize(stmt);
    }
  }

 private:
  sqlite3* db_;
  std::map<std::string, Bereit, std::less<>> bereit_;
};

// One statement for the time of its use; text is bound and read as UTF-8,
// never pasted into the SQL.
class Anweisung {
 public:
  Anweisung(Verbindung& v, std::string_view sql) : v_(v), db_(v.roh()) {
    std::tie(stmt_, bereit_) = v.nehmen(sql);
  }
  ~Anweisung() { v_.zurueckgeben(stmt_, bereit_); }
  Anweisung(const Anweisung&) = delete;
  Anweisung& operator=(const Anweisung&) = delete;

  Anweisung& bind(std::string_view text) {
    // An empty view may have no data pointer, which SQLite would bind as
    // NULL; the empty text is meant.
    sqlite3_bind_text(stmt_, ++n_, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Text that stays as it is, where it is, until the statement is given
  // back: bound without SQLite's copy.
  Anweisung& bind_bleibend(std::string_view text) {
    sqlite3_bind_text(stmt_, ++n_, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
  }
  Anweisung& bind(int64_t zahl) {
    sqlite3_bind_int64(stmt_, ++n_, zahl);
    return *this;
  }
  Anweisung& bind(bool wert) { return bind(static_cast<int64_t>(wert)); }
  Anweisung& bind(const char*) = delete;

  // True while a row is there; a constraint refusal raises Konflikt.
  bool schritt() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if ((rc & 0xff) == SQLITE_CONSTRAINT) throw Konflikt();
    throw SpeicherFehler(std::string("[konto] sqlite step: ") + sqlite3_errmsg(db_));
  }
  std::string text(int i) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
  }
  int64_t zahl(int i) const { return sqlite3_column_int64(stmt_, i); }

  struct Konflikt {};

 private:
  Verbindung& v_;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  Verbindung::Bereit* bereit_ = nullptr;
  int n_ = 0;
};

using schema::KONTO_SPALTEN;
using schema::SITZUNG_SPALTEN;
using schema::konto_aus;
using schema::sitzung_aus;

// A rotation's read with the token's and the session's row numbers after
// the columns that Erneuerung names (8 and 9), and whether the session
// keeps consumed tokens older than parameter 2 (10): the rotation's steps
// then find their rows without looking the keys up again, and the clean-up
// runs only when it has something to remove. Within the rotation's
// transaction the row numbers cannot change.
std::string erneuerung_mit_zeilen() {
  std::string sql(schema::ERNEUERUNG_LESEN);
  const auto von = sql.find(" FROM refresh_tokens r ");
  if (von == std::string::npos) throw SpeicherFehler("[konto] sqlite: rotation read without its tables");
  sql.insert(von,
             ", r.rowid, s.rowid, EXISTS (SELECT 1 FROM refresh_tokens o WHERE o.sitzung_id = r.sitzung_id "
             "AND o.verbraucht_at > 0 AND o.verbraucht_at < ?2)");
  return sql + "?1";
}

// Noting a session as used, by its row number as parameter 3.
std::string sitzung_vermerken_nach_zeile() {
  std::string sql(schema::SITZUNG_VERMERKEN);
  constexpr std::string_view nach_id = "WHERE id=$3";
  if (!sql.ends_with(nach_id)) throw SpeicherFehler("[konto] sqlite: session note without its key");
  sql.replace(sql.size() - nach_id.size(), nach_id.size(), "WHERE rowid=$3");
  return sql;
}

void konto_binden(Anweisung& a, const Konto& k) {
  schema::konto_felder(k, [&](const auto& wert) { a.bind(wert); });
}

// Connections that only read: with WAL they run beside the writer and each
// other instead of queueing behind its commits. Under the load bench's 100
// clients on a busy machine, 8 of them made a refresh wait for a reader
// whose thread was not running (refresh p50 45-49 ms); 32 took most of
// that wait away (39 ms), 128 little more (37 ms).
constexpr size_t LESER = 32;

// The WAL's size in pages after which it is copied into the database
// file, as SQLite's own default does.
constexpr int CHECKPUNKT_SEITEN = 1000;

// Copies the WAL into the database file on a thread and connection of its
// own. Done by the writer after a commit, as SQLite does by default, it
// held up the next group by two syncs of its own; it moves only what is
// committed and durable already, so nothing waits for it.
//
// SQLite starts the WAL from its beginning again only when a write begins
// with all of it copied. Under steady load the writer always committed
// more before the thread was done, so the WAL never started over: it grew
// by every commit (6,000 pages within a second of the load bench), and a
// sync of a growing file also syncs its size, twice as slow as one over
// pages already there. So the thread copies the bulk, and the writer,
// before its next group, copies the few commits made meanwhile; that group
// then writes the WAL from its beginning.
class Checkpunkte {
 public:
  Checkpunkte(const std::filesystem::path& datei, const char* vfs) : v_(datei, vfs), faden_([this] { lauf(); }) {}
  ~Checkpunkte() {
    {
      std::lock_guard lock(mutex_);
      ende_ = true;
    }
    da_.notify_one();
    faden_.join();
  }
  Checkpunkte(const Checkpunkte&) = delete;
  Checkpunkte& operator=(const Checkpunkte&) = delete;

  // As the writer's WAL hook: told the WAL's size after each commit.
  static int nach_commit(void* selbst, sqlite3*, const char*, int seiten) {
    if (seiten >= CHECKPUNKT_SEITEN) static_cast<Checkpunkte*>(selbst)->anstossen();
    return SQLITE_OK;
  }

  // For the writer between two groups, on its own connection: copies what
  // was committed while the thread copied, once after each of its copies.
  // A copy that fails leaves the WAL as it is, every commit in it.
  void rest_kopieren(sqlite3* schreiber) {
    {
      std::lock_guard lock(mutex_);
      if (!rest_) return;
      rest_ = false;
    }
    sqlite3_wal_checkpoint_v2(schreiber, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

 private:
  void anstossen() {
    {
      std::lock_guard lock(mutex_);
      // The rest is the writer's; two copies at once would refuse each other.
      if (rest_) return;
      faellig_ = true;
    }
    da_.notify_one();
  }

  void lauf() {
    std::unique_lock lock(mutex_);
    for (;;) {
      da_.wait(lock, [&] { return faellig_ || ende_; });
      if (ende_) return;
      faellig_ = false;
      lock.unlock();
      // A connection finds the WAL when it reads; opened before the file
      // was switched to WAL it would have nothing to copy. PASSIVE waits
      // for nobody; what readers still use is copied next time.
      sqlite3_exec(v_.roh(), "PRAGMA schema_version", nullptr, nullptr, nullptr);
      sqlite3_wal_checkpoint_v2(v_.roh(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
      faellig_ = false;
      rest_ = true;
    }
  }

  Verbindung v_;
  std::mutex mutex_;
  std::condition_variable da_;
  bool faellig_ = false;
  // The thread's copy is done; the writer copies the rest.
  bool rest_ = false;
  bool ende_ = false;
  std::thread faden_;
};

class SqliteSpeicher final : public Speicher {
 public:
  SqliteSpeicher(const std::filesystem::path& datei, SqliteNaehte naehte)
      : datei_(datei),
        vfs_(naehte.sync ? std::make_unique<SyncVfs>(std::move(naehte.sync)) : nullptr),
        db_(datei, vfs_name()),
        checkpunkte_(datei, vfs_name()),
        schlange_([this](const Warteschlange::Gruppe& g) { gruppe_schreiben(g); }, std::move(naehte.eingereiht)) {
    // The writer thread waits for its first write: until then this
    // thread has the connection to itself.
    ausfuehren("PRAGMA journal_mode=WAL");
    ausfuehren("PRAGMA synchronous=FULL");
    ausfuehren("PRAGMA foreign_keys=ON");
    // A statement that changes several rows keeps their pages for its own
    // rollback: in memory rather than in a temporary file.
    ausfuehren("PRAGMA temp_store=MEMORY");
    // In place of the checkpoint after the commit.
    sqlite3_wal_hook(db_.roh(), &Checkpunkte::nach_commit, &checkpunkte_);
    migrieren();
  }

  int schema_version() override {
    Leihe l(*this);
    Anweisung a(*l.v, "PRAGMA user_version");
    a.schritt();
    return static_cast<int>(a.zahl(0));
  }

  bool konto_anlegen(const Konto& konto) override {
    return schreiben([&] {
      Anweisung a(db_, "INSERT INTO konten (" + std::string(KONTO_SPALTEN) +
                           ") VALUES (?,?,NULLIF(?,''),?,?,?,NULLIF(?,''),?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
      konto_binden(a, konto);
      try {
        a.schritt();
      } catch (const Anweisung::Konflikt&) {
        return false;
      }
      return true;
    });
  }

  std::optional<Konto> konto(std::string_view id) override { return konto_wo("id", id); }
  std::optional<Konto> konto_nach_email(std::string_view email_norm) override {
    return konto_wo("email_norm", email_norm);
  }
  std::optional<Konto> konto_nach_gast(std::string_view gast_schluessel) override {
    return konto_wo("gast_schluessel", gast_schluessel);
  }

  bool konto_speichern(const Konto& konto) override {
    return schreiben([&] {
      Anweisung a(db_,
                  "UPDATE konten SET id=?, email=?, email_norm=NULLIF(?,''), passwort_hash=?, bestaetigt=?, gast=?, "
                  "gast_schluessel=NULLIF(?,''), erstellt_at=?, totp_geheim=?, totp_aktiv=?, totp_letzter_schritt=?, "
                  "totp_reserve=?, einstellungen=?, onboarded=?, avatar=?, legal_terms_version=?, "
                  "legal_privacy_version=?, legal_sprache=?, legal_at=?, loeschung_faellig_at=?, version=?+1 "
                  "WHERE id=? AND version=?");
      konto_binden(a, konto);
      a.bind(konto.id).bind(konto.version);
      try {
        a.schritt();
      } catch (const Anweisung::Konflikt&) {
        return false;
      }
      return sqlite3_changes(db_.roh()) == 1;
    });
  }

  void konto_entfernen(std::string_view id) override {
    return schreiben([&] {
      Transaktion t(*this);
      // Tokens and reports hang on sessions, sessions and codes on accounts:
      // the foreign keys cascade.
      Anweisung(db_, "DELETE FROM konten WHERE id=?").bind(id).schritt();
      t.fertig();
    });
  }

  std::vector<std::string> faellige_loeschungen(int64_t jetzt) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT id FROM konten WHERE loeschung_faellig_at > 0 AND loeschung_faellig_at <= ?");
    a.bind(jetzt);
    std::vector<std::string> ids;
    while (a.schritt()) ids.push_back(a.text(0));
    return ids;
  }

  bool sitzung_anlegen(const Sitzung& s, std::string_view refresh_hash,
                       std::optional<int64_t> konto_version) override {
    return schreiben([&] {
      Transaktion t(*this);
      if (konto_version) {
        Anweisung(db_, "UPDATE konten SET version=version+1 WHERE id=? AND version=?")
            .bind(s.konto_id)
            .bind(*konto_version)
            .schritt();
        if (sqlite3_changes(db_.roh()) != 1) return false;
      }
      Anweisung a(db_, "INSERT INTO sitzungen (" + std::string(SITZUNG_SPALTEN) + ") VALUES (?,?,?,?,?,?,?,?,?)");
      a.bind(s.id).bind(s.konto_id).bind(s.fingerprint).bind(s.device_name).bind(s.app_version).bind(s.kanal)
          .bind(s.erstellt_at).bind(s.zuletzt_at).bind(s.beendet_at);
      schritt_oder_fehler(a);
      Anweisung r(db_, "INSERT INTO refresh_tokens (hash, sitzung_id, erstellt_at) VALUES (?,?,?)");
      r.bind(refresh_hash).bind(s.id).bind(s.erstellt_at);
      schritt_oder_fehler(r);
      t.fertig();
      return true;
    });
  }

  std::optional<Sitzung> sitzung(std::string_view id) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT " + std::string(SITZUNG_SPALTEN) + " FROM sitzungen WHERE id=?");
    a.bind(id);
    if (!a.schritt()) return std::nullopt;
    return sitzung_aus(a);
  }

  std::optional<std::pair<Sitzung, Konto>> sitzung_mit_konto(std::string_view sitzung_id) override {
    static const std::string sql = schema::sitzung_mit_konto_lesen() + "?";
    Leihe l(*this);
    Anweisung a(*l.v, sql);
    a.bind(sitzung_id);
    if (!a.schritt()) return std::nullopt;
    return schema::sitzung_mit_konto_aus(a);
  }

  std::vector<Sitzung> aktive_sitzungen(std::string_view konto_id) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT " + std::string(SITZUNG_SPALTEN) +
                         " FROM sitzungen WHERE konto_id=? AND beendet_at=0 ORDER BY erstellt_at, id");
    a.bind(konto_id);
    std::vector<Sitzung> liste;
    while (a.schritt()) liste.push_back(sitzung_aus(a));
    return liste;
  }

  void sitzung_beenden(std::string_view id, int64_t jetzt) override {
    return schreiben([&] {
      Anweisung(db_, "UPDATE sitzungen SET beendet_at=? WHERE id=? AND beendet_at=0").bind(jetzt).bind(id).schritt();
    });
  }

  void alle_sitzungen_beenden(std::string_view konto_id, int64_t jetzt, std::string_view ausser) override {
    return schreiben([&] {
      Anweisung(db_, "UPDATE sitzungen SET beendet_at=? WHERE konto_id=? AND beendet_at=0 AND id<>?")
          .bind(jetzt)
          .bind(konto_id)
          .bind(ausser)
          .schritt();
    });
  }

  void sitzung_umhaengen(std::string_view id, std::string_view konto_id) override {
    return schreiben([&] {
      Anweisung(db_, "UPDATE sitzungen SET konto_id=? WHERE id=?").bind(konto_id).bind(id).schritt();
    });
  }

  void sitzung_vermerken(std::string_view id, std::string_view app_version, int64_t jetzt) override {
    return schreiben([&] {
      Anweisung(db_, schema::SITZUNG_VERMERKEN).bind(app_version).bind(jetzt).bind(id).schritt();
    });
  }

  void bericht_ablegen(std::string_view sitzung_id, std::string_view art, std::string_view json,
                       int64_t jetzt) override {
    return schreiben([&] {
      Anweisung a(db_, "INSERT INTO berichte (sitzung_id, art, json, at) VALUES (?,?,?,?)");
      a.bind(sitzung_id).bind(art).bind(json).bind(jetzt);
      schritt_oder_fehler(a);
    });
  }

  std::vector<std::string> berichte(std::string_view sitzung_id, std::string_view art) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT json FROM berichte WHERE sitzung_id=? AND art=? ORDER BY nr");
    a.bind(sitzung_id).bind(art);
    std::vector<std::string> liste;
    while (a.schritt()) liste.push_back(a.text(0));
    return liste;
  }

  Erneuerung erneuern(std::string_view alt_hash, std::string_view neu_hash, std::string_view neu_geheim,
                      std::string_view app_version, int64_t jetzt) override {
    static const std::string lesen = erneuerung_mit_zeilen();
    static const std::string vermerken = sitzung_vermerken_nach_zeile();
    return schreiben([&] {
      Transaktion t(*this);
      const int64_t vergessen_vor = jetzt - VERBRAUCHT_AUFBEWAHREN_S;
      Anweisung a(db_, lesen);
      // The texts bound below outlive the statements: the caller's and e's.
      a.bind_bleibend(alt_hash).bind(vergessen_vor);
      if (!a.schritt()) return Erneuerung{};
      Erneuerung e = schema::erneuerung_aus(a);
      if (e.art != Erneuerung::Art::Gedreht) return e;
      const int64_t token_zeile = a.zahl(8);
      const int64_t sitzung_zeile = a.zahl(9);
      const bool zu_vergessen = a.zahl(10) != 0;
      Anweisung neu(db_, "INSERT INTO refresh_tokens (hash, sitzung_id, erstellt_at) VALUES (?,?,?)");
      neu.bind_bleibend(neu_hash).bind_bleibend(e.sitzung_id).bind(jetzt);
      try {
        neu.schritt();
      } catch (const Anweisung::Konflikt&) {
        return Erneuerung{};
      }
      Anweisung(db_, "UPDATE refresh_tokens SET verbraucht_at=?, nachfolger_hash=?, nachfolger_geheim=? WHERE rowid=?")
          .bind(jetzt)
          .bind_bleibend(neu_hash)
          .bind_bleibend(neu_geheim)
          .bind(token_zeile)
          .schritt();
      // Read above from the same index: the rows written since are not
      // consumed before that time, so nothing else would go.
      if (zu_vergessen) {
        Anweisung(db_, "DELETE FROM refresh_tokens WHERE sitzung_id=? AND verbraucht_at>0 AND verbraucht_at<?")
            .bind_bleibend(e.sitzung_id)
            .bind(vergessen_vor)
            .schritt();
      }
      Anweisung(db_, vermerken).bind_bleibend(app_version).bind(jetzt).bind(sitzung_zeile).schritt();
      t.fertig();
      return e;
    });
  }


  std::optional<std::string> sitzung_des_tokens(std::string_view hash) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT sitzung_id FROM refresh_tokens WHERE hash=?");
    a.bind(hash);
    if (!a.schritt()) return std::nullopt;
    return a.text(0);
  }

  void code_setzen(std::string_view konto_id, std::string_view zweck, std::string_view code_hash,
                   int64_t ablauf_at) override {
    return schreiben([&] {
      Anweisung a(db_, "INSERT OR REPLACE INTO codes (konto_id, zweck, code_hash, ablauf_at) VALUES (?,?,?,?)");
      a.bind(konto_id).bind(zweck).bind(code_hash).bind(ablauf_at);
      schritt_oder_fehler(a);
    });
  }

  bool code_einloesen(std::string_view konto_id, std::string_view zweck, std::string_view code_hash,
                      int64_t jetzt) override {
    return schreiben([&] {
      Anweisung(db_, "DELETE FROM codes WHERE konto_id=? AND zweck=? AND code_hash=? AND ablauf_at>?")
          .bind(konto_id)
          .bind(zweck)
          .bind(code_hash)
          .bind(jetzt)
          .schritt();
      return sqlite3_changes(db_.roh()) == 1;
    });
  }

  Zaehlerstand zaehlen(std::string_view schluessel, int64_t jetzt, int64_t fenster_s) override {
    return schreiben([&] {
      Transaktion t(*this);
      // The key counted now keeps its row: the upsert starts its window anew.
      Anweisung(db_, "DELETE FROM zaehler WHERE fenster_start < ? AND schluessel <> ?")
          .bind(jetzt - ZAEHLER_FENSTER_MAX_S)
          .bind(schluessel)
          .schritt();
      Anweisung a(db_,
                  "INSERT INTO zaehler (schluessel, fenster_start, anzahl) VALUES (?1, ?2, 1) "
                  "ON CONFLICT (schluessel) DO UPDATE SET "
                  "anzahl = CASE WHEN fenster_start + ?3 <= ?2 THEN 1 ELSE anzahl + 1 END, "
                  "fenster_start = CASE WHEN fenster_start + ?3 <= ?2 THEN ?2 ELSE fenster_start END "
                  "RETURNING anzahl, fenster_start");
      a.bind(schluessel).bind(jetzt).bind(fenster_s);
      a.schritt();
      Zaehlerstand z{a.zahl(0), a.zahl(1)};
      while (a.schritt()) {
      }
      t.fertig();
      return z;
    });
  }

  void zaehler_loeschen(std::string_view schluessel) override {
    return schreiben([&] {
      Anweisung(db_, "DELETE FROM zaehler WHERE schluessel=?").bind(schluessel).schritt();
    });
  }

  SyncZustimmung sync_zustimmung(std::string_view konto_id) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::ZUSTIMMUNG_LESEN);
    a.bind(konto_id);
    if (!a.schritt()) return {};
    return schema::zustimmung_aus(a);
  }

  bool sync_zustimmung_setzen(std::string_view konto_id, const SyncZustimmung& neu, int64_t stand,
                              std::optional<int64_t> uebernehmen_aus) override {
    return schreiben([&] {
      Transaktion t(*this);
      Anweisung a(db_, stand == 0 ? schema::ZUSTIMMUNG_ANLEGEN : schema::ZUSTIMMUNG_AENDERN);
      a.bind(neu.granted).bind(neu.recorded_at).bind(neu.generation).bind(neu.choice_generation);
      a.bind(neu.choice_revision).bind(konto_id);
      if (stand != 0) a.bind(stand);
      if (!geaendert(a)) return false;
      if (uebernehmen_aus) {
        Anweisung u(db_, schema::DATEN_UEBERNEHMEN);
        u.bind(neu.generation).bind(konto_id).bind(*uebernehmen_aus);
        schritt_oder_fehler(u);
      }
      t.fertig();
      return true;
    });
  }

  DiagnoseZustimmung diagnose_zustimmung(std::string_view konto_id) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::DIAGNOSE_LESEN);
    a.bind(konto_id);
    if (!a.schritt()) return {};
    return schema::diagnose_aus(a);
  }

  bool diagnose_zustimmung_setzen(std::string_view konto_id, const DiagnoseZustimmung& neu, int64_t stand) override {
    return schreiben([&] {
      Anweisung a(db_, stand == 0 ? schema::DIAGNOSE_ANLEGEN : schema::DIAGNOSE_AENDERN);
      a.bind(neu.aktiv).bind(neu.epoch).bind(neu.granted_at).bind(konto_id);
      if (stand != 0) a.bind(stand);
      return geaendert(a);
    });
  }

  void diagnose_berichte_entfernen(std::string_view konto_id) override {
    return schreiben([&] {
      Anweisung a(db_, schema::DIAGNOSE_BERICHTE_ENTFERNEN);
      a.bind(konto_id);
      schritt_oder_fehler(a);
    });
  }

  std::optional<SyncBlob> sync_blob(std::string_view konto_id, int64_t generation, std::string_view name) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::BLOB_LESEN);
    a.bind(konto_id).bind(generation).bind(name);
    if (!a.schritt()) return std::nullopt;
    return SyncBlob{a.text(0), a.zahl(1)};
  }

  bool sync_blob_setzen(std::string_view konto_id, int64_t generation, std::string_view name, std::string_view blob,
                        int64_t updated_at, int64_t erwartet_at) override {
    return schreiben([&] {
      Anweisung a(db_, erwartet_at == 0 ? schema::BLOB_ANLEGEN : schema::BLOB_AENDERN);
      a.bind(blob).bind(updated_at).bind(konto_id).bind(generation).bind(name);
      if (erwartet_at != 0) a.bind(erwartet_at);
      return geaendert(a);
    });
  }

  std::optional<int64_t> sync_daten_generation(std::string_view konto_id, int64_t hoechstens) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::DATEN_GENERATION);
    a.bind(konto_id).bind(hoechstens);
    if (!a.schritt()) return std::nullopt;
    return a.zahl(0);
  }

  std::vector<SyncDatensatz> sync_daten_alle(std::string_view konto_id) override {
    std::vector<SyncDatensatz> liste;
    Leihe l(*this);
    Anweisung a(*l.v, schema::DATEN_ALLE);
    a.bind(konto_id);
    while (a.schritt()) liste.push_back({a.zahl(0), a.text(1), a.text(2), a.zahl(3)});
    schema::datensaetze_ordnen(liste);
    return liste;
  }

  bool woerter_buchen(std::string_view konto_id, std::string_view report_id, std::string_view tag, int64_t woerter,
                      int64_t jetzt) override {
    return schreiben([&] {
      Transaktion t(*this);
      Anweisung(db_,
                "INSERT INTO lb_berichte (konto_id, report_id, tag, woerter, at) VALUES (?,?,?,?,?) "
                "ON CONFLICT DO NOTHING")
          .bind(konto_id)
          .bind(report_id)
          .bind(tag)
          .bind(woerter)
          .bind(jetzt)
          .schritt();
      if (sqlite3_changes(db_.roh()) != 1) return false;
      Anweisung(db_,
                "INSERT INTO lb_tage (konto_id, tag, woerter) VALUES (?1,?2,?3) "
                "ON CONFLICT (konto_id, tag) DO UPDATE SET woerter = woerter + ?3")
          .bind(konto_id)
          .bind(tag)
          .bind(woerter)
          .schritt();
      t.fertig();
      return true;
    });
  }

  void tage_vermerken(std::string_view konto_id, const std::vector<std::string>& tage) override {
    return schreiben([&] {
      Transaktion t(*this);
      for (const auto& tag : tage) {
        Anweisung(db_, "INSERT INTO lb_aktiv (konto_id, tag) VALUES (?,?) ON CONFLICT DO NOTHING")
            .bind(konto_id)
            .bind(std::string_view(tag))
            .schritt();
      }
      t.fertig();
    });
  }

  std::vector<std::string> aktive_tage(std::string_view konto_id) override {
    Leihe l(*this);
    return tage_lesen(*l.v, konto_id);
  }

  Wortstand wortstand(std::string_view konto_id,
                      const std::vector<std::pair<std::string, std::string>>& spannen) override {
    Leihe l(*this);
    Lesung lesung(*l.v);
    return wortstand_lesen(*l.v, konto_id, spannen);
  }

  // The rotation, then the account and its words on one read connection
  // in one read transaction: each read on its own began and ended a read
  // of the WAL, and under load those queued for the lock that every
  // connection to the file shares.
  ErneuerungMitStand erneuern_und_lesen(std::string_view alt_hash, std::string_view neu_hash,
                                        std::string_view neu_geheim, std::string_view app_version, int64_t jetzt,
                                        const std::vector<std::pair<std::string, std::string>>& spannen) override {
    ErneuerungMitStand r{erneuern(alt_hash, neu_hash, neu_geheim, app_version, jetzt), std::nullopt, {}};
    using Art = Erneuerung::Art;
    if (r.erneuerung.art != Art::Gedreht && r.erneuerung.art != Art::Verbraucht) return r;
    Leihe l(*this);
    Lesung lesung(*l.v);
    r.konto = konto_lesen(*l.v, "id", r.erneuerung.konto_id);
    if (r.konto) r.stand = wortstand_lesen(*l.v, r.konto->id, spannen);
    return r;
  }


  bool profil_setzen(const Profil& p) override {
    return schreiben([&] {
      try {
        Anweisung(db_,
                  "INSERT INTO lb_profile (konto_id, handle, country, lb_opt_in, battle_opt_in) VALUES (?,?,?,?,?) "
                  "ON CONFLICT (konto_id) DO UPDATE SET handle=excluded.handle, country=excluded.country, "
                  "lb_opt_in=excluded.lb_opt_in, battle_opt_in=excluded.battle_opt_in")
            .bind(std::string_view(p.konto_id))
            .bind(std::string_view(p.handle))
            .bind(std::string_view(p.country))
            .bind(p.lb_opt_in)
            .bind(p.battle_opt_in)
            .schritt();
      } catch (const Anweisung::Konflikt&) {
        return false;
      }
      return true;
    });
  }

  std::optional<Profil> profil(std::string_view konto_id) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT konto_id, handle, country, lb_opt_in, battle_opt_in FROM lb_profile WHERE konto_id=?");
    a.bind(konto_id);
    if (!a.schritt()) return std::nullopt;
    return Profil{a.text(0), a.text(1), a.text(2), a.zahl(3) != 0, a.zahl(4) != 0};
  }

  std::vector<Rangzeile> rangliste(std::string_view von, std::string_view bis) override {
    Leihe l(*this);
    Anweisung a(*l.v,
                "SELECT p.konto_id, p.handle, SUM(t.woerter) AS summe FROM lb_profile p JOIN lb_tage t "
                "ON t.konto_id = p.konto_id WHERE p.lb_opt_in = 1 AND (?1 = '' OR t.tag >= ?1) "
                "AND (?2 = '' OR t.tag <= ?2) GROUP BY p.konto_id, p.handle HAVING SUM(t.woerter) > 0 "
                "ORDER BY summe DESC, p.handle");
    a.bind(von).bind(bis);
    std::vector<Rangzeile> zeilen;
    while (a.schritt()) zeilen.push_back(Rangzeile{a.text(0), a.text(1), a.zahl(2)});
    return zeilen;
  }

  int64_t woerter_zwischen(std::string_view konto_id, int64_t von_at, int64_t bis_at) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT COALESCE(SUM(woerter), 0) FROM lb_berichte WHERE konto_id=? AND at >= ? AND at < ?");
    a.bind(konto_id).bind(von_at).bind(bis_at);
    a.schritt();
    return a.zahl(0);
  }

  std::optional<Profil> profil_nach_handle(std::string_view handle) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT konto_id, handle, country, lb_opt_in, battle_opt_in FROM lb_profile WHERE handle=?");
    a.bind(handle);
    if (!a.schritt()) return std::nullopt;
    return Profil{a.text(0), a.text(1), a.text(2), a.zahl(3) != 0, a.zahl(4) != 0};
  }

  std::vector<std::string> handles_suchen(std::string_view praefix, int64_t hoechstens) override {
    Leihe l(*this);
    Anweisung a(*l.v,
                "SELECT handle FROM lb_profile WHERE battle_opt_in = 1 AND lower(substr(handle, 1, length(?1))) = "
                "lower(?1) ORDER BY handle LIMIT ?2");
    a.bind(praefix).bind(hoechstens);
    std::vector<std::string> handles;
    while (a.schritt()) handles.push_back(a.text(0));
    return handles;
  }

  void battle_anlegen(const Battle& b) override {
    return schreiben([&] {
      Anweisung a(db_, "INSERT INTO lb_battles (" + std::string(schema::BATTLE_SPALTEN) + ") VALUES (?,?,?,?,?,?,?,?,?)");
      a.bind(std::string_view(b.id)).bind(std::string_view(b.von)).bind(std::string_view(b.an))
          .bind(std::string_view(b.dauer)).bind(std::string_view(b.status)).bind(b.erstellt_at).bind(b.start_at)
          .bind(b.ende_at).bind(std::string_view(b.aufgegeben_von));
      schritt_oder_fehler(a);
    });
  }

  std::optional<Battle> battle(std::string_view id) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT " + std::string(schema::BATTLE_SPALTEN) + " FROM lb_battles WHERE id=?");
    a.bind(id);
    if (!a.schritt()) return std::nullopt;
    return schema::battle_aus(a);
  }

  std::vector<Battle> battles(std::string_view konto_id) override {
    Leihe l(*this);
    Anweisung a(*l.v, "SELECT " + std::string(schema::BATTLE_SPALTEN) +
                          " FROM lb_battles WHERE von=?1 OR an=?1 ORDER BY erstellt_at DESC, id");
    a.bind(konto_id);
    std::vector<Battle> liste;
    while (a.schritt()) liste.push_back(schema::battle_aus(a));
    return liste;
  }

  bool battle_umstellen(const Battle& b, std::string_view erwartet) override {
    return schreiben([&] {
      Anweisung(db_,
                "UPDATE lb_battles SET status=?, start_at=?, ende_at=?, aufgegeben_von=? WHERE id=? AND status=?")
          .bind(std::string_view(b.status))
          .bind(b.start_at)
          .bind(b.ende_at)
          .bind(std::string_view(b.aufgegeben_von))
          .bind(std::string_view(b.id))
          .bind(erwartet)
          .schritt();
      return sqlite3_changes(db_.roh()) == 1;
    });
  }

  int64_t woerter_von(std::string_view konto_id, std::string_view von, std::string_view bis) override {
    Leihe l(*this);
    return woerter_lesen(*l.v, konto_id, von, bis);
  }

  std::optional<HandyBox> handy_box(std::string_view pc_id) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::HANDY_BOX_LESEN);
    a.bind(pc_id);
    if (!a.schritt()) return std::nullopt;
    return schema::handy_box_aus(a);
  }

  bool handy_box_anlegen(const HandyBox& box) override {
    return schreiben([&] {
      Anweisung a(db_, schema::HANDY_BOX_ANLEGEN);
      a.bind(std::string_view(box.pc_id)).bind(std::string_view(box.lese_hash)).bind(box.erstellt_at);
      return geaendert(a);
    });
  }

  bool handy_fach_schreiben(std::string_view pc_id, int64_t version, const HandyFach& fach, bool entfernen,
                            int64_t jetzt) override {
    return schreiben([&] {
      Transaktion t(*this);
      Anweisung weiter(db_, schema::HANDY_BOX_WEITER);
      weiter.bind(pc_id).bind(version);
      if (!geaendert(weiter)) return false;
      Anweisung alt(db_, schema::HANDY_ABGELAUFENE);
      alt.bind(pc_id).bind(jetzt);
      schritt_oder_fehler(alt);
      Anweisung a(db_, entfernen ? schema::HANDY_FACH_ENTFERNEN : schema::HANDY_FACH_SETZEN);
      a.bind(pc_id).bind(std::string_view(fach.art)).bind(std::string_view(fach.schluessel));
      if (!entfernen) a.bind(std::string_view(fach.wert)).bind(fach.groesse).bind(fach.ablauf_at);
      schritt_oder_fehler(a);
      t.fertig();
      return true;
    });
  }

  std::optional<HandyFach> handy_fach(std::string_view pc_id, std::string_view art, std::string_view schluessel,
                                      int64_t jetzt) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::HANDY_FACH_LESEN);
    a.bind(pc_id).bind(art).bind(jetzt).bind(schluessel);
    if (!a.schritt()) return std::nullopt;
    return schema::handy_fach_aus(a);
  }

  std::vector<HandyFach> handy_faecher(std::string_view pc_id, std::string_view art, int64_t jetzt,
                                       bool mit_wert) override {
    Leihe l(*this);
    Anweisung a(*l.v, mit_wert ? schema::HANDY_FAECHER_LESEN : schema::HANDY_FAECHER_OHNE_WERT);
    a.bind(pc_id).bind(art).bind(jetzt);
    std::vector<HandyFach> liste;
    while (a.schritt()) liste.push_back(schema::handy_fach_aus(a));
    return liste;
  }

  std::optional<std::string> notiz_pc_konto(std::string_view pc_id) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::NOTIZ_PC_LESEN);
    a.bind(pc_id);
    if (!a.schritt()) return std::nullopt;
    return a.text(0);
  }

  void notiz_pc_binden(std::string_view pc_id, std::string_view konto_id, int64_t jetzt) override {
    schreiben([&] {
      Anweisung a(db_, schema::NOTIZ_PC_BINDEN);
      a.bind(pc_id).bind(konto_id).bind(jetzt);
      schritt_oder_fehler(a);
      return true;
    });
  }

  int64_t notiz_pcs(std::string_view konto_id) override { return zaehlen_in(schema::NOTIZ_PCS_ZAEHLEN, konto_id); }

  int64_t notiz_stand(std::string_view konto_id) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::NOTIZ_STAND_LESEN);
    a.bind(konto_id);
    return a.schritt() ? a.zahl(0) : 0;
  }

  std::optional<NotizZeile> notiz(std::string_view konto_id, std::string_view id) override {
    return eine_notiz(schema::NOTIZ_LESEN, konto_id, id);
  }

  std::optional<NotizZeile> notiz_nach_diktat(std::string_view konto_id, std::string_view diktat_id) override {
    return eine_notiz(schema::NOTIZ_NACH_DIKTAT, konto_id, diktat_id);
  }

  std::vector<NotizZeile> notizen_seit(std::string_view konto_id, int64_t seit) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::NOTIZEN_SEIT);
    a.bind(konto_id).bind(seit);
    std::vector<NotizZeile> liste;
    while (a.schritt()) liste.push_back(schema::notiz_zeile_aus(a));
    return liste;
  }

  int64_t notizen_anzahl(std::string_view konto_id) override { return zaehlen_in(schema::NOTIZEN_ZAEHLEN, konto_id); }

  bool notiz_schreiben(std::string_view konto_id, int64_t stand, const NotizZeile& zeile) override {
    return schreiben([&] {
      Transaktion t(*this);
      Anweisung anlegen(db_, schema::NOTIZ_STAND_ANLEGEN);
      anlegen.bind(konto_id);
      schritt_oder_fehler(anlegen);
      Anweisung weiter(db_, schema::NOTIZ_STAND_WEITER);
      weiter.bind(konto_id).bind(stand);
      if (!geaendert(weiter)) return false;
      Anweisung a(db_, schema::NOTIZ_SETZEN);
      a.bind(konto_id).bind(std::string_view(zeile.id)).bind(std::string_view(zeile.daten)).bind(stand + 1);
      a.bind(std::string_view(zeile.diktat_id));
      schritt_oder_fehler(a);
      t.fertig();
      return true;
    });
  }

  bool wartend_ablegen(std::string_view konto_id, const Wartend& w) override {
    return schreiben([&] {
      Anweisung a(db_, schema::WARTEND_ABLEGEN);
      a.bind(konto_id).bind(std::string_view(w.id)).bind(std::string_view(w.typ)).bind(w.seit);
      a.bind(std::string_view(w.daten));
      return geaendert(a);
    });
  }

  std::vector<Wartend> wartende(std::string_view konto_id) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::WARTENDE_LESEN);
    a.bind(konto_id);
    std::vector<Wartend> liste;
    while (a.schritt()) liste.push_back(schema::wartend_aus(a));
    return liste;
  }

  std::optional<Wartend> wartend(std::string_view konto_id, std::string_view id) override {
    Leihe l(*this);
    Anweisung a(*l.v, schema::WARTEND_LESEN);
    a.bind(konto_id).bind(id);
    if (!a.schritt()) return std::nullopt;
    return schema::wartend_aus(a);
  }

  bool wartend_entfernen(std::string_view konto_id, std::string_view id) override {
    return schreiben([&] {
      Anweisung a(db_, schema::WARTEND_ENTFERNEN);
      a.bind(konto_id).bind(id);
      return geaendert(a);
    });
  }


 private:
  // Steps of one write that stand or fall together: a write that leaves
  // without fertig() after changing rows is taken back (see
  // gruppe_schreiben).
  class Transaktion {
   public:
    explicit Transaktion(SqliteSpeicher& s) : s_(s) { s_.zuruecknehmen_ = true; }
    void fertig() { s_.zuruecknehmen_ = false; }

   private:
    SqliteSpeicher& s_;
  };

  // Runs `arbeit` on the writer connection in the next group and returns
  // its result once that group is on disk; raises what it raised, or
  // SpeicherFehler when the group could not be committed.
  template <class F>
  auto schreiben(F&& arbeit) -> std::invoke_result_t<F&> {
    using Ergebnis = std::invoke_result_t<F&>;
    Warteschlange::Auftrag a;
    if constexpr (std::is_void_v<Ergebnis>) {
      a.arbeit = [&] { arbeit(); };
      warten(a);
    } else {
      std::optional<Ergebnis> ergebnis;
      a.arbeit = [&] { ergebnis.emplace(arbeit()); };
      warten(a);
      return std::move(*ergebnis);
    }
  }

  void warten(Warteschlange::Auftrag& a) {
    schlange_.ausfuehren(a);
    if (a.fehler) std::rethrow_exception(a.fehler);
  }

  // A group's BEGIN, COMMIT or ROLLBACK, kept prepared like any other
  // statement of the writer: parsing them anew was a part of every group.
  // Its failure is left in sqlite3_errmsg.
  bool roh(std::string_view sql) { return befehl(db_, sql); }

  // A statement without parameters or rows, kept prepared on `v`; false
  // when it failed.
  static bool befehl(Verbindung& v, std::string_view sql) noexcept {
    try {
      Anweisung(v, sql).schritt();
      return true;
    } catch (...) {
      return false;
    }
  }


  // One transaction for the whole group, IMMEDIATE so that another
  // instance on the file cannot slip a write between our read and our
  // write (two instances consuming one token). A write that fails, or
  // declines after it changed rows, is left out: the transaction is rolled
  // back and the rest of the group runs again without it. That rare second
  // run costs less than a savepoint around every write, which copies each
  // page it touches.
  void gruppe_schreiben(const Warteschlange::Gruppe& gruppe) {
    checkpunkte_.rest_kopieren(db_.roh());
    std::vector<Warteschlange::Auftrag*> offen(gruppe.begin(), gruppe.end());
    while (!offen.empty()) {
      if (!roh("BEGIN IMMEDIATE")) {
        allen_fehler(offen, sqlite3_errmsg(db_.roh()));
        return;
      }
      std::optional<size_t> raus;
      for (size_t i = 0; i < offen.size() && !raus; ++i) {
        auto* a = offen[i];
        a->fehler = nullptr;
        zuruecknehmen_ = false;
        const auto vorher = sqlite3_total_changes64(db_.roh());
        try {
          a->arbeit();
        } catch (...) {
          a->fehler = std::current_exception();
        }
        if (a->fehler || (zuruecknehmen_ && sqlite3_total_changes64(db_.roh()) != vorher)) raus = i;
      }
      if (raus) {
        // An I/O error or a full disk may have rolled back already.
        if (!sqlite3_get_autocommit(db_.roh())) roh("ROLLBACK");
        offen.erase(offen.begin() + static_cast<std::ptrdiff_t>(*raus));
        continue;
      }
      // Not durable, so not written as far as any caller may know.
      if (!roh("COMMIT")) {
        allen_fehler(offen, std::string("commit: ") + sqlite3_errmsg(db_.roh()));
        if (!sqlite3_get_autocommit(db_.roh())) roh("ROLLBACK");
      }
      return;
    }
  }

  static void allen_fehler(const std::vector<Warteschlange::Auftrag*>& auftraege, const std::string& grund) {
    const auto f = std::make_exception_ptr(SpeicherFehler("[konto] sqlite: " + grund));
    for (auto* a : auftraege) a->fehler = f;
  }

  void ausfuehren(const std::string& sql) {
    char* fehler = nullptr;
    if (sqlite3_exec(db_.roh(), sql.c_str(), nullptr, nullptr, &fehler) != SQLITE_OK) {
      std::string grund = fehler ? fehler : "unknown";
      sqlite3_free(fehler);
      throw SpeicherFehler("[konto] sqlite: " + grund);
    }
  }

  // One row written; a constraint (an account gone meanwhile) writes none.
  int64_t zaehlen_in(std::string_view sql, std::string_view konto_id) {
    Leihe l(*this);
    Anweisung a(*l.v, sql);
    a.bind(konto_id);
    return a.schritt() ? a.zahl(0) : 0;
  }

  std::optional<NotizZeile> eine_notiz(std::string_view sql, std::string_view konto_id, std::string_view schluessel) {
    Leihe l(*this);
    Anweisung a(*l.v, sql);
    a.bind(konto_id).bind(schluessel);
    if (!a.schritt()) return std::nullopt;
    return schema::notiz_zeile_aus(a);
  }

  bool geaendert(Anweisung& a) {
    try {
      a.schritt();
    } catch (const Anweisung::Konflikt&) {
      return false;
    }
    return sqlite3_changes(db_.roh()) == 1;
  }

  static void schritt_oder_fehler(Anweisung& a) {
    try {
      a.schritt();
    } catch (const Anweisung::Konflikt&) {
      throw SpeicherFehler("[konto] sqlite: constraint");
    }
  }

  static std::vector<std::string> tage_lesen(Verbindung& v, std::string_view konto_id) {
    Anweisung a(v, "SELECT tag FROM lb_aktiv WHERE konto_id=? ORDER BY tag");
    a.bind(konto_id);
    std::vector<std::string> tage;
    while (a.schritt()) tage.push_back(a.text(0));
    return tage;
  }

  static int64_t woerter_lesen(Verbindung& v, std::string_view konto_id, std::string_view von, std::string_view bis) {
    Anweisung a(v,
                "SELECT COALESCE(SUM(woerter), 0) FROM lb_tage WHERE konto_id=?1 AND (?2 = '' OR tag >= ?2) "
                "AND (?3 = '' OR tag <= ?3)");
    a.bind(konto_id).bind(von).bind(bis);
    a.schritt();
    return a.zahl(0);
  }

  std::optional<Konto> konto_wo(std::string_view spalte, std::string_view wert) {
    Leihe l(*this);
    return konto_lesen(*l.v, spalte, wert);
  }

  static std::optional<Konto> konto_lesen(Verbindung& v, std::string_view spalte, std::string_view wert) {
    Anweisung a(v, "SELECT " + std::string(KONTO_SPALTEN) + " FROM konten WHERE " + std::string(spalte) + "=?");
    a.bind(wert);
    if (!a.schritt()) return std::nullopt;
    return konto_aus(a);
  }

  static Wortstand wortstand_lesen(Verbindung& v, std::string_view konto_id,
                                   const std::vector<std::pair<std::string, std::string>>& spannen) {
    Wortstand w;
    for (const auto& [von, bis] : spannen) w.woerter.push_back(woerter_lesen(v, konto_id, von, bis));
    w.tage = tage_lesen(v, konto_id);
    return w;
  }

  // Reads on a lent connection that see one state of the file, from their
  // first statement to the end of the scope. Ended on every way out: a
  // connection given back inside a read would keep the WAL from being
  // copied for as long as it idles.
  class Lesung {
   public:
    // Kept prepared on the connection, as its reads are.
    explicit Lesung(Verbindung& v) : v_(v) { befehl(v_, "BEGIN"); }
    ~Lesung() {
      if (!sqlite3_get_autocommit(v_.roh())) befehl(v_, "COMMIT");
      if (!sqlite3_get_autocommit(v_.roh())) befehl(v_, "ROLLBACK");
    }
    Lesung(const Lesung&) = delete;
    Lesung& operator=(const Lesung&) = delete;

   private:
    Verbindung& v_;
  };

  void migrieren() {
    schreiben([&] { migration_ausfuehren(); });
  }

  void migration_ausfuehren() {
    Transaktion t(*this);
    // Read and let go before migrating: a statement still open on the file
    // keeps its tables from being dropped.
    const auto stand = [&] {
      Anweisung v(db_, "PRAGMA user_version");
      v.schritt();
      return static_cast<size_t>(v.zahl(0));
    }();
    constexpr size_t ziel = schema::VERSION;
    // A file from a newer service is left as it is rather than misread.
    if (stand > ziel) throw SpeicherFehler("[konto] database schema is newer than this service");
    for (size_t i = stand; i < ziel; ++i) ausfuehren(schema::migration(i, "INTEGER PRIMARY KEY AUTOINCREMENT"));
    ausfuehren("PRAGMA user_version=" + std::to_string(ziel));
    t.fertig();
  }

  // A read connection for the time of one read: a free one, or a new one
  // while there are fewer than LESER.
  struct Leihe {
    explicit Leihe(SqliteSpeicher& s) : s(s), v(s.leser_.nehmen()) {
      if (v) return;
      try {
        v = std::make_unique<Verbindung>(s.datei_, s.vfs_name());
      } catch (...) {
        s.leser_.platz_frei();
        throw;
      }
    }
    ~Leihe() { s.leser_.zurueckgeben(std::move(v)); }
    Leihe(const Leihe&) = delete;
    Leihe& operator=(const Leihe&) = delete;

    SqliteSpeicher& s;
    std::unique_ptr<Verbindung> v;
  };

  const char* vfs_name() const { return vfs_ ? vfs_->name() : nullptr; }

  const std::filesystem::path datei_;
  const std::unique_ptr<SyncVfs> vfs_;
  // The one writer connection, used only by the writer thread.
  Verbindung db_;
  // The running write declined its steps (a Transaktion left unfinished).
  bool zuruecknehmen_ = false;
  Leihreihe<Verbindung> leser_{LESER};
  // Told by the writer's commits, so it outlives the writer thread.
  Checkpunkte checkpunkte_;
  // Last: its thread ends before the connections go.
  Warteschlange schlange_;
};

}  // namespace

std::unique_ptr<Speicher> oeffne_sqlite(const std::filesystem::path& datei, SqliteNaehte naehte) {
  // SQLite counts every allocation under one lock for the whole process;
  // with a hundred requests reading at once they queued for it, and a
  // refresh took half as long again. We read none of those counts. Only
  // possible before SQLite's first use in the process; later it changes
  // nothing.
  static const int ohne_zaehlung = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)ohne_zaehlung;
  return std::make_unique<SqliteSpeicher>(datei, std::move(naehte));
}

}  // namespace quorvel::konto::speicher
