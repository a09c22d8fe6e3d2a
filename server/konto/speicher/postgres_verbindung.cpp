#include "konto/speicher/postgres_verbindung.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>

#include "konto/speicher/speicher.h"

namespace quorvel::konto::speicher::pg {
namespace {

// How long an operation waits for the server to come back (a restart, a
// fail-over) before the request is answered as unavailable.
constexpr auto WARTEN = std::chrono::seconds(15);
constexpr auto PAUSE_HOECHSTENS = std::chrono::milliseconds(500);

// SQLSTATE classes after which the server has rolled back and a new
// attempt is safe: connection exceptions, operator intervention (shutdown,
// crash, not yet accepting), serialization failure and deadlock.
bool abgebrochen(std::string_view zustand) {
  return zustand.starts_with("08") || zustand.starts_with("57P") || zustand == "40001" || zustand == "40P01";
}

// An idle connection whose server went away still looks open until it is
// read; reading now turns a restart into a clean reconnect, before any
// statement was sent on it.
bool lebt(PGconn* conn) {
  return PQconsumeInput(conn) == 1 && PQstatus(conn) == CONNECTION_OK &&
         PQtransactionStatus(conn) == PQTRANS_IDLE;
}

}  // namespace

std::string Ergebnis::text(int zeile, int spalte) const {
  return std::string(PQgetvalue(r_.get(), zeile, spalte),
                     static_cast<size_t>(PQgetlength(r_.get(), zeile, spalte)));
}

int64_t Ergebnis::zahl(int zeile, int spalte) const {
  const char* p = PQgetvalue(r_.get(), zeile, spalte);
  int64_t wert = 0;
  std::from_chars(p, p + std::strlen(p), wert);
  return wert;
}

int64_t Ergebnis::betroffen() const {
  const char* p = PQcmdTuples(r_.get());
  int64_t wert = 0;
  std::from_chars(p, p + std::strlen(p), wert);
  return wert;
}

Werte& Werte::operator<<(std::string_view text) {
  // Values travel as C strings: a NUL would cut the text short, and a
  // lookup of "a\0b" would find "a".
  if (text.find('\0') != std::string_view::npos) throw SpeicherFehler("[konto] postgres: text with a NUL byte");
  werte_.emplace_back(text);
  return *this;
}

Ergebnis Verbindung::ausfuehren(std::string_view sql, const Werte& werte) {
  std::vector<const char*> zeiger;
  for (const auto& w : werte.liste()) zeiger.push_back(w.c_str());
  // Without values the text may hold several statements (a migration).
  if (zeiger.empty()) return pruefen(PQexec(conn_, std::string(sql).c_str()));
  const int n = static_cast<int>(zeiger.size());
  auto name = vorbereitet_.find(sql);
  if (name == vorbereitet_.end()) {
    std::string neu = "k" + std::to_string(vorbereitet_.size());
    pruefen(PQprepare(conn_, neu.c_str(), std::string(sql).c_str(), n, nullptr));
    name = vorbereitet_.emplace(sql, std::move(neu)).first;
  }
  return pruefen(PQexecPrepared(conn_, name->second.c_str(), n, zeiger.data(), nullptr, nullptr, 0));
}

Ergebnis Verbindung::pruefen(PGresult* r) {
  Ergebnis e(r);
  const auto status = PQresultStatus(r);  // a null result counts as fatal
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return e;
  const char* feld = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const std::string zustand = feld ? feld : "";
  if (PQstatus(conn_) != CONNECTION_OK || abgebrochen(zustand)) {
    if (zustand.empty()) throw Abgebrochen{false, PQerrorMessage(conn_)};
    throw Abgebrochen{true, "SQLSTATE " + zustand};
  }
  if (zustand.starts_with("23")) throw Konflikt{};
  // The server's message may quote the values of the row: only the state
  // goes into the error, which the service logs.
  throw SpeicherFehler("[konto] postgres refused a statement (SQLSTATE " + zustand + ")");
}

Pool::Pool(std::string url, int groesse) : url_(std::move(url)), reihe_(static_cast<size_t>(groesse)) {
  // The place the first connection takes.
  reihe_.nehmen();
  try {
    reihe_.zurueckgeben(verbinden());
  } catch (const Abgebrochen& a) {
    throw SpeicherFehler("[konto] postgres: " + a.grund);
  }
}

Pool::~Pool() = default;

void Pool::transaktion(const std::function<void(Verbindung&)>& arbeit) { mit_verbindung(Art::Transaktion, arbeit); }

void Pool::einzeln(const std::function<void(Verbindung&)>& arbeit) { mit_verbindung(Art::Einzeln, arbeit); }

void Pool::lesen(const std::function<void(Verbindung&)>& arbeit) { mit_verbindung(Art::Lesen, arbeit); }

void Pool::mit_verbindung(Art art, const std::function<void(Verbindung&)>& arbeit) {
  const bool in_transaktion = art == Art::Transaktion;
  const auto frist = std::chrono::steady_clock::now() + WARTEN;
  auto pause = std::chrono::milliseconds(20);
  auto warten = [&](const Abgebrochen& a) {
    if (std::chrono::steady_clock::now() + pause > frist) throw SpeicherFehler("[konto] postgres: " + a.grund);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, PAUSE_HOECHSTENS);
  };
  for (;;) {
    std::unique_ptr<Verbindung> v;
    try {
      v = ausleihen();
    } catch (const Abgebrochen& a) {
      warten(a);  // no connection: nothing was sent yet
      continue;
    }
    bool beim_commit = false;
    try {
      if (in_transaktion) v->ausfuehren("BEGIN");
      arbeit(*v);
      beim_commit = in_transaktion;
      if (in_transaktion) v->ausfuehren("COMMIT");
      zurueckgeben(std::move(v));
      return;
    } catch (const Abgebrochen& a) {
      verwerfen(std::move(v));
      const bool ungewiss = !a.vom_server && (beim_commit || art == Art::Einzeln);
      if (ungewiss) throw SpeicherFehler("[konto] postgres: connection lost, the change may or may not stand: " + a.grund);
      warten(a);
    } catch (...) {
      if (PQtransactionStatus(v->roh()) != PQTRANS_IDLE) PQclear(PQexec(v->roh(), "ROLLBACK"));
      zurueckgeben(std::move(v));
      throw;
    }
  }
}

