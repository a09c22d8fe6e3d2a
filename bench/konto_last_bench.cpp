#include <httplib.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "konto/dienst.h"
#include "konto/dienst_intern.h"
#include "konto/http_server.h"
#include "konto/krypto.h"
#include "konto/speicher/speicher.h"
#include "http_last.h"
#include "kurzlauf.h"
#include "postgres_server.h"

// The account service under 100 clients at once on loopback: token refresh
// and the legal status, each against a bare handler on the service's own
// HTTP handling that answers a fixed body of the same size without
// storage, on SQLite and on PostgreSQL; then the store's share of a
// refresh. Prints the figures and the ratios in one run, and the CPU time
// a request took: this process's (the clients and the service) and the
// database server's.
namespace {

namespace fs = std::filesystem;
using quorvel::bench::Messung;
using namespace quorvel::konto;

constexpr int CLIENTS = 100;
const int JE_CLIENT = quorvel::bench::kurzlauf() ? 10 : 40;
constexpr double ZIEL = 3.0;
constexpr double P99_ZIEL_MS = 100;

// One account and session per client, put straight into the store: signing
// them up over HTTP would meet the service's own limits per address.
std::vector<std::string> sitzungen_anlegen(speicher::Speicher& s) {
  std::vector<std::string> tokens;
  for (int c = 0; c < CLIENTS; ++c) {
    speicher::Konto k;
    k.id = "bench" + std::to_string(c);
    k.email = k.email_norm = k.id + "@bench.example";
    k.passwort_hash = "-";
    k.bestaetigt = true;
    k.einstellungen = "{}";
    k.totp_reserve = "[]";
    s.konto_anlegen(k);
    speicher::Sitzung sitzung;
    sitzung.id = "s-" + k.id;
    sitzung.konto_id = k.id;
    tokens.push_back(krypto::zufall_token());
    s.sitzung_anlegen(sitzung, krypto::token_hash(tokens.back()));
  }
  return tokens;
}

// The database server's main process, once it runs: its backends are its
// children.
pid_t postmaster = 0;

// Seconds on a CPU, from the scheduler's count in nanoseconds.
double cpu_s(const std::string& pid) {
  std::ifstream datei("/proc/" + pid + "/schedstat");
  double ns = 0;
  datei >> ns;
  return ns / 1e9;
}

// The parent of process `pid` (0 when it cannot be read), from
// "pid (name) state ppid ...": the name may hold spaces and parentheses.
pid_t eltern_von(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string zeile;
  std::getline(stat, zeile);
  const auto klammer = zeile.rfind(')');
  if (pid.empty() || klammer == std::string::npos) return 0;
  std::istringstream rest(zeile.substr(klammer + 1));
  std::string zustand;
  long ppid = 0;
  rest >> zustand >> ppid;
  return static_cast<pid_t>(ppid);
}

// The first field of a query's first row, empty when there is none.
std::string ein_wert(PGconn* c, const char* sql) {
  PGresult* r = PQexec(c, sql);
  std::string wert = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  return wert;
}

struct Rechenzeit {
  double prozess_s = 0;
  double datenbank_s = 0;
};

// The database's share is its main process and every backend alive now;
// the pool's connections stay open, so their backends live through a run.
Rechenzeit rechenzeit() {
  Rechenzeit r;
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  r.prozess_s = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  if (postmaster <= 0) return r;
  r.datenbank_s = cpu_s(std::to_string(postmaster));
  std::error_code fehler;
  for (const auto& eintrag : fs::directory_iterator("/proc", fehler)) {
    const std::string pid = eintrag.path().filename();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (eltern_von(pid) == postmaster) r.datenbank_s += cpu_s(pid);
  }
  return r;
}

Rechenzeit seit(const Rechenzeit& vorher) {
  const Rechenzeit jetzt = rechenzeit();
  return {jetzt.prozess_s - vorher.prozess_s, jetzt.datenbank_s - vorher.datenbank_s};
}

void cpu_drucken(const std::string& name, const Messung& m, const Rechenzeit& cpu) {
  const double n = m.anfragen > 0 ? static_cast<double>(m.anfragen) : 1;
  std::printf("%-34s CPU a request: this process %5.0f us, the database %5.0f us, together %5.0f us\n", name.c_str(),
              1e6 * cpu.prozess_s / n, 1e6 * cpu.datenbank_s / n, 1e6 * (cpu.prozess_s + cpu.datenbank_s) / n);
}

// The server's main process: the parent of the backend serving `url`.
pid_t postmaster_von(const std::string& url) {
  PGconn* c = PQconnectdb(url.c_str());
  const std::string backend = ein_wert(c, "SELECT pg_backend_pid()");
  PQfinish(c);
  return eltern_von(backend);
}

// How many of a run's row updates PostgreSQL made in place (HOT: no new
// index entries, the row stays on its page), per table the rotation
// changes. Read once the service's connections are gone: a backend hands
// its counts over when it ends.
void hot_drucken(const std::string& name, const std::string& url) {
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::printf("%-34s updates in place (HOT): not read (%s)\n", name.c_str(), PQerrorMessage(c));
    PQfinish(c);
    return;
  }
  for (int i = 0; i < 500 && ein_wert(c, "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                  "pid <> pg_backend_pid()") != "0";
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  PGresult* r = PQexec(c,
                       "SELECT relname, n_tup_upd, n_tup_hot_upd FROM pg_stat_user_tables "
                       "WHERE relname IN ('refresh_tokens', 'sitzungen') ORDER BY relname");
  std::string zeile;
  for (int z = 0; PQresultStatus(r) == PGRES_TUPLES_OK && z < PQntuples(r); ++z)
    zeile += std::string(z == 0 ? "" : ", ") + PQgetvalue(r, z, 0) + " " + PQgetvalue(r, z, 2) + " of " +
             PQgetvalue(r, z, 1);
  PQclear(r);
  PQfinish(c);
  std::printf("%-34s updates in place (HOT): %s\n", name.c_str(), zeile.c_str());
}

nlohmann::json refresh_koerper(const std::string& token) {
  return {{"refresh", token}, {"next_refresh", krypto::zufall_token()}, {"app_version", "1.0.0"}};
}

struct Lauf {
  Messung refresh;
  Messung status;
  Rechenzeit refresh_cpu;
  Rechenzeit status_cpu;
  size_t refresh_groesse = 0;
  size_t status_groesse = 0;
};

Lauf messen(const std::string& ort, const fs::path& ordner) {
  std::vector<std::string> refresh = sitzungen_anlegen(*speicher::oeffnen(ort, ordner));
  std::vector<std::string> access(CLIENTS);
  Einstellungen e;
  e.datenordner = ordner;
  e.speicher_ort = ort;
  // Every bench client comes from 127.0.0.1: the cap per address would
  // count them as one flood.
  e.verbindungen_je_adresse = 2 * CLIENTS;
  Dienst dienst(e);
  const int port = dienst.starten();
  Lauf lauf;
  std::atomic<size_t> refresh_groesse{0};
  std::atomic<size_t> status_groesse{0};
  const Rechenzeit vor_refresh = rechenzeit();
  lauf.refresh = quorvel::bench::last(port, CLIENTS, JE_CLIENT, [&](int c, httplib::Client& http) {
    // Sent again unchanged: the same proposed successor gets the same answer.
    const std::string koerper = refresh_koerper(refresh[c]).dump();
    auto r = quorvel::bench::einmal_wiederholt([&] { return http.Post("/refresh", koerper, "application/json"); });
    if (!r || r->status != 200) return false;
    auto antwort = nlohmann::json::parse(r->body, nullptr, false);
    if (!antwort.is_object() || !antwort.contains("refresh")) return false;
    refresh[c] = antwort["refresh"];
    access[c] = antwort["access"];
    refresh_groesse = r->body.size();
    return true;
  });
  lauf.refresh_cpu = seit(vor_refresh);
  const Rechenzeit vor_status = rechenzeit();
  lauf.status = quorvel::bench::last(port, CLIENTS, JE_CLIENT, [&](int c, httplib::Client& http) {
    auto r = quorvel::bench::einmal_wiederholt(
        [&] { return http.Get("/legal/status?lang=de", {{"Authorization", "Bearer " + access[c]}}); });
    if (!r || r->status != 200) return false;
    status_groesse = r->body.size();
    return true;
  });
  lauf.status_cpu = seit(vor_status);
  dienst.anhalten();
  lauf.refresh_groesse = refresh_groesse;
  lauf.status_groesse = status_groesse;
  return lauf;
}

// The service's own HTTP handling (body limits, JSON parsing, routing,
// the JSON answer written) on the same server, with a handler that
// answers a fixed body of the given size and touches no storage.
const nlohmann::json* fest_antwort = nullptr;

Messung bare(const fs::path& ordner, size_t groesse, bool post, Rechenzeit& cpu) {
  // {"x":"..."} written out is 8 bytes more than its text.
  const nlohmann::json antwort = {{"x", std::string(groesse > 8 ? groesse - 8 : 0, 'x')}};
  fest_antwort = &antwort;
  Einstellungen e;
  e.datenordner = ordner;
  Kontext k{e, speicher::oeffnen("", ordner), Schluesselring::laden(ordner / "signatur.key"), Post(e), "",
            Postfach::laden(ordner / "postfach.key"), {}, {}};
  quorvel::konto::HttpGrenzen grenzen;
  grenzen.je_adresse = 2 * CLIENTS;
  quorvel::konto::HttpServer server(grenzen);
  const Handler fest = [](Kontext&, const Anfrage&) { return Antwort{200, *fest_antwort}; };
  pfade_einrichten(server, k, {{"GET", "/fest", fest}, {"POST", "/fest", fest}});
  const int port = server.binden("127.0.0.1", 0);
  std::jthread lauscher([&] { server.listen_after_bind(); });
  const std::string koerper = refresh_koerper(krypto::zufall_token()).dump();
  const Rechenzeit vorher = rechenzeit();
  auto m = quorvel::bench::last(port, CLIENTS, JE_CLIENT, [&](int, httplib::Client& http) {
    auto r = quorvel::bench::einmal_wiederholt(
        [&] { return post ? http.Post("/fest", koerper, "application/json") : http.Get("/fest?lang=de"); });
    return r && r->status == 200 && r->body.size() == groesse;
  });
  cpu = seit(vorher);
  server.stop();
  lauscher.join();
  server.anhalten();
  return m;
}

// The PostgreSQL store's writers, heard just before each commit of a
// group (or each rotation that came alone): how many groups a run wrote,
// and how long a writer took from one commit to its next, its cycle.
// Under this load a writer is never idle, so a cycle over the rotations of
// its group is what one rotation costs the writer's backend and thread.
class Schreibtakt {
 public:
  void neu() {
    gruppen_ = 0;
    abstand_ns_ = 0;
    abstaende_ = 0;
    ++lauf_;
  }
  void vor_commit() {
    // Per writer thread: its last commit in the current run.
    thread_local int lauf = -1;
    thread_local std::chrono::steady_clock::time_point letzter;
    const auto jetzt = std::chrono::steady_clock::now();
    if (lauf == lauf_) {
      abstand_ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(jetzt - letzter).count();
      ++abstaende_;
    }
    lauf = lauf_;
    letzter = jetzt;
    ++gruppen_;
  }
  // One line for the run just measured; none for a store without writers.
  std::string zeile(const std::string& name, const Messung& m) const {
    if (gruppen_ == 0 || abstaende_ == 0) return "";
    const double je_gruppe = static_cast<double>(m.anfragen) / static_cast<double>(gruppen_);
    const double takt_ms = static_cast<double>(abstand_ns_) / static_cast<double>(abstaende_) / 1e6;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%-34s writers: %ld groups, %.1f rotations a group, a commit every %.2f ms, %.0f us a rotation\n",
                  name.c_str(), static_cast<long>(gruppen_), je_gruppe, takt_ms, 1e3 * takt_ms / je_gruppe);
    return text;
  }

 private:
  std::atomic<int> lauf_{0};
  std::atomic<int64_t> gruppen_{0};
  std::atomic<int64_t> abstand_ns_{0};
  std::atomic<int64_t> abstaende_{0};
};

// Where a refresh's time goes in the store: the rotation, and the reads
// of the answer (the account, its word counts), each under the same load
// straight on the store, without HTTP; then both in the one call that a
// refresh makes. On PostgreSQL with the writers' cycles for each.
void speicher_anteile(const std::string& name, const std::string& ort, const fs::path& ordner) {
  Schreibtakt takt;
  speicher::PostgresNaehte naehte;
  naehte.vor_commit = [&] { takt.vor_commit(); };
  auto s = ort.empty() ? speicher::oeffnen(ort, ordner) : speicher::oeffne_postgres(ort, naehte);
  std::vector<std::string> tokens = sitzungen_anlegen(*s);
  const std::vector<std::pair<std::string, std::string>> spannen = {
      {"", ""}, {"2026-01-01", "2026-01-01"}, {"2025-12-29", "2026-01-04"}, {"2026-01-01", "2026-01-01"}};
  takt.neu();
  const Rechenzeit vor_drehen = rechenzeit();
  const auto drehen = quorvel::bench::gleichzeitig(CLIENTS, JE_CLIENT, [&](int c, int) {
    const std::string neu = krypto::zufall_token();
    const auto e = s->erneuern(krypto::token_hash(tokens[c]), krypto::token_hash(neu), "-", "1.0.0", 1000);
    tokens[c] = neu;
    return e.art == speicher::Erneuerung::Art::Gedreht;
  });
  const Rechenzeit drehen_cpu = seit(vor_drehen);
  const std::string drehen_takt = takt.zeile(name + " store: rotation", drehen);
  const auto lesen = quorvel::bench::gleichzeitig(CLIENTS, JE_CLIENT, [&](int c, int) {
    const std::string id = "bench" + std::to_string(c);
    return s->konto(id) && s->wortstand(id, spannen).woerter.size() == 4;
  });
  takt.neu();
  const auto zusammen = quorvel::bench::gleichzeitig(CLIENTS, JE_CLIENT, [&](int c, int) {
    const std::string neu = krypto::zufall_token();
    const auto r =
        s->erneuern_und_lesen(krypto::token_hash(tokens[c]), krypto::token_hash(neu), "-", "1.0.0", 1000, spannen);
    tokens[c] = neu;
    return r.erneuerung.art == speicher::Erneuerung::Art::Gedreht && r.konto && r.stand.woerter.size() == 4;
  });
  const std::string zusammen_takt = takt.zeile(name + " store: both at once", zusammen);
  quorvel::bench::drucken(name + " store: rotation", drehen);
  quorvel::bench::drucken(name + " store: answer's reads", lesen);
  quorvel::bench::drucken(name + " store: both at once", zusammen);
  cpu_drucken(name + " store: rotation", drehen, drehen_cpu);
  std::printf("%s%s", drehen_takt.c_str(), zusammen_takt.c_str());
}

fs::path ordner_machen() {
  std::string vorlage = (fs::temp_directory_path() / "quorvel-konto-bench-XXXXXX").string();
  return ::mkdtemp(vorlage.data());
}

}  // namespace

