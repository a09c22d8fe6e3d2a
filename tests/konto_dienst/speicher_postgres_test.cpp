#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "postgres_server.h"
#include "speicher_postgres.h"
#include "konto/speicher/schema.h"
#include "speicher_alt.h"
#include "speicher_suite.h"

namespace quorvel::konto::speicher::testing {

using quorvel::testing::PostgresServer;

PostgresLauf& postgres() {
  static PostgresLauf lauf = [] {
    PostgresLauf l;
    l.server = PostgresServer::start(l.warum_nicht);
    return l;
  }();
  return lauf;
}

std::string frische_datenbank() {
  auto& lauf = postgres();
  if (!lauf.server) throw SpeicherFehler(lauf.warum_nicht);
  std::string warum;
  auto url = lauf.server->new_database(warum);
  if (url.empty()) throw SpeicherFehler("no database for the test: " + warum);
  return url;
}

bool warten_bis(const std::function<bool()>& erfuellt) {
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!erfuellt()) {
    if (std::chrono::steady_clock::now() > frist) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace {

// A database of its own for each test; under CI the reason it has none
// fails the test instead of skipping it.
SpeicherFabrik postgres_fabrik() {
  return SpeicherFabrik{"Postgres", frische_datenbank, [](const std::string& url) { return oeffnen(url, {}); },
                        [] {
                          auto& lauf = postgres();
                          return lauf.server || quorvel::testing::postgres_required() ? std::string()
                                                                                      : lauf.warum_nicht;
                        },
                        [](const std::string& url, const std::string& tabelle) -> int64_t {
                          PGconn* c = PQconnectdb(url.c_str());
                          PGresult* r = PQexec(c, ("SELECT COUNT(*) FROM " + tabelle).c_str());
                          const int64_t n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::stoll(PQgetvalue(r, 0, 0)) : -1;
                          PQclear(r);
                          PQfinish(c);
                          return n;
                        }};
}

INSTANTIATE_TEST_SUITE_P(Postgres, SpeicherTest, ::testing::Values(postgres_fabrik()), fabrik_name);

class PostgresSpeicher : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORVEL_SKIP_WITHOUT_POSTGRES(postgres().server, postgres().warum_nicht);
    url_ = frische_datenbank();
  }
  PostgresServer& server() { return *postgres().server; }

  // Runs one statement of the test's own, outside the store.
  void sql(const std::string& text) {
    PGconn* c = PQconnectdb(url_.c_str());
    PGresult* r = PQexec(c, text.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
  }

  std::string url_;
};

Konto konto(const std::string& id) {
  Konto k;
  k.id = id;
  k.email = id + "@x.example";
  k.email_norm = k.email;
  k.passwort_hash = "$argon2id$x";
  k.einstellungen = "{}";
  return k;
}

TEST_F(PostgresSpeicher, RefusesADatabaseOfANewerSchema) {
  oeffnen(url_, {}).reset();
  sql("UPDATE schema_stand SET version = 999");
  EXPECT_THROW(oeffnen(url_, {}), SpeicherFehler);
}

// The data sets kept before they were bound to a generation belong to the
// generation on record after the upgrade.
TEST_F(PostgresSpeicher, AnUpgradePutsTheKeptDataSetsIntoTheGenerationOnRecord) {
  alter_stand_anlegen([&](const std::string& text) { sql(text); }, "BIGSERIAL PRIMARY KEY");
  sql("CREATE TABLE schema_stand (version INTEGER NOT NULL); INSERT INTO schema_stand VALUES (" +
      std::to_string(VOR_DATEN_GENERATION) + ")");

  auto s = oeffnen(url_, {});
  EXPECT_EQ(s->schema_version(), static_cast<int>(schema::VERSION));
  ASSERT_TRUE(s->sync_blob("a", 3, "dict"));
  EXPECT_EQ(s->sync_blob("a", 3, "dict")->blob, "{\"w\":1}");
  EXPECT_EQ(s->sync_blob("a", 3, "dict")->updated_at, 40);
  EXPECT_TRUE(s->sync_blob("a", 3, "history"));
  EXPECT_FALSE(s->sync_blob("a", 4, "dict"));
  EXPECT_EQ(s->sync_blob("b", 0, "stats")->blob, "{}");
  EXPECT_EQ(s->sync_zustimmung("a").generation, 3);
}

TEST_F(PostgresSpeicher, TextWithANulByteIsRefusedNotCutShort) {
  auto s = oeffnen(url_, {});
  ASSERT_TRUE(s->konto_anlegen(konto("a")));
  EXPECT_THROW(s->konto_nach_email(std::string("a@x.example\0b", 13)), SpeicherFehler);
  Konto b = konto("b");
  b.email_norm = std::string("a@x.example\0b", 13);
  EXPECT_THROW(s->konto_anlegen(b), SpeicherFehler);
  EXPECT_FALSE(s->konto("b"));
}

TEST_F(PostgresSpeicher, InstancesStartingTogetherMigrateOnce) {
  constexpr int N = 6;
  std::vector<std::unique_ptr<Speicher>> instanzen(N);
  {
    std::vector<std::jthread> starts;
    for (int i = 0; i < N; ++i) starts.emplace_back([&, i] { instanzen[i] = oeffnen(url_, {}); });
  }
  for (auto& s : instanzen) EXPECT_EQ(s->schema_version(), static_cast<int>(schema::VERSION));
  ASSERT_TRUE(instanzen[0]->konto_anlegen(konto("a")));
  EXPECT_TRUE(instanzen[N - 1]->konto("a"));
}

TEST_F(PostgresSpeicher, AWrongAddressIsReportedAtOpening) {
  EXPECT_THROW(oeffnen("postgresql://postgres@127.0.0.1:1/none", {}), SpeicherFehler);
}

// The server restarts while requests run: the ones caught in it fail as
// unavailable or wait for it, none gives a wrong answer, and the next ones
// succeed on the same store without reopening it.
TEST_F(PostgresSpeicher, ARestartUnderLoadIsRiddenOut) {
  auto s = oeffnen(url_, {});
  ASSERT_TRUE(s->konto_anlegen(konto("a")));
  std::atomic<bool> ende{false};
  std::atomic<int> erfolge{0};
  std::atomic<int> falsche{0};
  {
    std::vector<std::jthread> last;
    for (int t = 0; t < 6; ++t) {
      last.emplace_back([&, t] {
        for (int i = 0; !ende; ++i) {
          try {
            const std::string id = "k" + std::to_string(t) + "-" + std::to_string(i);
            if (!s->konto_anlegen(konto(id)) || !s->konto(id) || !s->konto("a")) ++falsche;
            ++erfolge;
          } catch (const SpeicherFehler&) {
            // unavailable while the server was away
          }
        }
      });
    }
    Anhalten anhalten{ende};
    ASSERT_TRUE(warten_bis([&] { return erfolge >= 50; }));
    ASSERT_TRUE(server().restart());
    const int davor = erfolge;
    ASSERT_TRUE(warten_bis([&] { return erfolge >= davor + 50; }));
  }
  EXPECT_EQ(falsche, 0);
  EXPECT_TRUE(s->konto_anlegen(konto("b")));
  EXPECT_EQ(s->konto("b")->email, "b@x.example");
}

TEST_F(PostgresSpeicher, AnIdleStoreReconnectsAfterARestart) {
  auto s = oeffnen(url_, {});
  ASSERT_TRUE(s->konto_anlegen(konto("a")));
  ASSERT_TRUE(server().restart());
  EXPECT_TRUE(s->konto("a"));
  EXPECT_EQ(s->zaehlen("x", 10, 60).anzahl, 1);
}

}  // namespace
}  // namespace quorvel::konto::speicher::testing
