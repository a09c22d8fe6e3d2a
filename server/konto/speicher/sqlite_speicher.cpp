#include <sqlite3.h>

#include <iterator>
#include <mutex>

#include "konto/speicher/speicher.h"

namespace quorvel::konto::speicher {
namespace {

// One prepared statement; text is bound and read as UTF-8, never pasted
// into the SQL.
class Anweisung {
 public:
  Anweisung(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
      throw SpeicherFehler(std::string("[konto] sqlite prepare: ") + sqlite3_errmsg(db));
  }
  ~Anweisung() { sqlite3_finalize(stmt_); }
  Anweisung(const Anweisung&) = delete;
  Anweisung& operator=(const Anweisung&) = delete;

  Anweisung& bind(std::string_view text) {
    sqlite3_bind_text(stmt_, ++n_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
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
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int n_ = 0;
};

// Schema versions in order: version N is reached by running entry N-1.
// Entries are never changed once released; a change is a new entry.
constexpr std::string_view MIGRATIONEN[] = {
    R"(CREATE TABLE konten (
         id TEXT PRIMARY KEY, email TEXT NOT NULL, email_norm TEXT UNIQUE, passwort_hash TEXT NOT NULL,
         bestaetigt INTEGER NOT NULL, gast INTEGER NOT NULL, gast_schluessel TEXT UNIQUE,
         erstellt_at INTEGER NOT NULL, totp_geheim TEXT NOT NULL, totp_aktiv INTEGER NOT NULL,
         totp_letzter_schritt INTEGER NOT NULL, totp_reserve TEXT NOT NULL, einstellungen TEXT NOT NULL,
         onboarded INTEGER NOT NULL, avatar TEXT NOT NULL, legal_terms_version TEXT NOT NULL,
         legal_privacy_version TEXT NOT NULL, legal_sprache TEXT NOT NULL, legal_at INTEGER NOT NULL, loeschung_faellig_at INTEGER NOT NULL);
       CREATE TABLE sitzungen (
         id TEXT PRIMARY KEY, konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE,
         fingerprint TEXT NOT NULL, device_name TEXT NOT NULL, app_version TEXT NOT NULL, kanal TEXT NOT NULL,
         erstellt_at INTEGER NOT NULL, zuletzt_at INTEGER NOT NULL, beendet_at INTEGER NOT NULL);
       CREATE INDEX sitzungen_konto ON sitzungen(konto_id, beendet_at);
       CREATE TABLE refresh_tokens (
         hash TEXT PRIMARY KEY, sitzung_id TEXT NOT NULL REFERENCES sitzungen(id) ON DELETE CASCADE,
         erstellt_at INTEGER NOT NULL, verbraucht_at INTEGER NOT NULL DEFAULT 0,
         nachfolger_hash TEXT, nachfolger_geheim TEXT);
       CREATE INDEX refresh_sitzung ON refresh_tokens(sitzung_id);
       CREATE TABLE berichte (
         nr INTEGER PRIMARY KEY AUTOINCREMENT, sitzung_id TEXT NOT NULL REFERENCES sitzungen(id) ON DELETE CASCADE,
         art TEXT NOT NULL, json TEXT NOT NULL, at INTEGER NOT NULL);
       CREATE TABLE codes (
         konto_id TEXT NOT NULL REFERENCES konten(id) ON DELETE CASCADE, zweck TEXT NOT NULL,
         code_hash TEXT NOT NULL, ablauf_at INTEGER NOT NULL, PRIMARY KEY (konto_id, zweck));
       CREATE TABLE zaehler (schluessel TEXT PRIMARY KEY, fenster_start INTEGER NOT NULL, anzahl INTEGER NOT NULL);
    )",
};

constexpr std::string_view KONTO_SPALTEN =
    "id, email, email_norm, passwort_hash, bestaetigt, gast, gast_schluessel, erstellt_at, totp_geheim, "
    "totp_aktiv, totp_letzter_schritt, totp_reserve, einstellungen, onboarded, avatar, legal_terms_version, "
    "legal_privacy_version, legal_sprache, legal_at, loeschung_faellig_at";

constexpr std::string_view SITZUNG_SPALTEN =
    "id, konto_id, fingerprint, device_name, app_version, kanal, erstellt_at, zuletzt_at, beendet_at";

Konto konto_aus(const Anweisung& a) {
  Konto k;
  k.id = a.text(0);
  k.email = a.text(1);
  k.email_norm = a.text(2);
  k.passwort_hash = a.text(3);
  k.bestaetigt = a.zahl(4) != 0;
  k.gast = a.zahl(5) != 0;
  k.gast_schluessel = a.text(6);
  k.erstellt_at = a.zahl(7);
  k.totp_geheim = a.text(8);
  k.totp_aktiv = a.zahl(9) != 0;
  k.totp_letzter_schritt = a.zahl(10);
  k.totp_reserve = a.text(11);
  k.einstellungen = a.text(12);
  k.onboarded = a.zahl(13) != 0;
  k.avatar = a.text(14);
  k.legal_terms_version = a.text(15);
  k.legal_privacy_version = a.text(16);
  k.legal_sprache = a.text(17);
  k.legal_at = a.zahl(18);
  k.loeschung_faellig_at = a.zahl(19);
  return k;
}

// An empty guest key or address is stored as NULL, so the unique indexes
// only compare real ones.
void konto_binden(Anweisung& a, const Konto& k) {
  a.bind(k.id).bind(k.email).bind(k.email_norm).bind(k.passwort_hash).bind(k.bestaetigt).bind(k.gast)
      .bind(k.gast_schluessel).bind(k.erstellt_at).bind(k.totp_geheim).bind(k.totp_aktiv)
      .bind(k.totp_letzter_schritt).bind(k.totp_reserve).bind(k.einstellungen).bind(k.onboarded).bind(k.avatar)
      .bind(k.legal_terms_version).bind(k.legal_privacy_version).bind(k.legal_sprache).bind(k.legal_at).bind(k.loeschung_faellig_at);
}

Sitzung sitzung_aus(const Anweisung& a) {
  return Sitzung{a.text(0), a.text(1), a.text(2), a.text(3), a.text(4), a.text(5), a.zahl(6), a.zahl(7), a.zahl(8)};
}

class SqliteSpeicher final : public Speicher {
 public:
  explicit SqliteSpeicher(const std::filesystem::path& datei) {
    if (sqlite3_open_v2(datei.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string grund = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw SpeicherFehler("[konto] sqlite open: " + grund);
    }
    // Other instances of the service may share the file; they wait for
    // each other's writes instead of failing at once.
    sqlite3_busy_timeout(db_, 10000);
    ausfuehren("PRAGMA journal_mode=WAL");
    ausfuehren("PRAGMA synchronous=FULL");
    ausfuehren("PRAGMA foreign_keys=ON");
    migrieren();
  }
  ~SqliteSpeicher() override { sqlite3_close(db_); }

  int schema_version() override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "PRAGMA user_version");
    a.schritt();
    return static_cast<int>(a.zahl(0));
  }

