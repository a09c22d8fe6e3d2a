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
  const std::string& name = vorbereitet(sql, n);
  return pruefen(PQexecPrepared(conn_, name.c_str(), n, zeiger.data(), nullptr, nullptr, 0));
}

const std::string& Verbindung::vorbereitet(std::string_view sql, int n) {
  auto name = vorbereitet_.find(sql);
  if (name == vorbereitet_.end()) {
    std::string neu = "k" + std::to_string(vorbereitet_.size());
    pruefen(PQprepare(conn_, neu.c_str(), std::string(sql).c_str(), n, nullptr));
    name = vorbereitet_.emplace(sql, std::move(neu)).first;
  }
  return name->second;
}

std::vector<Ergebnis> Verbindung::im_buendel(std::span<const Anweisung> anweisungen) {
  // Prepared before the pipeline, once per connection and text.
  std::vector<const std::string*> namen;
  for (const auto& a : anweisungen) {
    if (a.werte->liste().empty()) throw SpeicherFehler("[konto] postgres: a bundled statement without values");
    namen.push_back(&vorbereitet(a.sql, static_cast<int>(a.werte->liste().size())));
  }
  if (PQenterPipelineMode(conn_) != 1) throw Abgebrochen{false, PQerrorMessage(conn_)};
  bool gut = PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  std::vector<const char*> zeiger;
  for (size_t i = 0; gut && i < anweisungen.size(); ++i) {
    zeiger.clear();
    for (const auto& w : anweisungen[i].werte->liste()) zeiger.push_back(w.c_str());
    gut = PQsendQueryPrepared(conn_, namen[i]->c_str(), static_cast<int>(zeiger.size()), zeiger.data(), nullptr,
                              nullptr, 0) == 1;
  }
  // While libpq waits to send, it reads what the server answers meanwhile:
  // a group larger than the socket's buffers cannot leave both sides
  // waiting for the other to read.
  gut = gut && PQpipelineSync(conn_) == 1 && PQflush(conn_) == 0;
  // A connection that failed here is given up by the caller, pipeline and all.
  if (!gut) throw Abgebrochen{false, PQerrorMessage(conn_)};
  // BEGIN's answer, then each statement's, each followed by a null; after
  // a failure the rest come as aborted. Then the end of the pipeline.
  using Roh = std::unique_ptr<PGresult, decltype(&PQclear)>;
  std::vector<Roh> antworten;
  for (size_t i = 0; i <= anweisungen.size(); ++i) {
    Roh r(PQgetResult(conn_), &PQclear);
    if (!r) break;
    while (PGresult* mehr = PQgetResult(conn_)) PQclear(mehr);
    antworten.push_back(std::move(r));
  }
  Roh ende(antworten.size() == anweisungen.size() + 1 ? PQgetResult(conn_) : nullptr, &PQclear);
  // Short of the pipeline's end the connection cannot be used again.
  if (!ende || PQresultStatus(ende.get()) != PGRES_PIPELINE_SYNC || PQexitPipelineMode(conn_) != 1)
    throw Abgebrochen{false, PQerrorMessage(conn_)};
  std::vector<Ergebnis> ergebnisse;
  for (size_t i = 0; i < antworten.size(); ++i) {
    Ergebnis e = pruefen(antworten[i].release());
    if (i > 0) ergebnisse.push_back(std::move(e));
  }
  return ergebnisse;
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
      zurueckrollen(std::move(v));
      throw;
    }
  }
}

Ergebnis Pool::einmal(const Anweisung& anweisung) {
  std::unique_ptr<Verbindung> v;
  try {
    v = ausleihen();
  } catch (const Abgebrochen&) {
    throw NichtGebucht{};
  }
  try {
    Ergebnis e = v->ausfuehren(anweisung.sql, *anweisung.werte);
    zurueckgeben(std::move(v));
    return e;
  } catch (const Abgebrochen& a) {
    verwerfen(std::move(v));
    if (a.vom_server) throw NichtGebucht{};
    throw SpeicherFehler("[konto] postgres: connection lost, the change may or may not stand: " + a.grund);
  } catch (...) {
    zurueckrollen(std::move(v));
    throw;
  }
}

std::vector<Ergebnis> Pool::gebuendelt(std::span<const Anweisung> anweisungen,
                                       const std::function<void()>& vor_commit) {
  std::unique_ptr<Verbindung> v;
  try {
    v = ausleihen();
  } catch (const Abgebrochen&) {
    throw NichtGebucht{};
  }
  std::vector<Ergebnis> ergebnisse;
  try {
    ergebnisse = v->im_buendel(anweisungen);
  } catch (const Abgebrochen&) {
    // The open transaction ended with the connection.
    verwerfen(std::move(v));
    throw NichtGebucht{};
  } catch (...) {
    zurueckrollen(std::move(v));
    throw NichtGebucht{};
  }
  // A transaction the server aborted would answer its COMMIT with a
  // ROLLBACK that reads as success.
  if (PQtransactionStatus(v->roh()) != PQTRANS_INTRANS) {
    verwerfen(std::move(v));
    throw NichtGebucht{};
  }
  if (vor_commit) vor_commit();
  try {
    v->ausfuehren("COMMIT");
  } catch (const Abgebrochen& a) {
    verwerfen(std::move(v));
    throw SpeicherFehler("[konto] postgres: the commit of a group was cut off, its changes may or may not stand: " +
                         a.grund);
  } catch (const SpeicherFehler&) {
    zurueckrollen(std::move(v));
    throw;
  } catch (const Konflikt&) {
    zurueckrollen(std::move(v));
    throw SpeicherFehler("[konto] postgres: the commit of a group broke a constraint");
  }
  zurueckgeben(std::move(v));
  return ergebnisse;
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

void Pool::zurueckrollen(std::unique_ptr<Verbindung> v) {
  // A statement that failed on the server left the connection usable; what
  // it had begun is undone before the next borrower gets it.
  if (PQtransactionStatus(v->roh()) != PQTRANS_IDLE) PQclear(PQexec(v->roh(), "ROLLBACK"));
  zurueckgeben(std::move(v));
}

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
