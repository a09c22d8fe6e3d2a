// The program as a client test starts it: a child with a ready line on
// stdout and its port in a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <utility>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "data_folders.h"
#include "fake_google.h"
#include "konto/postfach.h"
#include "watch/umschlag.h"

extern char** environ;

namespace {

// A child that a failing assertion cannot leave behind.
struct Kind {
  pid_t pid = -1;
  int aus = -1;  // the child's stdout
  Kind() = default;
  Kind(const Kind&) = delete;
  Kind& operator=(Kind&& o) noexcept {
    std::swap(pid, o.pid);
    std::swap(aus, o.aus);
    return *this;
  }
  Kind(Kind&& o) noexcept { *this = std::move(o); }
  ~Kind() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (aus >= 0) close(aus);
  }
};

Kind starten(const std::vector<std::string>& argumente) {
  int rohr[2];
  if (pipe2(rohr, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
  std::vector<std::string> kopie{QUORVEL_KONTO_PROGRAMM};
  kopie.insert(kopie.end(), argumente.begin(), argumente.end());
  std::vector<char*> argv;
  for (auto& a : kopie) argv.push_back(a.data());
  argv.push_back(nullptr);
  Kind k;
  k.aus = rohr[0];
  if (posix_spawn(&k.pid, QUORVEL_KONTO_PROGRAMM, &aktionen, nullptr, argv.data(), environ) != 0) k.pid = -1;
  posix_spawn_file_actions_destroy(&aktionen);
  close(rohr[1]);
  return k;
}

// Everything the child writes until it closes stdout, or its first line.
std::string lesen(int fd, bool nur_eine_zeile) {
  std::string text;
  char c;
  while (read(fd, &c, 1) == 1) {
    if (nur_eine_zeile && c == '\n') break;
    text.push_back(c);
  }
  return text;
}

int beenden(Kind& k, int signal) {
  if (signal) kill(k.pid, signal);
  int status = 0;
  waitpid(k.pid, &status, 0);
  k.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Programm, StartsOnAFreePortWithAReadyLineAndAPortFileAndEndsOnSigterm) {
  const auto ordner = quorvel::testing::fresh_directory("programm");
  const auto portdatei = ordner / "port";
  Kind k = starten({"serve", "--data", (ordner / "daten").string(), "--port-file", portdatei.string(),
                    "--confirm-at-once", "--exit-with-parent"});
  ASSERT_GT(k.pid, 0);
  const std::string zeile = lesen(k.aus, true);
  const std::string praefix = "quorvel-konto listening on http://127.0.0.1:";
  ASSERT_EQ(zeile.rfind(praefix, 0), 0u) << zeile;
  std::ifstream ein(portdatei);
  std::string port;
  ein >> port;
  EXPECT_EQ(zeile.substr(praefix.size()), port);

  httplib::Client c("http://127.0.0.1:" + port);
  auto r = c.Post("/signup", R"({"email":"kind@example.org","password":"richtig-geheim"})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  r = c.Post("/login", R"({"email":"kind@example.org","password":"richtig-geheim"})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(beenden(k, SIGTERM), 0);
}

// Google sign-in as an operator sets it up: the client and the token
// address on the command line, the secret in the environment.
TEST(Programm, GoogleSignInTakesItsClientFromTheOptionsAndTheSecretFromTheEnvironment) {
  quorvel::konto::testing::FakeGoogle google;
  google.claims["aud"] = "client-p";
  const auto ordner = quorvel::testing::fresh_directory("programm-google");
  const auto portdatei = ordner / "port";
  setenv("QUORVEL_KONTO_GOOGLE_SECRET", "geheim-p", 1);
  Kind k = starten({"serve", "--data", (ordner / "daten").string(), "--port-file", portdatei.string(),
                    "--exit-with-parent", "--google-client-id", "client-p", "--google-token-url", google.url()});
  unsetenv("QUORVEL_KONTO_GOOGLE_SECRET");
  ASSERT_GT(k.pid, 0);
  ASSERT_FALSE(lesen(k.aus, true).empty());
  std::ifstream ein(portdatei);
  std::string port;
  ein >> port;
  httplib::Client c("http://127.0.0.1:" + port);
  const nlohmann::json body = {{"code", "gut"},
                               {"code_verifier", std::string(86, 'v')},
                               {"redirect_uri", "http://127.0.0.1:5123/callback"},
                               {"fingerprint", "fp-p"},
                               {"device_name", "PC p"}};
  auto r = c.Post("/oauth/google/exchange", body.dump(), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_TRUE(nlohmann::json::parse(r->body).contains("access"));
  const auto formular = google.letztes();
  EXPECT_EQ(formular.find("client_id")->second, "client-p");
  EXPECT_EQ(formular.find("client_secret")->second, "geheim-p");
  EXPECT_EQ(beenden(k, SIGTERM), 0);
}

TEST(Programm, PublicKeyPrintsTheRingAndRotationKeepsTheOldKey) {
  const auto daten = quorvel::testing::fresh_directory("schluessel");
  Kind k = starten({"public-key", "--data", daten.string()});
  const std::string erster = lesen(k.aus, false);
  EXPECT_EQ(beenden(k, 0), 0);
  ASSERT_EQ(erster.size(), 45u) << erster;  // 44 Base64 characters and a line end
  k = starten({"rotate-key", "--data", daten.string()});
  const std::string gedreht = lesen(k.aus, false);
  EXPECT_EQ(beenden(k, 0), 0);
  EXPECT_EQ(gedreht.size(), 90u);
  EXPECT_EQ(gedreht.substr(45), erster);
  EXPECT_EQ(gedreht[44], ',');
}

TEST(Programm, MailboxKeyRotationMovesToTheNextEpochAndKeepsThePreviousKey) {
  const auto daten = quorvel::testing::fresh_directory("postfach");
  const auto erster = quorvel::konto::Postfach::laden(daten / "postfach.key");
  const auto zu = quorvel::umschlag::versiegle(quorvel::umschlag::Json{{"a", 1}}, erster.oeffentlich(), "u", "m");
  for (const char* epoch : {"2\n", "3\n"}) {
    Kind k = starten({"rotate-mailbox-key", "--data", daten.string()});
    EXPECT_EQ(lesen(k.aus, false), epoch);
    EXPECT_EQ(beenden(k, 0), 0);
    if (std::string_view(epoch) == "2\n") {
      EXPECT_TRUE(quorvel::konto::Postfach::laden(daten / "postfach.key").oeffnen(zu, "u", "m"));
    }
  }
  const auto jetzt = quorvel::konto::Postfach::laden(daten / "postfach.key");
  EXPECT_EQ(jetzt.epoch(), 3);
  EXPECT_NE(jetzt.oeffentlich(), erster.oeffentlich());
  EXPECT_FALSE(jetzt.oeffnen(zu, "u", "m")) << "two keys back";
}

TEST(Programm, RefusesPlainHttpOnAnOpenAddress) {
  const auto daten = quorvel::testing::fresh_directory("offen");
  Kind k = starten({"serve", "--data", daten.string(), "--listen", "0.0.0.0", "--exit-with-parent"});
  EXPECT_EQ(lesen(k.aus, false), "");
  EXPECT_EQ(beenden(k, 0), 1);
}


// A self-signed Ed25519 certificate for 127.0.0.1, valid for a day.
bool selbst_signiert(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  X509* x = X509_new();
  bool ok = pkey && x;
  if (ok) {
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, pkey);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    ok = X509_sign(x, pkey, nullptr) > 0;
  }
  BIO* k = ok ? BIO_new_file(key.c_str(), "w") : nullptr;
  ok = k && PEM_write_bio_PrivateKey(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(k);
  BIO* c = ok ? BIO_new_file(cert.c_str(), "w") : nullptr;
  ok = c && PEM_write_bio_X509(c, x);
  BIO_free(c);
  X509_free(x);
  EVP_PKEY_free(pkey);
  return ok;
}

// With a certificate and key the service speaks HTTPS, also on an open
// address.
TEST(Programm, ServesHttpsWithACertificate) {
  const auto ordner = quorvel::testing::fresh_directory("tls");
  const auto cert = ordner / "cert.pem", key = ordner / "key.pem";
  ASSERT_TRUE(selbst_signiert(cert, key));
  Kind k = starten({"serve", "--data", (ordner / "daten").string(), "--listen", "0.0.0.0", "--cert", cert.string(),
                    "--key", key.string(), "--exit-with-parent"});
  const std::string zeile = lesen(k.aus, true);
  const std::string praefix = "quorvel-konto listening on https://0.0.0.0:";
  ASSERT_EQ(zeile.rfind(praefix, 0), 0u) << zeile;
  httplib::SSLClient c("127.0.0.1", std::stoi(zeile.substr(praefix.size())));
  c.enable_server_certificate_verification(false);
  auto r = c.Get("/legal/agb-2026-10-17-v4.html");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  httplib::Client klar("127.0.0.1", std::stoi(zeile.substr(praefix.size())));
  auto ohne = klar.Get("/legal/agb-2026-10-17-v4.html");
  EXPECT_TRUE(!ohne || ohne->status != 200);
  EXPECT_EQ(beenden(k, SIGTERM), 0);
}

TEST(Programm, ConfirmsAddressesAtOnceOnlyOnLoopback) {
  const auto ordner = quorvel::testing::fresh_directory("offen-tls");
  ASSERT_TRUE(selbst_signiert(ordner / "cert.pem", ordner / "key.pem"));
  Kind k = starten({"serve", "--data", (ordner / "daten").string(), "--listen", "0.0.0.0", "--cert",
                    (ordner / "cert.pem").string(), "--key", (ordner / "key.pem").string(), "--confirm-at-once",
                    "--exit-with-parent"});
  EXPECT_EQ(lesen(k.aus, false), "");
  EXPECT_EQ(beenden(k, 0), 1);
}

}  // namespace