std::unique_ptr<Verbindung> Pool::ausleihen() {
  auto v = reihe_.nehmen();
  if (!v) {
    try {
      return verbinden();
    } catch (...) {
      reihe_.platz_frei();
      throw;
    }
  }
  if (!lebt(v->roh())) {
    PQreset(v->roh());
    v->neu_verbunden();
    if (PQstatus(v->roh()) != CONNECTION_OK) {
      Abgebrochen a{false, PQerrorMessage(v->roh())};
      verwerfen(std::move(v));
      throw a;
    }
  }
  return v;
}

void Pool::zurueckgeben(std::unique_ptr<Verbindung> v) { reihe_.zurueckgeben(std::move(v)); }

void Pool::verwerfen(std::unique_ptr<Verbindung> v) {
  v.reset();
  reihe_.platz_frei();
}

std::unique_ptr<Verbindung> Pool::verbinden() {
  // Keywords before the URL are defaults it may override.
  // Notices (a table that exists already) would go to standard error.
  const char* namen[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
  const char* werte[] = {"5", "quorvel-konto", "-c client_min_messages=warning", url_.c_str(), nullptr};
  auto v = std::make_unique<Verbindung>(PQconnectdbParams(namen, werte, 1));
  if (PQstatus(v->roh()) != CONNECTION_OK) throw Abgebrochen{false, PQerrorMessage(v->roh())};
  // The server's goodbye at a restart is handled, not printed.
  PQsetNoticeProcessor(v->roh(), [](void*, const char*) {}, nullptr);
  return v;
}

}  // namespace quorvel::konto::speicher::pg
