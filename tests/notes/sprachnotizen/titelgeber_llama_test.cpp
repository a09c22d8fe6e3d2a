// A title asked of a real model server: the llama-server of
// tools/build-engines.sh with the generated tiny random-weight model. Its
// answers are noise, so what the note gets is the rule title, however the
// noise falls; the model list is answered in front of the server, which has
// none of its own under the address the title maker probes.
#include "ci_pflicht.h"
#include "core/http_client.h"
#include "notes/sprachnotizen/titel.h"
#include "notes/sprachnotizen/titelgeber.h"
#include "platform/child_process.h"
#include "platform/tcp.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::sprachnotizen::titelgeber {
namespace {

namespace fs = std::filesystem;
using typen::Prioritaet;

const std::string MODELL = "qwen2.5:3b-instruct";

fs::path llama_server() { return fs::path(QUORVEL_DEPS_CACHE) / "llama.cpp-0.9.0" / "bin" / "llama-server"; }
fs::path tiny_gguf() { return fs::path(QUORVEL_TEST_MODELS) / "nb-tiny-random.gguf"; }

// Lists the model as Ollama would and hands each chat request on unchanged,
// keeping the model's raw answers.
class Vorsatz {
 public:
  explicit Vorsatz(int ziel_port) : ziel_port_(ziel_port) {
    srv_.Get("/api/tags", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("{\"models\": [{\"name\": \"" + MODELL + "\"}]}", "application/json");
    });
    srv_.Post("/v1/chat/completions", [this](const httplib::Request& q, httplib::Response& r) {
      httplib::Client c("127.0.0.1", ziel_port_);
      c.set_read_timeout(std::chrono::seconds(120));
      auto a = c.Post("/v1/chat/completions", q.body, "application/json");
      if (!a) {
        r.status = 502;
        return;
      }
      {
        std::lock_guard l(m_);
        antworten_.push_back(a->body);
      }
      r.status = a->status;
      r.set_content(a->body, "application/json");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::yield();
  }
  ~Vorsatz() {
    srv_.stop();
    faden_.join();
  }
  std::string adresse() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> antworten() {
    std::lock_guard l(m_);
    return antworten_;
  }

 private:
  httplib::Server srv_;
  std::thread faden_;
  int port_ = 0;
  int ziel_port_;
  std::mutex m_;
  std::vector<std::string> antworten_;
};

bool bis_bereit(int port, platform::Child& kind) {
  const auto frist = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < frist && !kind.exit_code()) {
    try {
      if (http::get("http://127.0.0.1:" + std::to_string(port) + "/health", 1.0).status == 200) return true;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(TitelLlama, NoiseFromARealModelGivesTheRuleTitles) {
  if (!fs::exists(llama_server())) QUORVEL_SKIP_OR_FAIL_IN_CI("no real llama-server: run tools/build-engines.sh");
  if (!fs::exists(tiny_gguf())) {
    QUORVEL_SKIP_OR_FAIL_IN_CI("no tiny GGUF model: the llama.cpp source tree was missing at the build");
  }
  const auto port = platform::free_loopback_port();
  ASSERT_TRUE(port.ok());
  platform::ChildRequest anfrage;
  anfrage.program = llama_server();
  anfrage.arguments = {"-m", tiny_gguf().string(), "--host", "127.0.0.1", "--port", std::to_string(port.value),
                       "-t", "1", "-c", "2048"};
  anfrage.input_null = true;
  anfrage.die_with_parent = true;
  auto kind = platform::start_child(anfrage);
  ASSERT_TRUE(kind.ok());
  struct Ende {
    platform::Child& k;
    ~Ende() {
      k.kill();
      k.wait(std::chrono::seconds(30));
    }
  } ende{*kind.value};
  ASSERT_TRUE(bis_bereit(port.value, *kind.value)) << "llama-server did not come up";

  Vorsatz vorsatz(port.value);
  OllamaTitelgeber::Optionen o;
  o.frist_s = 120.0;  // a loaded machine only makes the tiny model slower
  OllamaTitelgeber geber(vorsatz.adresse(), MODELL, o);
  struct Fall {
    std::string wortlaut;
    Prioritaet prioritaet;
  };
  const std::vector<Fall> faelle = {
      {"Fenster putzen am Wochenende und danach die Garage aufräumen", Prioritaet::ZWEI},
      {"Steuerunterlagen zusammensuchen, Priorität eins", Prioritaet::EINS},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(geber.vorschlagen(f.wortlaut), (TitelVorschlag{titel::notfall(f.wortlaut), f.prioritaet})) << f.wortlaut;
    // The model did answer: the rule title stands for an unusable answer,
    // not for a server that was never asked.
    const auto fehler = geber.letzter_fehler().value_or("");
    EXPECT_TRUE(fehler == "Antwort ohne brauchbaren Titel" || fehler.starts_with("Titel-KI: ")) << fehler;
  }
  // Whether this server takes JSON mode or refuses it (and is then asked
  // plainly), at least one answer carried the model's text.
  const auto antworten = vorsatz.antworten();
  EXPECT_TRUE(std::any_of(antworten.begin(), antworten.end(),
                          [](const std::string& a) { return a.find("\"choices\"") != std::string::npos; }))
      << (antworten.empty() ? std::string("no answer") : antworten.front());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::titelgeber
