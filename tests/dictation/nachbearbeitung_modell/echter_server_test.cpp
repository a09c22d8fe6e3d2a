// The stage against the real llama-server and a tiny random-weight model:
// start, readiness, answer, probe, idle unload and orphan clean-up. The model
// answers gibberish, so every answer is rejected and the text stays.
#include <gtest/gtest.h>

#include <fstream>

#include "core/http_client.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/engines/whispercpp/port.h"
#include "dictation/nachbearbeitung_modell/kanal.h"
#include "dictation/nachbearbeitung_modell/korrektur.h"
#include "dictation/nachbearbeitung_modell/notfall.h"
#include "dictation/nachbearbeitung_modell/server.h"
#include "dictation/nachbearbeitung_modell/waisen.h"
#include "belegt.h"
#include "echter_server.h"
#include "platform/process.h"
#include "ci_pflicht.h"
#include "test_files.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

class EchterServer : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (const auto grund = echter_server_fehlt(); !grund.empty()) QUORVEL_SKIP_OR_FAIL_IN_CI(grund);
    paths::set_frozen_for_tests(true);
    zuruecksetzen();
    // One thread: on a loaded machine the threads of so small a model only
    // wait for each other.
    engines::set_thread_count([] { return 1; });
  }
  void TearDown() override {
    stoppe_server();
    server_.reset();
    zuruecksetzen();
    whispercpp::set_sitzungs_quelle({});
    paths::set_frozen_for_tests(std::nullopt);
    EngineTest::TearDown();
  }
  // The server and the model where the stage looks for them.
  void lege_ab() {
    const auto daten = paths::data_root();
    fs::create_directories(daten / "nachbearbeitung");
    fs::create_directories(daten / "models" / "nachbearbeitung");
    fs::copy_file(testing::echter_server("llama-server"), daten / "nachbearbeitung" / "llama-server");
    fs::copy_file(echtes_modell(), daten / "models" / "nachbearbeitung" / "nb-klein.gguf");
  }
  ServerWerte werte() {
    return {.exe = testing::echter_server("llama-server"), .modell = echtes_modell(), .port = testing::freier_port(),
            .faeden = 1, .uhr = uhr_};
  }
  std::shared_ptr<platform::VirtualClock> uhr_ = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<Server> server_;
};

TEST_F(EchterServer, StartsWaitsUntilReadyAndItsGibberishIsRejected) {
  lege_ab();
  sitzung_mit_freiem_port();
  const J gruendlich = {{"modellstufe", "gruendlich"}, {"modellstufe_bestaetigt", true}};
  const std::string text = "also wir schauen uns heute die zahlen aus dem letzten quartal an und dann gehen wir";
  // The first request meets a child that is still loading.
  const auto r = verbessere(text, gruendlich, {.sprache = "de", .lauf = nullptr, .kanal = {}});
  EXPECT_EQ(r.text, text);
  EXPECT_EQ(r.grund, "probe") << r.protokoll;
  EXPECT_FALSE(r.geaendert);
  EXPECT_GT(r.dauer_s, 0.0);
  EXPECT_TRUE(fs::exists(_pid_datei()));
  EXPECT_EQ(verbessere(text, gruendlich, {.sprache = "de", .lauf = nullptr, .kanal = {}}).grund, "probe")
      << "a rejected answer never switches the stage off";
  stoppe_server();
  EXPECT_FALSE(fs::exists(_pid_datei()));
}

TEST_F(EchterServer, IdleUnloadEndsTheChildAndTheNextUseStartsANewOne) {
  server_ = std::make_unique<Server>(werte());
  server_->starte();
  ASSERT_TRUE(bis_bereit(server_->port()));
  const int erster = server_->pid().value();
  const auto antwort = Kanal("http://127.0.0.1:" + std::to_string(server_->port()), STANDARD_ZEITGRENZE_S,
                             server_->schluessel())
                           .frage("hallo welt", 8);
  EXPECT_GE(antwort.dauer_s, 0.0);
  EXPECT_TRUE(fs::exists(_pid_datei()));

  uhr_->advance(std::chrono::minutes(9));
  EXPECT_FALSE(server_->pruefe_leerlauf(10));
  server_->beruehre();
  uhr_->advance(std::chrono::minutes(10));
  EXPECT_TRUE(server_->pruefe_leerlauf(10));
  EXPECT_FALSE(platform::process_running(erster));
  EXPECT_FALSE(fs::exists(_pid_datei()));

  server_->starte();
  ASSERT_TRUE(bis_bereit(server_->port()));
  EXPECT_NE(server_->pid().value(), erster);
  EXPECT_TRUE(fs::exists(_pid_datei()));
}

// The key reaches the child through its environment, never its command
// line, which every process on the machine can read; each start draws anew.
TEST_F(EchterServer, OnlyRequestsWithThisStartsKeyAreServedAndTheKeyIsNotOnTheCommandLine) {
  server_ = std::make_unique<Server>(werte());
  server_->starte();
  ASSERT_TRUE(bis_bereit(server_->port()));
  const std::string schluessel = server_->schluessel();
  ASSERT_GE(schluessel.size(), 32u);
  const std::string kind = "/proc/" + std::to_string(server_->pid().value());
  EXPECT_EQ(testing::read_file(kind + "/cmdline").find(schluessel), std::string::npos);
  EXPECT_NE(testing::read_file(kind + "/environ").find(std::string(SCHLUESSEL_VARIABLE) + "=" + schluessel),
            std::string::npos);
  const std::string url = "http://127.0.0.1:" + std::to_string(server_->port());
  const std::string body = R"({"prompt": "hallo", "n_predict": 1})";
  for (const std::string falsch : {"", "0123456789abcdef0123456789abcdef"}) {
    EXPECT_EQ(http::post(url + "/completion", body, "application/json", 60.0, falsch).status, 401) << falsch;
  }
  EXPECT_THROW(Kanal(url, 60.0).frage("hallo welt", 1), http::HttpFehler);
  EXPECT_GE(Kanal(url, 60.0, schluessel).frage("hallo welt", 1).dauer_s, 0.0);
  server_->stoppe();
  server_->starte();
  EXPECT_NE(server_->schluessel(), schluessel);
}

TEST_F(EchterServer, ALeftoverServerIsEndedAtTheNextStart) {
  platform::ChildRequest anfrage;
  anfrage.program = testing::echter_server("llama-server");
  anfrage.arguments = {"-m", echtes_modell().string(), "--host", "127.0.0.1",
                       "--port", std::to_string(testing::freier_port()), "-t", "1"};
  anfrage.die_with_parent = true;
  auto kind = platform::start_child(anfrage);
  ASSERT_TRUE(kind.ok());
  whispercpp::pid_datei_schreiben(_pid_datei(), kind.value->pid());
  waisen_aufraeumen(std::chrono::seconds(10));
  const bool geendet = kind.value->wait(std::chrono::seconds(30));
  if (!geendet) kind.value->kill();
  EXPECT_TRUE(geendet);
  EXPECT_FALSE(fs::exists(_pid_datei()));
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
