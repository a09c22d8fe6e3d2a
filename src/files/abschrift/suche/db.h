#pragma once

#include "files/abschrift/suche/suche.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

// The index's SQLite connection: its errors as one type carrying the result
// code, so the search tells a busy index from a damaged one by the code and
// never by the message.
namespace quorvel::abschrift::suche {

class DbFehler : public std::runtime_error {
 public:
  DbFehler(int code_, const std::string& text) : std::runtime_error(text), code(code_) {}
  int primaer() const { return code & 0xFF; }
  bool gesperrt() const { return primaer() == SQLITE_BUSY || primaer() == SQLITE_LOCKED; }
  bool beschaedigt() const { return primaer() == SQLITE_CORRUPT || primaer() == SQLITE_NOTADB; }
  // The kinds a failing schema step counts as "not available".
  bool betrieblich() const;
  int code;
};

class Anweisung {
 public:
  Anweisung(sqlite3* db, const std::string& sql);
  ~Anweisung();
  Anweisung(const Anweisung&) = delete;
  Anweisung& operator=(const Anweisung&) = delete;
  Anweisung& text(int i, const std::string& v);
  Anweisung& zahl(int i, long long v);
  Anweisung& real(int i, std::optional<double> v);
  // True while there is a row; raises DbFehler.
  bool schritt();
  void zuruecksetzen();
  std::string spalte_text(int i) const;
  long long spalte_zahl(int i) const;
  std::optional<double> spalte_real(int i) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

struct Suche::Db {
  explicit Db(const fs::path& pfad);
  ~Db();
  Db(Db&& o) noexcept : h(o.h) { o.h = nullptr; }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  void fuehre_aus(const std::string& sql);
  sqlite3* h = nullptr;
};

int belegt_frist_ms();
std::atomic<int>& belegt_frist();
[[noreturn]] void wirf(sqlite3* db, int rc);

}  // namespace quorvel::abschrift::suche
