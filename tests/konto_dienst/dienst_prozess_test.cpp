#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "data_folders.h"
#include "konto/krypto.h"
#include "platform/child_process.h"
#include "speicher_postgres.h"
#include "speicher_suite.h"

// The program quorvel-konto as a process among others: killed with SIGKILL
// while clients sign up, sign in and refresh, and left running while its
// PostgreSQL server restarts.
namespace quorvel::konto::speicher::testing {
namespace {

namespace fs = std::filesystem;

constexpr int CLIENTS = 4;
// The service allows 20 sign-ups per address and hour.
constexpr int KONTEN_JE_CLIENT = 5;
constexpr int QUITTUNGEN_BIS_ZUM_ENDE = 12;

class Dienstprozess {
 public:
  Dienstprozess(const fs::path& daten, const std::string& ort) : daten_(daten), ort_(ort) {}
  ~Dienstprozess() { toeten(); }

  // Starts the program and waits until it has told its port; 0 when not.
  int starten() {
    const fs::path port_datei = daten_ / "port";
    fs::remove(port_datei);
    platform::ChildRequest r;
    r.program = QUORVEL_KONTO_PROGRAMM;
    r.arguments = {"serve", "--data", daten_.string(), "--port-file", port_datei.string(), "--confirm-at-once"};
    if (!ort_.empty()) r.arguments.insert(r.arguments.end(), {"--db", ort_});
    r.die_with_parent = true;
    auto kind = platform::start_child(r);
    if (!kind.ok()) return 0;
    kind_ = kind.value;
    int port = 0;
    warten_bis([&] {
      std::ifstream in(port_datei);
      return (in >> port && port > 0) || kind_->exit_code().has_value();
    });
    return port;
  }
  void toeten() {
    if (!kind_) return;
    kind_->kill();
    kind_->wait(std::chrono::seconds(30));
    kind_.reset();
  }

 private:
  fs::path daten_;
  std::string ort_;
  std::shared_ptr<platform::Child> kind_;
};

// What a client was last answered for, and the request it had in flight.
struct Stand {
  std::string email;
  std::string refresh;       // the last token it was given
  std::string offen;         // a refresh body sent without an answer yet
  bool angemeldet = false;
};

nlohmann::json anmeldung(const std::string& email) {
  return {{"email", email},       {"password", "ein gutes Passwort"}, {"fingerprint", "fp-" + email},
          {"device_name", "PC"},  {"app_version", "1.0.0"},           {"kanal", "stabil"},
          {"replace", ""}};
}

std::string refresh_koerper(const std::string& token) {
  return nlohmann::json{{"refresh", token}, {"next_refresh", krypto::zufall_token()}, {"app_version", "1.0.0"}}.dump();
}

class DienstAbbruch : public ::testing::TestWithParam<Backend> {};

// Started again on the same data it opens clean, and every session a client
// was answered for is there once and keeps working.
TEST_P(DienstAbbruch, AKilledServiceKeepsEverySessionItAnswered) {
  if (GetParam().postgres) QUORVEL_SKIP_WITHOUT_POSTGRES(postgres().server, postgres().warum_nicht);
  const std::string ort = GetParam().postgres ? frische_datenbank() : std::string();
  const fs::path daten = quorvel::testing::fresh_directory("dienst");
  Dienstprozess dienst(daten, ort);
  const int port = dienst.starten();
  ASSERT_GT(port, 0);

  std::vector<Stand> staende(static_cast<size_t>(CLIENTS * KONTEN_JE_CLIENT));
  std::atomic<int> quittungen{0};
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client http("127.0.0.1", port);
        for (int i = 0; i < KONTEN_JE_CLIENT; ++i) {
          Stand& s = staende[c * KONTEN_JE_CLIENT + i];
          s.email = "k" + std::to_string(c) + "-" + std::to_string(i) + "@x.example";
          auto r = http.Post("/signup", anmeldung(s.email).dump(), "application/json");
          if (!r || r->status != 200) return;
          r = http.Post("/login", anmeldung(s.email).dump(), "application/json");
          if (!r || r->status != 200) return;
          s.refresh = nlohmann::json::parse(r->body)["refresh"];
          s.angemeldet = true;
          ++quittungen;
          for (int n = 0; n < 3; ++n) {
            s.offen = refresh_koerper(s.refresh);
            r = http.Post("/refresh", s.offen, "application/json");
            if (!r || r->status != 200) return;
            s.refresh = nlohmann::json::parse(r->body)["refresh"];
            s.offen.clear();
            ++quittungen;
          }
        }
      });
    }
    ASSERT_TRUE(warten_bis([&] { return quittungen >= QUITTUNGEN_BIS_ZUM_ENDE; }));
    dienst.toeten();
  }

  const int neu = dienst.starten();
  ASSERT_GT(neu, 0) << "the service did not start again on its data";
  httplib::Client http("127.0.0.1", neu);
  auto speicher = oeffnen(ort, daten);
  int geprueft = 0;
  for (const auto& s : staende) {
    if (!s.angemeldet) continue;
    SCOPED_TRACE(s.email);
    ++geprueft;
    auto konto = speicher->konto_nach_email(s.email);
    ASSERT_TRUE(konto);
    EXPECT_EQ(speicher->aktive_sitzungen(konto->id).size(), 1u);
    // A refresh the kill cut off is sent again as it was, as the account
    // client does: whether or not it was stored, the same answer comes.
    const std::string koerper = s.offen.empty() ? refresh_koerper(s.refresh) : s.offen;
    auto r = http.Post("/refresh", koerper, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
  }
  EXPECT_GE(geprueft, 3);
}

