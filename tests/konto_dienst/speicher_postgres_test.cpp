#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

// A writer's commits as a test holds them, passed or held until let go,
// and how many rotations wait behind the one being committed; one writer,
// so that every rotation joins the same queue.
class Commits {
 public:
  PostgresNaehte naehte() {
    PostgresNaehte n;
    n.vor_commit = [this] {
      std::unique_lock lock(m_);
      if (!halten_) return;
      im_commit_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return !halten_; });
    };
    n.eingereiht = [this](size_t k) {
      std::lock_guard lock(m_);
      wartend_ = k;
      cv_.notify_all();
    };
    n.schreiber = 1;
    return n;
  }
  void halten(bool ja) {
    std::lock_guard lock(m_);
    halten_ = ja;
    cv_.notify_all();
  }
  // Bounded, so a writer that never commits fails the test instead of hanging it.
  bool warten_auf_commit() { return warten([&] { return im_commit_; }); }
  bool warten_auf_wartende(size_t n) { return warten([&] { return wartend_ == n; }); }

 private:
  bool warten(const std::function<bool()>& erfuellt) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(60), erfuellt);
  }

  std::mutex m_;
  std::condition_variable cv_;
  bool halten_ = false;
  bool im_commit_ = false;
  size_t wartend_ = 0;
};

// Rotations that reach the writer while it commits wait and go out in the
// next group together: `drehen(i)` runs rotation i on a thread of its own,
// the first alone, which the writer holds where it would commit.
struct Gruppe {
  Commits& commits;
  std::vector<std::jthread> faeden;
  template <class F>
  bool bilden(int n, F drehen) {
    commits.halten(true);
    faeden.emplace_back([=] { drehen(0); });
    if (!commits.warten_auf_commit()) return false;
    for (int i = 1; i < n; ++i) faeden.emplace_back([=] { drehen(i); });
    return commits.warten_auf_wartende(static_cast<size_t>(n - 1));
  }
  void loslassen() {
    commits.halten(false);
    faeden.clear();
  }
};

void sitzung_mit_token(Speicher& s, const std::string& nr, const std::string& token) {
  ASSERT_TRUE(s.konto_anlegen(konto("k" + nr)));
  Sitzung sitzung;
  sitzung.id = "s" + nr;
  sitzung.konto_id = "k" + nr;
  sitzung.fingerprint = "fp" + nr;
  s.sitzung_anlegen(sitzung, token);
}

// An answered rotation must survive a power cut: when the commit of its
// group fails, every rotation of that group is refused, none hands out its
// successor, and every old token is still the live one afterwards.
TEST_F(PostgresSpeicher, AFailedCommitRefusesEveryRotationOfItsGroupAndNoneStands) {
  constexpr int N = 4;
  Commits commits;
  auto s = oeffne_postgres(url_, commits.naehte());
  for (int i = 0; i < N; ++i) sitzung_mit_token(*s, std::to_string(i), "alt" + std::to_string(i));
  // The server refuses the commit itself, as it would a write it cannot
  // make durable, while the table has a row.
  sql("CREATE TABLE commit_fehler (x INTEGER);"
      "CREATE FUNCTION commit_pruefen() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF EXISTS (SELECT 1 FROM commit_fehler) THEN RAISE EXCEPTION 'no commit'; END IF; RETURN NULL; END $$;"
      "CREATE CONSTRAINT TRIGGER beim_commit AFTER INSERT ON refresh_tokens DEFERRABLE INITIALLY DEFERRED "
      "FOR EACH ROW EXECUTE FUNCTION commit_pruefen()");
  enum Ausgang { Offen, Abgelehnt, Token };
  std::vector<std::atomic<int>> ausgang(N);
  Gruppe gruppe{commits, {}};
  ASSERT_TRUE(gruppe.bilden(N, [&](int i) {
    try {
      s->erneuern("alt" + std::to_string(i), "neu" + std::to_string(i), "g", "", 50);
      ausgang[i] = Token;
    } catch (const SpeicherFehler&) {
      ausgang[i] = Abgelehnt;
    }
  }));
  sql("INSERT INTO commit_fehler VALUES (1)");
  // Nothing is answered while its commit has not returned.
  for (int i = 0; i < N; ++i) EXPECT_EQ(ausgang[i], Offen) << i;
  gruppe.loslassen();
  for (int i = 0; i < N; ++i) EXPECT_EQ(ausgang[i], Abgelehnt) << i;

  sql("DELETE FROM commit_fehler");
  for (int i = 0; i < N; ++i) {
    EXPECT_FALSE(s->sitzung_des_tokens("neu" + std::to_string(i))) << i;
    EXPECT_EQ(s->erneuern("alt" + std::to_string(i), "neu" + std::to_string(i), "g", "", 60).art,
              Erneuerung::Art::Gedreht)
        << i;
  }
}

