#include "notes/sprachnotizen/ollama/ollama.h"

#include "../fake_ollama.h"
#include "core/http_client.h"
#include "port_vorrat.h"

#include <gtest/gtest.h>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel::sprachnotizen::ollama {
namespace {

using testing::FakeOllama;

// A port that takes connections and never answers: a server busy loading.
class StummerPort {
 public:
  StummerPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~StummerPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};


TEST(OllamaAdresse, BasisTable) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {" http://127.0.0.1:11434/v1 ", "http://127.0.0.1:11434"},
      {"http://127.0.0.1:11434/v1/", "http://127.0.0.1:11434"},
      {"http://127.0.0.1:11434/V1", "http://127.0.0.1:11434/V1"},
      {"http://h//v1", "http://h/"},
      {"http://h///", "http://h"},
      {"", ""},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(basis(ein), aus) << ein;
}

TEST(OllamaAdresse, HostPortTable) {
  using HP = std::pair<std::string, std::optional<std::uint64_t>>;
  const std::vector<std::pair<std::string, HP>> faelle = {
      {"http://[::1]:11434/v1", {"::1", 11434}},
      {"http://[::1]/v1", {"::1", std::nullopt}},
      {"[::1", {"::1", std::nullopt}},
      {"localhost", {"localhost", std::nullopt}},
      {"http://Host:12ab/x", {"Host", std::nullopt}},
      {"", {"", std::nullopt}},
      {"  https://a.b:443  ", {"a.b", 443}},
      {"h:99999999999999999999", {"h", 1'000'000}},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(host_port(ein), aus) << ein;
  EXPECT_TRUE(ist_lokal("http://LOCALHOST:1"));
  EXPECT_TRUE(ist_lokal("http://[::1]:1"));
  EXPECT_FALSE(ist_lokal("http://127.0.0.2:1"));
  EXPECT_FALSE(ist_lokal("http://0.0.0.0:1"));
  EXPECT_FALSE(ist_lokal("http://localhost.:1"));
}

TEST(OllamaModelle, MatchingAndReadingTable) {
  EXPECT_TRUE(modell_in_liste("  Qwen2.5:3B-Instruct ", {"x", "qwen2.5:3b-instruct"}));
  EXPECT_TRUE(modell_in_liste("llama3", {"llama3:latest"}));
  EXPECT_TRUE(modell_in_liste("llama3:latest", {"llama3"}));
  EXPECT_FALSE(modell_in_liste("llama3:8b", {"llama3", "llama3:latest"}));
  EXPECT_FALSE(modell_in_liste("llama3", {}));

  const std::vector<std::pair<std::string, std::vector<std::string>>> faelle = {
      {"kein json", {}},
      {"[1]", {}},
      {"{\"models\": [{\"name\": \"a\"}, {\"name\": \"\", \"model\": \"b\"}, {\"name\": 0, \"model\": 5}, 7, "
       "{\"model\": \"\"}], \"data\": [{\"id\": \"c\"}, {\"id\": 1}]}",
       {"a", "b", "", "c"}},
      {"{\"models\": null, \"data\": {\"id\": \"x\"}}", {}},
  };
  for (const auto& [body, namen] : faelle) EXPECT_EQ(namen_lesen(body), namen) << body;
}

TEST(OllamaPruefen, StatesAgainstAStandIn) {
  FakeOllama ollama;
  const std::string a = ollama.adresse() + "/v1";
  bool gefragt = false;
  const auto installiert = [&] { return gefragt = true; };

  ollama.modelle("{\"models\": [{\"name\": \"qwen2.5:3b-instruct\"}]}");
  EXPECT_EQ(pruefen(a, "qwen2.5:3b-instruct", installiert), BEREIT);
  EXPECT_EQ(pruefen(a, "llama3", installiert), MODELL_FEHLT);
  ollama.modelle("das ist kein JSON");
  EXPECT_EQ(pruefen(a, "llama3", installiert), MODELL_FEHLT);

  // No Ollama list, but an OpenAI-compatible one below the address as given.
  ollama.modelle("", 404);
  ollama.antwort("/v1/models", "{\"data\": [{\"id\": \"llama3\"}]}");
  EXPECT_EQ(pruefen(a, "llama3", installiert), BEREIT);
  EXPECT_EQ(ollama.pfade().back(), "/v1/models");
  ollama.antwort("/v1/models", "", 500);
  EXPECT_EQ(pruefen(a, "llama3", installiert), BESCHAEFTIGT);
  EXPECT_FALSE(gefragt);
}

TEST(OllamaPruefen, NothingListening) {
  // Held for this test, so nobody else starts listening there meanwhile.
  const auto vorrat = testing::Portvorrat::nehmen({0});
  ASSERT_TRUE(vorrat);
  const int port = vorrat->basis();
  bool gefragt = false;
  EXPECT_EQ(pruefen("http://127.0.0.1:" + std::to_string(port), "m", [&] { return gefragt = true; }), LAEUFT_NICHT);
  EXPECT_TRUE(gefragt);
  EXPECT_EQ(pruefen("http://localhost:" + std::to_string(port), "m", [] { return false; }), NICHT_INSTALLIERT);
  gefragt = false;
  // Remote (a documentation-range address that routes nowhere is too slow
  // here; 127.0.0.2 is loopback yet not a local name for this check).
  EXPECT_EQ(pruefen("http://127.0.0.2:" + std::to_string(port), "m", [&] { return gefragt = true; }),
            NICHT_ERREICHBAR);
  EXPECT_FALSE(gefragt);
  EXPECT_FALSE(port_offen("http://127.0.0.1:70000"));
  EXPECT_EQ(pruefen("http://127.0.0.1:70000", "m", [] { return true; }), LAEUFT_NICHT);
}

TEST(OllamaPruefen, BusyPortAndAddressWithoutScheme) {
  StummerPort stumm;
  const std::string ohne_schema = "127.0.0.1:" + std::to_string(stumm.port());
  EXPECT_TRUE(port_offen(ohne_schema));
  EXPECT_EQ(modelle_holen(ohne_schema), std::nullopt);
  EXPECT_EQ(pruefen(ohne_schema, "m", [] { return true; }), BESCHAEFTIGT);
  // A server that takes the connection but never answers within the limit.
  EXPECT_EQ(pruefen("http://" + ohne_schema, "m", [] { return true; }), BESCHAEFTIGT);
}

TEST(OllamaPruefen, LoadedModels) {
  FakeOllama ollama;
  ollama.antwort("/api/ps", "kein json");
  EXPECT_EQ(geladene_modelle(ollama.adresse()), std::nullopt);
  ollama.antwort("/api/ps", "{}");
  EXPECT_EQ(geladene_modelle(ollama.adresse()), std::vector<GeladenesModell>{});
  ollama.antwort("/api/ps",
                 "{\"models\": [{\"name\": \"q\", \"size\": 2000.7, \"size_vram\": 5}, {\"model\": \"r\", "
                 "\"size\": 10}, {\"name\": 3}]}");
  EXPECT_EQ(geladene_modelle(ollama.adresse() + "/v1/"),
            (std::vector<GeladenesModell>{{"q", 2000, 5}, {"r", 10, 0}}));
  ollama.antwort("/api/ps", "{}", 500);
  EXPECT_EQ(geladene_modelle(ollama.adresse()), std::nullopt);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::ollama

namespace quorvel::sprachnotizen::ollama {
namespace {

// The usage meter closes while a request to a server that never answers is
// in flight: the request ends as stopped, not after its time limit.
TEST(OllamaPruefen, LoadedModelsRequestEndsWhenStopped) {
  StummerPort stumm;
  const std::string adresse = "http://127.0.0.1:" + std::to_string(stumm.port());
  std::atomic<int> gefragt{0};
  const auto bald = [&] { return ++gefragt > 2; };
  EXPECT_THROW(get(adresse + "/api/ps", PRUEF_FRIST_S, bald), http::Abgebrochen);
  gefragt = 0;
  EXPECT_EQ(geladene_modelle(adresse, bald), std::nullopt);
  EXPECT_GT(gefragt.load(), 2);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::ollama
