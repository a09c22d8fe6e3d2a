#include <httplib.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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
// refresh. Prints the figures and the ratios in one run.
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

nlohmann::json refresh_koerper(const std::string& token) {
  return {{"refresh", token}, {"next_refresh", krypto::zufall_token()}, {"app_version", "1.0.0"}};
}

struct Lauf {
  Messung refresh;
  Messung status;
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
  lauf.status = quorvel::bench::last(port, CLIENTS, JE_CLIENT, [&](int c, httplib::Client& http) {
    auto r = quorvel::bench::einmal_wiederholt(
        [&] { return http.Get("/legal/status?lang=de", {{"Authorization", "Bearer " + access[c]}}); });
    if (!r || r->status != 200) return false;
    status_groesse = r->body.size();
    return true;
  });
  dienst.anhalten();
  lauf.refresh_groesse = refresh_groesse;
  lauf.status_groesse = status_groesse;
  return lauf;
}

// The service's own HTTP handling (body limits, JSON parsing, routing,
// the JSON answer written) on the same server, with a handler that
// answers a fixed body of the given size and touches no storage.
const nlohmann::json* fest_antwort = nullptr;

Messung bare(const fs::path& ordner, size_t groesse, bool post) {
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
  auto m = quorvel::bench::last(port, CLIENTS, JE_CLIENT, [&](int, httplib::Client& http) {
    auto r = quorvel::bench::einmal_wiederholt(
        [&] { return post ? http.Post("/fest", koerper, "application/json") : http.Get("/fest?lang=de"); });
    return r && r->status == 200 && r->body.size() == groesse;
  });
  server.stop();
  lauscher.join();
  server.anhalten();
  return m;
}

// Where a refresh's time goes in the store: the rotation, and the reads
// of the answer (the account, its word counts), each under the same load
// straight on the store, without HTTP; then both in the one call that a
// refresh makes.
void speicher_anteile(const std::string& name, const std::string& ort, const fs::path& ordner) {
  auto s = speicher::oeffnen(ort, ordner);
  std::vector<std::string> tokens = sitzungen_anlegen(*s);
  const std::vector<std::pair<std::string, std::string>> spannen = {
      {"", ""}, {"2026-01-01", "2026-01-01"}, {"2025-12-29", "2026-01-04"}, {"2026-01-01", "2026-01-01"}};
  const auto drehen = quorvel::bench::gleichzeitig(CLIENTS, JE_CLIENT, [&](int c, int) {
    const std::string neu = krypto::zufall_token();
    const auto e = s->erneuern(krypto::token_hash(tokens[c]), krypto::token_hash(neu), "-", "1.0.0", 1000);
    tokens[c] = neu;
    return e.art == speicher::Erneuerung::Art::Gedreht;
  });
  const auto lesen = quorvel::bench::gleichzeitig(CLIENTS, JE_CLIENT, [&](int c, int) {
    const std::string id = "bench" + std::to_string(c);
    return s->konto(id) && s->wortstand(id, spannen).woerter.size() == 4;
  });
  const auto zusammen = quorvel::bench::gleichzeitig(CLIENTS, JE_CLIENT, [&](int c, int) {
    const std::string neu = krypto::zufall_token();
    const auto r =
        s->erneuern_und_lesen(krypto::token_hash(tokens[c]), krypto::token_hash(neu), "-", "1.0.0", 1000, spannen);
    tokens[c] = neu;
    return r.erneuerung.art == speicher::Erneuerung::Art::Gedreht && r.konto && r.stand.woerter.size() == 4;
  });
  quorvel::bench::drucken(name + " store: rotation", drehen);
  quorvel::bench::drucken(name + " store: answer's reads", lesen);
  quorvel::bench::drucken(name + " store: both at once", zusammen);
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
  const Messung bare_refresh = bare(bare_ordner, sqlite.refresh_groesse, true);
  const Messung bare_status = bare(bare_ordner, sqlite.status_groesse, false);
  fs::remove_all(bare_ordner);
  quorvel::bench::drucken("bare handler, refresh-sized body", bare_refresh);
  quorvel::bench::drucken("bare handler, status-sized body", bare_status);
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
  const fs::path pg_ordner = ordner_machen();
  const Lauf postgres = messen(url, pg_ordner);
  fs::remove_all(pg_ordner);
  quorvel::bench::drucken("PostgreSQL /refresh", postgres.refresh);
  quorvel::bench::drucken("PostgreSQL /legal/status", postgres.status);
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
