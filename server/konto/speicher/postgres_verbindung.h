#pragma once

// Connections to PostgreSQL for the storage: a small pool shared by the
// service's threads, statements with bound parameters, and the way back
// after the server restarted or the network dropped a connection.
// May include the standard library, libpq, the storage interface and its
// lending queue.

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "konto/speicher/leihreihe.h"

namespace quorvel::konto::speicher::pg {

// A statement's answer; rows and columns count from 0, NULL reads as "".
class Ergebnis {
 public:
  explicit Ergebnis(PGresult* r) : r_(r, &PQclear) {}
  int zeilen() const { return PQntuples(r_.get()); }
  std::string text(int zeile, int spalte) const;
  int64_t zahl(int zeile, int spalte) const;
  // Rows an INSERT, UPDATE or DELETE touched.
  int64_t betroffen() const;

 private:
  std::unique_ptr<PGresult, decltype(&PQclear)> r_;
};

// One row of an answer, read by column; with `ab`, column 0 is the row's
// column `ab`, for a row that joins several records side by side.
class Zeile {
 public:
  Zeile(const Ergebnis& e, int zeile, int ab = 0) : e_(e), zeile_(zeile), ab_(ab) {}
  std::string text(int spalte) const { return e_.text(zeile_, ab_ + spalte); }
  int64_t zahl(int spalte) const { return e_.zahl(zeile_, ab_ + spalte); }

 private:
  const Ergebnis& e_;
  int zeile_;
  int ab_;
};

// Values for $1, $2, ... in order, all sent as text: nothing outside is
// ever pasted into the SQL.
class Werte {
 public:
  Werte& operator<<(std::string_view text);
  Werte& operator<<(int64_t zahl) { return *this << std::string_view(std::to_string(zahl)); }
  Werte& operator<<(bool wert) { return *this << static_cast<int64_t>(wert); }
  Werte& operator<<(const char*) = delete;
  const std::vector<std::string>& liste() const { return werte_; }

 private:
  std::vector<std::string> werte_;
};

// The statement broke a unique or foreign key; the transaction is over.
struct Konflikt {};

// One statement of a bundle with the values for it; both outlive the call.
struct Anweisung {
  std::string_view sql;
  const Werte* werte = nullptr;
};

// One open connection, lent to one operation at a time.
class Verbindung {
 public:
  explicit Verbindung(PGconn* conn) : conn_(conn) {}
  ~Verbindung() { PQfinish(conn_); }
  Verbindung(const Verbindung&) = delete;
  Verbindung& operator=(const Verbindung&) = delete;

  // Runs one statement. Raises Konflikt on a constraint, Abgebrochen when
  // the connection is lost or the server cut the statement off, and
  // SpeicherFehler on any other refusal.
  Ergebnis ausfuehren(std::string_view sql, const Werte& werte = {});
  // BEGIN and the statements, sent together and answered together; the
  // transaction stays open for the caller's COMMIT. Raises as ausfuehren()
  // for the first statement that failed, once every answer is read.
  std::vector<Ergebnis> im_buendel(std::span<const Anweisung> anweisungen);
  PGconn* roh() { return conn_; }
  // After a reset the server knows none of the prepared statements.
  void neu_verbunden() { vorbereitet_.clear(); }

 private:
  Ergebnis pruefen(PGresult* r);
  // The name `sql` is prepared under on this connection.
  const std::string& vorbereitet(std::string_view sql, int n);

  PGconn* conn_;
  // Statements with values are prepared once per connection: the server
  // parses and plans them once instead of on every request.
  std::map<std::string, std::string, std::less<>> vorbereitet_;
};

// The connection was lost during an operation, or the server ended it (a
// restart, a deadlock). `vom_server` when the server said so: it rolled the
// statement back. A lost connection rolls back an open transaction too, but
// leaves a statement outside one, or a commit, uncertain.
struct Abgebrochen {
  bool vom_server = false;
  std::string grund;
};

// Nothing of a bundle was committed: each of its statements may run again
// on its own.
struct NichtGebucht {};

class Pool {
 public:
  // Opens the first connection at once, so a wrong URL is reported at
  // start; the others open when the load asks for them.
  Pool(std::string url, int groesse);
  ~Pool();

  // Runs `arbeit` on a connection inside one transaction; a Konflikt or
  // error it raises rolls the transaction back and passes on. After a lost
  // connection it runs again on a new one while the server comes back (up
  // to the wait limit), unless the loss left its effect uncertain: then,
  // as when the server stays away, SpeicherFehler.
  void transaktion(const std::function<void(Verbindung&)>& arbeit);
  // The same for one statement that changes data, without the round trips
  // of a transaction around it.
  void einzeln(const std::function<void(Verbindung&)>& arbeit);
  // The same for statements that only read: always safe to run again.
  void lesen(const std::function<void(Verbindung&)>& arbeit);
  // One statement that changes data, in its own transaction, tried once:
  // raises NichtGebucht when it certainly did not stand (no connection,
  // the server rolled it back), SpeicherFehler when the connection was
  // lost with its outcome unknown, and what the statement raised.
  Ergebnis einmal(const Anweisung& anweisung);
  // The statements in one transaction on one connection, sent at once and
  // committed once; `vor_commit` runs just before the COMMIT goes out.
  // Their answers in order once the COMMIT returned. Raises NichtGebucht
  // when nothing was committed (no connection, a statement failed, the
  // server aborted, the connection was lost before the COMMIT), and
  // SpeicherFehler when the COMMIT failed or was cut off: then the change
  // may not stand, or is uncertain, and must not be answered as done.
  std::vector<Ergebnis> gebuendelt(std::span<const Anweisung> anweisungen, const std::function<void()>& vor_commit);

 private:
  enum class Art { Transaktion, Einzeln, Lesen };
  void mit_verbindung(Art art, const std::function<void(Verbindung&)>& arbeit);
  std::unique_ptr<Verbindung> ausleihen();
  void zurueckgeben(std::unique_ptr<Verbindung> v);
  // Back to the pool with any open transaction rolled back.
  void zurueckrollen(std::unique_ptr<Verbindung> v);
  void verwerfen(std::unique_ptr<Verbindung> v);
  std::unique_ptr<Verbindung> verbinden();

  const std::string url_;
  Leihreihe<Verbindung> reihe_;
};

}  // namespace quorvel::konto::speicher::pg
