#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "data_folders.h"
#include "helper_process.h"
#include "speicher_postgres.h"
#include "speicher_suite.h"

// A service process killed with SIGKILL in the middle of sign-ups and
// refreshes: the store opens clean afterwards, and every sign-up and
// rotation the process had finished is there exactly once.
namespace quorvel::konto::speicher::testing {
namespace {

constexpr int FAEDEN = 4;
constexpr int QUITTUNGEN_BIS_ZUM_ENDE = 120;

// A place is a PostgreSQL URL or the SQLite data folder.
std::unique_ptr<Speicher> oeffne(const std::string& ort) {
  return ort.starts_with("postgres") ? oeffnen(ort, {}) : oeffnen("", ort);
}

// The helper: this binary started again, signing up accounts and rotating
// their tokens on several threads. After each finished step it writes a
// receipt line; once enough have come, it kills itself while the other
// threads are in the middle of theirs.
const bool LAST_HELFER = [] {
  const char* auftrag = std::getenv("QUORVEL_SPEICHER_LAST");
  if (!auftrag) return false;
  const std::string a(auftrag);
  const auto trenner = a.find('|');
  const int quittungen = ::open(a.substr(0, trenner).c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  auto s = oeffne(a.substr(trenner + 1));
  std::atomic<int> anzahl{0};
  auto quittieren = [&](const std::string& zeile) {
    const std::string z = zeile + "\n";
    if (::write(quittungen, z.data(), z.size()) != static_cast<ssize_t>(z.size())) ::_exit(4);
    if (++anzahl == QUITTUNGEN_BIS_ZUM_ENDE) ::raise(SIGKILL);
  };
  std::vector<std::jthread> faeden;
  for (int f = 0; f < FAEDEN; ++f) {
    faeden.emplace_back([&, f] {
      for (int i = 0;; ++i) {
        const std::string id = "k" + std::to_string(f) + "-" + std::to_string(i);
        Konto k;
        k.id = id;
        k.email = k.email_norm = id + "@x.example";
        k.passwort_hash = "$argon2id$x";
        k.einstellungen = "{}";
        if (!s->konto_anlegen(k)) ::_exit(5);
        Sitzung sitzung;
        sitzung.id = "s-" + id;
        sitzung.konto_id = id;
        s->sitzung_anlegen(sitzung, "t-" + id + "-0");
        quittieren("konto " + id + " " + sitzung.id + " t-" + id + "-0");
        for (int n = 1; n <= 3; ++n) {
          const std::string alt = "t-" + id + "-" + std::to_string(n - 1);
          const std::string neu = "t-" + id + "-" + std::to_string(n);
          if (s->erneuern(alt, neu, "", "", n).art != Erneuerung::Art::Gedreht) ::_exit(6);
          quittieren("dreh " + sitzung.id + " " + neu);
        }
      }
    });
  }
  faeden.clear();
  ::_exit(3);  // only when the kill never came
}();

class AbbruchTest : public ::testing::TestWithParam<Backend> {};

TEST_P(AbbruchTest, AKilledServiceLosesAndDuplicatesNothingItFinished) {
  if (GetParam().postgres) QUORVEL_SKIP_WITHOUT_POSTGRES(postgres().server, postgres().warum_nicht);
  const std::string ort =
      GetParam().postgres ? frische_datenbank() : quorvel::testing::fresh_directory("abbruch").string();
  oeffne(ort).reset();  // migrated before the helper, so the kill hits the load only
  const auto quittungen = quorvel::testing::fresh_directory("quittungen") / "liste";

  const pid_t pid = quorvel::testing::helfer_starten("QUORVEL_SPEICHER_LAST=" + quittungen.string() + "|" + ort);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "helper ended with " << status;

  if (!GetParam().postgres) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((std::filesystem::path(ort) / "konto.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* pruefung = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &pruefung, nullptr);
    ASSERT_EQ(sqlite3_step(pruefung), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(pruefung, 0)), "ok");
    sqlite3_finalize(pruefung);
    sqlite3_close(db);
  }

  // The last token each session was acknowledged with.
  std::map<std::string, std::string> letzter_token;
  std::map<std::string, std::string> konto_der_sitzung;
  std::ifstream liste(quittungen);
  for (std::string zeile; std::getline(liste, zeile);) {
    std::istringstream teile(zeile);
    std::string art, a, b, c;
    teile >> art >> a >> b;
    if (art == "konto") {
      teile >> c;
      konto_der_sitzung[b] = a;
      letzter_token[b] = c;
    } else {
      letzter_token[a] = b;
    }
  }
  ASSERT_GE(letzter_token.size(), 10u);

  auto s = oeffne(ort);
  for (const auto& [sitzung, token] : letzter_token) {
    SCOPED_TRACE(sitzung);
    const auto& konto = konto_der_sitzung[sitzung];
    ASSERT_TRUE(s->konto(konto));
    const auto aktiv = s->aktive_sitzungen(konto);
    ASSERT_EQ(aktiv.size(), 1u);
    EXPECT_EQ(aktiv[0].id, sitzung);
    // The acknowledged token is live, or the one rotation the kill cut off
    // before its receipt made a successor that is live now.
    auto e = s->erneuern(token, token + "-danach", "", "", 100);
    EXPECT_EQ(e.sitzung_id, sitzung);
    EXPECT_TRUE(e.art == Erneuerung::Art::Gedreht ||
                (e.art == Erneuerung::Art::Verbraucht && !e.nachfolger_verbraucht))
        << static_cast<int>(e.art);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, AbbruchTest, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         backend_name);

}  // namespace
}  // namespace quorvel::konto::speicher::testing