// The restart cuts every connection of the service's pool. Requests caught
// in it are answered 503 and sent again unchanged, as the account client
// does; none loses its session, and after it the service answers again
// without being restarted itself.
TEST(DienstPostgres, ADatabaseRestartUnderLoadNeedsNoServiceRestart) {
  QUORVEL_SKIP_WITHOUT_POSTGRES(postgres().server, postgres().warum_nicht);
  const fs::path daten = quorvel::testing::fresh_directory("dienst");
  Dienstprozess dienst(daten, frische_datenbank());
  const int port = dienst.starten();
  ASSERT_GT(port, 0);
  std::vector<std::string> tokens;
  httplib::Client http("127.0.0.1", port);
  for (int c = 0; c < CLIENTS; ++c) {
    const std::string email = "k" + std::to_string(c) + "@x.example";
    ASSERT_EQ(http.Post("/signup", anmeldung(email).dump(), "application/json")->status, 200);
    auto r = http.Post("/login", anmeldung(email).dump(), "application/json");
    ASSERT_EQ(r->status, 200);
    tokens.push_back(nlohmann::json::parse(r->body)["refresh"]);
  }
  std::atomic<bool> ende{false};
  std::atomic<int> erfolge{0};
  std::atomic<int> falsche{0};
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(std::chrono::seconds(60));
        std::string koerper = refresh_koerper(tokens[c]);
        while (!ende) {
          auto r = client.Post("/refresh", koerper, "application/json");
          if (r && r->status == 200) {
            koerper = refresh_koerper(nlohmann::json::parse(r->body)["refresh"]);
            ++erfolge;
          } else if (!r || r->status != 503) {
            ++falsche;
            return;
          }
        }
      });
    }
    Anhalten anhalten{ende};
    ASSERT_TRUE(warten_bis([&] { return erfolge >= 20 || falsche > 0; }));
    ASSERT_TRUE(postgres().server->restart());
    const int davor = erfolge;
    ASSERT_TRUE(warten_bis([&] { return erfolge >= davor + 20 || falsche > 0; }));
  }
  EXPECT_EQ(falsche, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, DienstAbbruch, ::testing::Values(Backend{"Sqlite"}, Backend{"Postgres", true}),
                         backend_name);

}  // namespace
}  // namespace quorvel::konto::speicher::testing
