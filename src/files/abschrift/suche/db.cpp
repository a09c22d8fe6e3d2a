#include "files/abschrift/suche/db.h"

namespace quorvel::abschrift::suche {

std::atomic<int>& belegt_frist() {
  static std::atomic<int> ms{30000};
  return ms;
}
int belegt_frist_ms() { return belegt_frist().load(); }

bool DbFehler::betrieblich() const {
  switch (primaer()) {
    case SQLITE_ERROR: case SQLITE_PERM: case SQLITE_ABORT: case SQLITE_BUSY: case SQLITE_LOCKED:
    case SQLITE_READONLY: case SQLITE_INTERRUPT: case SQLITE_IOERR: case SQLITE_FULL: case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL: case SQLITE_EMPTY: case SQLITE_SCHEMA:
      return true;
    default:
      return false;
  }
}

void wirf(sqlite3* db, int rc) {
  const int code = db ? sqlite3_extended_errcode(db) : rc;
  throw DbFehler(code ? code : rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

Anweisung::Anweisung(sqlite3* db, const std::string& sql) : db_(db) {
  if (const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr); rc != SQLITE_OK) wirf(db, rc);
}
Anweisung::~Anweisung() { sqlite3_finalize(s_); }

Anweisung& Anweisung::text(int i, const std::string& v) {
  if (const int rc = sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); rc) wirf(db_, rc);
  return *this;
}
Anweisung& Anweisung::zahl(int i, long long v) {
  if (const int rc = sqlite3_bind_int64(s_, i, v); rc) wirf(db_, rc);
  return *this;
}
Anweisung& Anweisung::real(int i, std::optional<double> v) {
  const int rc = v ? sqlite3_bind_double(s_, i, *v) : sqlite3_bind_null(s_, i);
  if (rc) wirf(db_, rc);
  return *this;
}
bool Anweisung::schritt() {
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  wirf(db_, rc);
}
void Anweisung::zuruecksetzen() {
  sqlite3_reset(s_);
  sqlite3_clear_bindings(s_);
}
std::string Anweisung::spalte_text(int i) const {
  const auto* p = sqlite3_column_text(s_, i);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s_, i)))
           : std::string();
}
long long Anweisung::spalte_zahl(int i) const { return sqlite3_column_int64(s_, i); }
std::optional<double> Anweisung::spalte_real(int i) const {
  if (sqlite3_column_type(s_, i) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(s_, i);
}

Suche::Db::Db(const fs::path& pfad) {
  const int rc = sqlite3_open_v2(pfad.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const DbFehler f(h ? sqlite3_extended_errcode(h) : rc, h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
    sqlite3_close_v2(h);
    h = nullptr;
    throw f;
  }
  sqlite3_extended_result_codes(h, 1);
  sqlite3_busy_timeout(h, belegt_frist_ms());
}

// Closing with a transaction open rolls it back: a failed update leaves nothing.
Suche::Db::~Db() { sqlite3_close_v2(h); }

void Suche::Db::fuehre_aus(const std::string& sql) {
  char* fehler = nullptr;
  const int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &fehler);
  sqlite3_free(fehler);
  if (rc != SQLITE_OK) wirf(h, rc);
}

}  // namespace quorvel::abschrift::suche