  bool konto_anlegen(const Konto& konto) override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "INSERT INTO konten (" + std::string(KONTO_SPALTEN) +
                         ") VALUES (?,?,NULLIF(?,''),?,?,?,NULLIF(?,''),?,?,?,?,?,?,?,?,?,?,?,?,?)");
    konto_binden(a, konto);
    try {
      a.schritt();
    } catch (const Anweisung::Konflikt&) {
      return false;
    }
    return true;
  }

  std::optional<Konto> konto(std::string_view id) override { return konto_wo("id", id); }
  std::optional<Konto> konto_nach_email(std::string_view email_norm) override {
    return konto_wo("email_norm", email_norm);
  }
  std::optional<Konto> konto_nach_gast(std::string_view gast_schluessel) override {
    return konto_wo("gast_schluessel", gast_schluessel);
  }

  bool konto_speichern(const Konto& konto) override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_,
                "UPDATE konten SET id=?, email=?, email_norm=NULLIF(?,''), passwort_hash=?, bestaetigt=?, gast=?, "
                "gast_schluessel=NULLIF(?,''), erstellt_at=?, totp_geheim=?, totp_aktiv=?, totp_letzter_schritt=?, "
                "totp_reserve=?, einstellungen=?, onboarded=?, avatar=?, legal_terms_version=?, "
                "legal_privacy_version=?, legal_sprache=?, legal_at=?, loeschung_faellig_at=? WHERE id=?");
    konto_binden(a, konto);
    a.bind(konto.id);
    try {
      a.schritt();
    } catch (const Anweisung::Konflikt&) {
      return false;
    }
    return sqlite3_changes(db_) == 1;
  }

  void konto_entfernen(std::string_view id) override {
    std::lock_guard lock(mutex_);
    Transaktion t(*this);
    // Tokens and reports hang on sessions, sessions and codes on accounts:
    // the foreign keys cascade.
    Anweisung(db_, "DELETE FROM konten WHERE id=?").bind(id).schritt();
    t.fertig();
  }

  std::vector<std::string> faellige_loeschungen(int64_t jetzt) override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "SELECT id FROM konten WHERE loeschung_faellig_at > 0 AND loeschung_faellig_at <= ?");
    a.bind(jetzt);
    std::vector<std::string> ids;
    while (a.schritt()) ids.push_back(a.text(0));
    return ids;
  }

  void sitzung_anlegen(const Sitzung& s, std::string_view refresh_hash) override {
    std::lock_guard lock(mutex_);
    Transaktion t(*this);
    Anweisung a(db_, "INSERT INTO sitzungen (" + std::string(SITZUNG_SPALTEN) + ") VALUES (?,?,?,?,?,?,?,?,?)");
    a.bind(s.id).bind(s.konto_id).bind(s.fingerprint).bind(s.device_name).bind(s.app_version).bind(s.kanal)
        .bind(s.erstellt_at).bind(s.zuletzt_at).bind(s.beendet_at);
    schritt_oder_fehler(a);
    Anweisung r(db_, "INSERT INTO refresh_tokens (hash, sitzung_id, erstellt_at) VALUES (?,?,?)");
    r.bind(refresh_hash).bind(s.id).bind(s.erstellt_at);
    schritt_oder_fehler(r);
    t.fertig();
  }

  std::optional<Sitzung> sitzung(std::string_view id) override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "SELECT " + std::string(SITZUNG_SPALTEN) + " FROM sitzungen WHERE id=?");
    a.bind(id);
    if (!a.schritt()) return std::nullopt;
    return sitzung_aus(a);
  }

  std::vector<Sitzung> aktive_sitzungen(std::string_view konto_id) override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "SELECT " + std::string(SITZUNG_SPALTEN) +
                         " FROM sitzungen WHERE konto_id=? AND beendet_at=0 ORDER BY erstellt_at, id");
    a.bind(konto_id);
    std::vector<Sitzung> liste;
    while (a.schritt()) liste.push_back(sitzung_aus(a));
    return liste;
  }

  void sitzung_beenden(std::string_view id, int64_t jetzt) override {
    std::lock_guard lock(mutex_);
    Anweisung(db_, "UPDATE sitzungen SET beendet_at=? WHERE id=? AND beendet_at=0").bind(jetzt).bind(id).schritt();
  }

  void alle_sitzungen_beenden(std::string_view konto_id, int64_t jetzt, std::string_view ausser) override {
    std::lock_guard lock(mutex_);
    Anweisung(db_, "UPDATE sitzungen SET beendet_at=? WHERE konto_id=? AND beendet_at=0 AND id<>?")
        .bind(jetzt)
        .bind(konto_id)
        .bind(ausser)
        .schritt();
  }

  void sitzung_umhaengen(std::string_view id, std::string_view konto_id) override {
    std::lock_guard lock(mutex_);
    Anweisung(db_, "UPDATE sitzungen SET konto_id=? WHERE id=?").bind(konto_id).bind(id).schritt();
  }

  void sitzung_vermerken(std::string_view id, std::string_view app_version, int64_t jetzt) override {
    std::lock_guard lock(mutex_);
    Anweisung(db_, "UPDATE sitzungen SET app_version=CASE WHEN ?='' THEN app_version ELSE ? END, zuletzt_at=? "
                   "WHERE id=?")
        .bind(app_version)
        .bind(app_version)
        .bind(jetzt)
        .bind(id)
        .schritt();
  }

  void bericht_ablegen(std::string_view sitzung_id, std::string_view art, std::string_view json,
                       int64_t jetzt) override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "INSERT INTO berichte (sitzung_id, art, json, at) VALUES (?,?,?,?)");
    a.bind(sitzung_id).bind(art).bind(json).bind(jetzt);
    schritt_oder_fehler(a);
  }

  std::vector<std::string> berichte(std::string_view sitzung_id, std::string_view art) override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "SELECT json FROM berichte WHERE sitzung_id=? AND art=? ORDER BY nr");
    a.bind(sitzung_id).bind(art);
    std::vector<std::string> liste;
    while (a.schritt()) liste.push_back(a.text(0));
    return liste;
  }

  Erneuerung erneuern(std::string_view alt_hash, std::string_view neu_hash, std::string_view neu_geheim,
                      int64_t jetzt) override {
    std::lock_guard lock(mutex_);
    Transaktion t(*this);
    Erneuerung e;
    Anweisung a(db_,
                "SELECT r.sitzung_id, r.verbraucht_at, r.nachfolger_hash, r.nachfolger_geheim, s.beendet_at, "
                "(SELECT n.verbraucht_at FROM refresh_tokens n WHERE n.hash = r.nachfolger_hash) "
                "FROM refresh_tokens r JOIN sitzungen s ON s.id = r.sitzung_id WHERE r.hash=?");
    a.bind(alt_hash);
    if (!a.schritt()) return e;
    e.sitzung_id = a.text(0);
    if (a.zahl(4) != 0) {
      e.art = Erneuerung::Art::Beendet;
      return e;
    }
    if (a.zahl(1) != 0) {
      e.art = Erneuerung::Art::Verbraucht;
      e.verbraucht_at = a.zahl(1);
      e.nachfolger_hash = a.text(2);
      e.nachfolger_geheim = a.text(3);
      e.nachfolger_verbraucht = a.zahl(5) != 0;
      return e;
    }
    Anweisung neu(db_, "INSERT INTO refresh_tokens (hash, sitzung_id, erstellt_at) VALUES (?,?,?)");
    neu.bind(neu_hash).bind(e.sitzung_id).bind(jetzt);
    try {
      neu.schritt();
    } catch (const Anweisung::Konflikt&) {
      return Erneuerung{};
    }
    Anweisung(db_, "UPDATE refresh_tokens SET verbraucht_at=?, nachfolger_hash=?, nachfolger_geheim=? WHERE hash=?")
        .bind(jetzt)
        .bind(neu_hash)
        .bind(neu_geheim)
        .bind(alt_hash)
        .schritt();
    t.fertig();
    e.art = Erneuerung::Art::Gedreht;
    return e;
  }

  std::optional<std::string> sitzung_des_tokens(std::string_view hash) override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "SELECT sitzung_id FROM refresh_tokens WHERE hash=?");
    a.bind(hash);
    if (!a.schritt()) return std::nullopt;
    return a.text(0);
  }

  void code_setzen(std::string_view konto_id, std::string_view zweck, std::string_view code_hash,
                   int64_t ablauf_at) override {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "INSERT OR REPLACE INTO codes (konto_id, zweck, code_hash, ablauf_at) VALUES (?,?,?,?)");
    a.bind(konto_id).bind(zweck).bind(code_hash).bind(ablauf_at);
    schritt_oder_fehler(a);
  }

  bool code_einloesen(std::string_view konto_id, std::string_view zweck, std::string_view code_hash,
                      int64_t jetzt) override {
    std::lock_guard lock(mutex_);
    Anweisung(db_, "DELETE FROM codes WHERE konto_id=? AND zweck=? AND code_hash=? AND ablauf_at>?")
        .bind(konto_id)
        .bind(zweck)
        .bind(code_hash)
        .bind(jetzt)
        .schritt();
    return sqlite3_changes(db_) == 1;
  }

  Zaehlerstand zaehlen(std::string_view schluessel, int64_t jetzt, int64_t fenster_s) override {
    std::lock_guard lock(mutex_);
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
    return z;
  }

  void zaehler_loeschen(std::string_view schluessel) override {
    std::lock_guard lock(mutex_);
    Anweisung(db_, "DELETE FROM zaehler WHERE schluessel=?").bind(schluessel).schritt();
  }

 private:
  // Commits on fertig(), rolls back otherwise. IMMEDIATE takes the write
  // lock at once, so two instances cannot both consume one token.
  class Transaktion {
   public:
    explicit Transaktion(SqliteSpeicher& s) : s_(s) { s_.ausfuehren("BEGIN IMMEDIATE"); }
    ~Transaktion() {
      if (!fertig_) sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void fertig() {
      s_.ausfuehren("COMMIT");
      fertig_ = true;
    }

   private:
    SqliteSpeicher& s_;
    bool fertig_ = false;
  };

  void ausfuehren(const std::string& sql) {
    char* fehler = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &fehler) != SQLITE_OK) {
      std::string grund = fehler ? fehler : "unknown";
      sqlite3_free(fehler);
      throw SpeicherFehler("[konto] sqlite: " + grund);
    }
  }

  static void schritt_oder_fehler(Anweisung& a) {
    try {
      a.schritt();
    } catch (const Anweisung::Konflikt&) {
      throw SpeicherFehler("[konto] sqlite: constraint");
    }
  }

  std::optional<Konto> konto_wo(std::string_view spalte, std::string_view wert) {
    std::lock_guard lock(mutex_);
    Anweisung a(db_, "SELECT " + std::string(KONTO_SPALTEN) + " FROM konten WHERE " + std::string(spalte) + "=?");
    a.bind(wert);
    if (!a.schritt()) return std::nullopt;
    return konto_aus(a);
  }

  void migrieren() {
    std::lock_guard lock(mutex_);
    Transaktion t(*this);
    Anweisung v(db_, "PRAGMA user_version");
    v.schritt();
    const auto stand = static_cast<size_t>(v.zahl(0));
    constexpr size_t ziel = std::size(MIGRATIONEN);
    // A file from a newer service is left as it is rather than misread.
    if (stand > ziel) throw SpeicherFehler("[konto] database schema is newer than this service");
    for (size_t i = stand; i < ziel; ++i) ausfuehren(std::string(MIGRATIONEN[i]));
    ausfuehren("PRAGMA user_version=" + std::to_string(ziel));
    t.fertig();
  }

  std::recursive_mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Speicher> oeffne_sqlite(const std::filesystem::path& datei) {
  return std::make_unique<SqliteSpeicher>(datei);
}

}  // namespace quorvel::konto::speicher