// What a rotation finds does not depend on the others of its group: each
// gets the outcome it would get alone, in the order they came. When one of
// them fails, nothing of the group was committed and each runs again on
// its own: the failing one is refused, the others get their outcomes.
TEST_F(PostgresSpeicher, EachRotationOfAGroupGetsItsOwnOutcomeAndAFailingOneTakesNoOtherWithIt) {
  using Art = Erneuerung::Art;
  for (const bool mit_fehler : {false, true}) {
    SCOPED_TRACE(mit_fehler ? "one rotation fails" : "all succeed");
    url_ = frische_datenbank();
    Commits commits;
    auto s = oeffne_postgres(url_, commits.naehte());
    sitzung_mit_token(*s, "0", "vorne");
    sitzung_mit_token(*s, "1", "lebt");
    sitzung_mit_token(*s, "2", "verbraucht");
    ASSERT_EQ(s->erneuern("verbraucht", "danach", "g2", "", 10).art, Art::Gedreht);
    sitzung_mit_token(*s, "3", "beendet");
    s->sitzung_beenden("s3", 11);
    sitzung_mit_token(*s, "4", "mit-stand");
    sitzung_mit_token(*s, "5", "scheitert");
    sql("CREATE FUNCTION boese() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$;"
        "CREATE TRIGGER boese BEFORE INSERT ON refresh_tokens FOR EACH ROW WHEN (NEW.hash = 'boese') "
        "EXECUTE FUNCTION boese()");

    struct Fall {
      std::string alt, neu;
      bool mit_stand = false;
    };
    std::vector<Fall> faelle = {{"vorne", "vorne-neu"},     {"lebt", "lebt-neu"},  {"verbraucht", "anders"},
                                {"unbekannt", "egal"},      {"beendet", "b-neu"}, {"mit-stand", "m-neu", true},
                                {"lebt", "lebt-neu"}};
    if (mit_fehler) faelle.push_back({"scheitert", "boese"});
    const int n = static_cast<int>(faelle.size());
    std::vector<Erneuerung> e(faelle.size());
    std::vector<std::optional<Konto>> konten(faelle.size());
    std::vector<std::atomic<bool>> refused(faelle.size());
    Gruppe gruppe{commits, {}};
    ASSERT_TRUE(gruppe.bilden(n, [&](int i) {
      const auto& f = faelle[i];
      try {
        if (f.mit_stand) {
          auto r = s->erneuern_und_lesen(f.alt, f.neu, "g", "3.0", 20, {{"", ""}});
          e[i] = r.erneuerung;
          konten[i] = r.konto;
        } else {
          e[i] = s->erneuern(f.alt, f.neu, "g", "3.0", 20);
        }
      } catch (const SpeicherFehler&) {
        refused[i] = true;
      }
    }));
    gruppe.loslassen();

    for (int i = 0; i + 1 < n; ++i) EXPECT_FALSE(refused[i]) << faelle[i].alt;
    EXPECT_EQ(e[0].art, Art::Gedreht);
    EXPECT_EQ(e[2].art, Art::Verbraucht);
    EXPECT_EQ(e[2].nachfolger_hash, "danach");
    EXPECT_EQ(e[2].nachfolger_geheim, "g2");
    EXPECT_EQ(e[3].art, Art::Unbekannt);
    EXPECT_EQ(e[4].art, Art::Beendet);
    EXPECT_EQ(e[5].art, Art::Gedreht);
    ASSERT_TRUE(konten[5]);
    EXPECT_EQ(konten[5]->id, "k4");
    // The same token twice: one rotates it, the other finds it consumed
    // by the first, with the successor both proposed.
    const auto& einer = e[1].art == Art::Gedreht ? e[6] : e[1];
    EXPECT_EQ(std::count_if(e.begin(), e.end(), [](const Erneuerung& x) { return x.sitzung_id == "s1"; }), 2);
    EXPECT_TRUE((e[1].art == Art::Gedreht) != (e[6].art == Art::Gedreht));
    EXPECT_EQ(einer.art, Art::Verbraucht);
    EXPECT_EQ(einer.nachfolger_hash, "lebt-neu");
    EXPECT_EQ(refused[n - 1].load(), mit_fehler);

    // What was answered as rotated stands.
    for (const auto& [token, sitzung] : std::vector<std::pair<std::string, std::string>>{
             {"vorne-neu", "s0"}, {"lebt-neu", "s1"}, {"m-neu", "s4"}})
      EXPECT_EQ(s->sitzung_des_tokens(token), sitzung) << token;
    EXPECT_FALSE(s->sitzung_des_tokens("anders"));
    EXPECT_FALSE(s->sitzung_des_tokens("boese"));
    EXPECT_EQ(s->sitzung("s4")->app_version, "3.0");
    if (mit_fehler) {
      EXPECT_EQ(s->erneuern("scheitert", "gut", "g", "", 30).art, Art::Gedreht);
    }
  }
}

// A group sent at once may be larger than what the connection buffers in
// either direction: the server writes answers while it still reads, and
// neither side may wait for the other to read first.
TEST_F(PostgresSpeicher, AGroupLargerThanTheConnectionsBuffersGoesThroughWhole) {
  constexpr int N = 100;
  const std::string gross(64 * 1024, 'g');
  Commits commits;
  auto s = oeffne_postgres(url_, commits.naehte());
  // Consumed tokens, each with a large sealed successor that a later use
  // gets back.
  for (int i = 0; i < N; ++i) {
    const std::string nr = std::to_string(i);
    sitzung_mit_token(*s, nr, "alt" + nr);
    ASSERT_EQ(s->erneuern("alt" + nr, "neu" + nr, gross + nr, "", 10).art, Erneuerung::Art::Gedreht);
  }
  std::vector<Erneuerung> e(N);
  Gruppe gruppe{commits, {}};
  ASSERT_TRUE(gruppe.bilden(N, [&](int i) {
    const std::string nr = std::to_string(i);
    e[i] = s->erneuern("alt" + nr, "anders" + nr, gross, "", 20);
  }));
  gruppe.loslassen();
  for (int i = 0; i < N; ++i) {
    EXPECT_EQ(e[i].art, Erneuerung::Art::Verbraucht) << i;
    EXPECT_EQ(e[i].nachfolger_geheim, gross + std::to_string(i)) << i;
  }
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