int main() {
  bool gut = true;
  // The figures depend on what else the machine runs at the time.
  std::ifstream last("/proc/loadavg");
  std::string auslastung;
  std::getline(last, auslastung);
  std::printf("%d clients, %d requests each; load average %s\n", CLIENTS, JE_CLIENT, auslastung.c_str());
  const fs::path sqlite_ordner = ordner_machen();
  const Lauf sqlite = messen("", sqlite_ordner);
  fs::remove_all(sqlite_ordner);
  quorvel::bench::drucken("SQLite    /refresh", sqlite.refresh);
  quorvel::bench::drucken("SQLite    /legal/status", sqlite.status);
  const fs::path bare_ordner = ordner_machen();
  Rechenzeit bare_refresh_cpu, bare_status_cpu;
  const Messung bare_refresh = bare(bare_ordner, sqlite.refresh_groesse, true, bare_refresh_cpu);
  const Messung bare_status = bare(bare_ordner, sqlite.status_groesse, false, bare_status_cpu);
  fs::remove_all(bare_ordner);
  quorvel::bench::drucken("bare handler, refresh-sized body", bare_refresh);
  quorvel::bench::drucken("bare handler, status-sized body", bare_status);
  cpu_drucken("SQLite    /refresh", sqlite.refresh, sqlite.refresh_cpu);
  cpu_drucken("SQLite    /legal/status", sqlite.status, sqlite.status_cpu);
  cpu_drucken("bare handler, refresh-sized body", bare_refresh, bare_refresh_cpu);
  cpu_drucken("bare handler, status-sized body", bare_status, bare_status_cpu);
  gut &= quorvel::bench::verhaeltnis("SQLite /refresh", sqlite.refresh, bare_refresh, ZIEL, P99_ZIEL_MS);
  gut &= quorvel::bench::verhaeltnis("SQLite /legal/status", sqlite.status, bare_status, ZIEL, P99_ZIEL_MS);
  const fs::path sqlite_anteile = ordner_machen();
  speicher_anteile("SQLite", "", sqlite_anteile);
  fs::remove_all(sqlite_anteile);

  std::string warum;
  // Durable commits, as SQLite's: the tests' cluster runs without fsync.
  auto pg = quorvel::testing::PostgresServer::start(warum, true);
  if (!pg) {
    std::printf("PostgreSQL: not measured, %s\n", warum.c_str());
    return gut ? 0 : 1;
  }
  const std::string url = pg->new_database(warum);
  postmaster = postmaster_von(url);
  const fs::path pg_ordner = ordner_machen();
  const Lauf postgres = messen(url, pg_ordner);
  fs::remove_all(pg_ordner);
  quorvel::bench::drucken("PostgreSQL /refresh", postgres.refresh);
  quorvel::bench::drucken("PostgreSQL /legal/status", postgres.status);
  cpu_drucken("PostgreSQL /refresh", postgres.refresh, postgres.refresh_cpu);
  cpu_drucken("PostgreSQL /legal/status", postgres.status, postgres.status_cpu);
  hot_drucken("PostgreSQL /refresh", url);
  gut &= quorvel::bench::verhaeltnis("PostgreSQL /refresh", postgres.refresh, bare_refresh, ZIEL, P99_ZIEL_MS);
  gut &= quorvel::bench::verhaeltnis("PostgreSQL /legal/status", postgres.status, bare_status, ZIEL, P99_ZIEL_MS);
  const std::string url_anteile = pg->new_database(warum);
  const fs::path pg_anteile = ordner_machen();
  speicher_anteile("PostgreSQL", url_anteile, pg_anteile);
  fs::remove_all(pg_anteile);
  std::printf("PostgreSQL / SQLite throughput: /refresh %.2fx, /legal/status %.2fx\n",
              postgres.refresh.durchsatz() / sqlite.refresh.durchsatz(),
              postgres.status.durchsatz() / sqlite.status.durchsatz());
  return gut ? 0 : 1;
}
