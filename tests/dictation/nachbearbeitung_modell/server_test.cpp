#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../engines/engine_fixture.h"
#include "belegt.h"
#include "dictation/engines/whispercpp/port.h"
#include "dictation/nachbearbeitung_modell/server.h"
#include "dictation/nachbearbeitung_modell/stufen.h"
#include "dictation/nachbearbeitung_modell/waisen.h"
#include "platform/child_process.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

namespace fs = std::filesystem;

class ModellServer : public testing::EngineTest {
 protected:
  void TearDown() override {
    server_.reset();
    setze_speicher_quellen({});
    whispercpp::set_sitzungs_quelle({});
    EngineTest::TearDown();
  }
  ServerWerte werte(const nlohmann::json& verhalten = nlohmann::json::object(), int port = 0) {
    const auto exe = fake_ordner(verhalten, "llama-server", "nachbearbeitung");
    std::ofstream(exe.parent_path() / "nb-klein.gguf") << "GGUF";
    return {.exe = exe, .modell = exe.parent_path() / "nb-klein.gguf",
            .port = port != 0 ? port : testing::freier_port(), .faeden = 6, .uhr = uhr_};
  }
  static void sitzung(std::uint32_t id) {
    whispercpp::set_sitzungs_quelle([id] { return platform::Result<std::uint32_t>::success(id); });
  }
  std::shared_ptr<platform::VirtualClock> uhr_ = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<Server> server_;
};

TEST_F(ModellServer, StartsOneChildWithTheFixedCommandLine) {
  auto w = werte({}, 8512);
  server_ = std::make_unique<Server>(w);
  EXPECT_EQ(server_->befehlszeile(),
            (std::vector<std::string>{w.exe.string(), "-m", w.modell.string(), "--host", "127.0.0.1", "--port", "8512",
                                      "-t", "6", "-c", "2048", "--no-webui"}));
  server_ = std::make_unique<Server>(werte());
  server_->starte();
  ASSERT_TRUE(server_->laeuft());
  const auto erster = server_->pid();
  server_->starte();
  EXPECT_EQ(server_->pid(), erster);
  EXPECT_TRUE(fs::exists(_pid_datei()));
  EXPECT_TRUE(fs::exists(app() / "nachbearbeitung.log"));
  server_->stoppe();
  EXPECT_FALSE(server_->laeuft());
  EXPECT_FALSE(fs::exists(_pid_datei()));
}

TEST_F(ModellServer, MissingFilesAndTooLittleMemory) {
  auto w = werte();
  fs::remove(w.modell);
  auto ohne_beide = w;
  ohne_beide.exe = work() / "fehlt";
  try {
    Server(ohne_beide).starte();
    ADD_FAILURE();
  } catch (const NichtVorhanden& e) {
    EXPECT_STREQ(e.what(), "Der Rechenteil fuer die Nachbesserung liegt nicht auf diesem Rechner.");
  }
  try {
    Server(w).starte();
    ADD_FAILURE();
  } catch (const NichtVorhanden& e) {
    EXPECT_STREQ(e.what(), "Das Sprachmodell fuer die Nachbesserung liegt nicht auf diesem Rechner.");
  }
  setze_speicher_quellen({.phys_frei_gb = [] { return std::optional<double>(3.0); },
                          .commit_frei_gb = [] { return std::optional<double>(2.4); }});
  try {
    Server::pruefe_speicher();
    ADD_FAILURE();
  } catch (const ZuWenigSpeicher& e) {
    EXPECT_STREQ(e.what(), "Fuer die Nachbesserung ist gerade zu wenig Arbeitsspeicher frei (2,4 GB von 2,5 GB). "
                           "Quorvel hat den Text darum ohne sie eingefuegt.");
  }
  setze_speicher_quellen({.phys_frei_gb = [] { return std::optional<double>(2.5); },
                          .commit_frei_gb = [] { return std::optional<double>(); }});
  EXPECT_NO_THROW(Server::pruefe_speicher());
  setze_speicher_quellen({});
  EXPECT_NO_THROW(Server::pruefe_speicher(1e9));
}

TEST_F(ModellServer, ForeignHolderMovesToTheSessionsFallback) {
  sitzung(537);  // candidates 9815, 10815, 11815
  const int primaer = testing::freier_port();
  Belegt fremd(primaer);
  ASSERT_TRUE(fremd.ok());
  server_ = std::make_unique<Server>(werte({}, primaer));
  server_->starte();
  EXPECT_EQ(server_->port(), 9815);
  EXPECT_NE(app_log().find("Port " + std::to_string(primaer) + " gehoert einem fremden Dienst, weiche auf 9815 aus"),
            std::string::npos);
  server_->stoppe();
}

TEST_F(ModellServer, AllPortsHeldStartsNothing) {
  sitzung(538);
  const int primaer = testing::freier_port();
  Belegt a(primaer), b(9816), c(10816), d(11816);
  server_ = std::make_unique<Server>(werte({}, primaer));
  EXPECT_THROW(server_->starte(), StartFehler);
  EXPECT_FALSE(server_->pid().has_value());
  EXPECT_FALSE(fs::exists(_pid_datei()));
}

// The port was free at the start, but someone took it before the child
// bound it: that listener's answers must not count as the child's.
TEST_F(ModellServer, AForeignListenerOnTheChildsPortIsNotTheChild) {
  server_ = std::make_unique<Server>(werte({{"start_ms", 60000}}));
  server_->starte();
  const auto fremd_exe = fake_ordner({{"start_ms", 0}}, "llama-server", "fremd");
  platform::ChildRequest anfrage;
  anfrage.program = fremd_exe;
  anfrage.arguments = {"--host", "127.0.0.1", "--port", std::to_string(server_->port())};
  anfrage.die_with_parent = true;
  auto fremd = platform::start_child(anfrage);
  ASSERT_TRUE(fremd.ok());
  while (!whispercpp::port_erreichbar("127.0.0.1", server_->port()) && !fremd.value->exit_code()) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(server_->lauscht_selbst());
  fremd.value->kill();
  fremd.value->wait(std::chrono::seconds(10));

  server_.reset();
  server_ = std::make_unique<Server>(werte());
  server_->starte();
  while (!whispercpp::port_erreichbar("127.0.0.1", server_->port()) && server_->laeuft()) std::this_thread::yield();
  EXPECT_TRUE(server_->lauscht_selbst());
}

TEST_F(ModellServer, IdleUnloadOnTheVirtualClock) {
  server_ = std::make_unique<Server>(werte());
  EXPECT_FALSE(server_->pruefe_leerlauf(10));
  server_->starte();
  uhr_->advance(std::chrono::minutes(20));
  EXPECT_FALSE(server_->pruefe_leerlauf(0));
  EXPECT_FALSE(server_->pruefe_leerlauf(-1));
  server_->beruehre();
  uhr_->advance(std::chrono::seconds(599));
  EXPECT_FALSE(server_->pruefe_leerlauf(10));
  uhr_->advance(std::chrono::seconds(1));
  EXPECT_TRUE(server_->pruefe_leerlauf(10));
  EXPECT_FALSE(server_->laeuft());
  EXPECT_FALSE(fs::exists(_pid_datei()));
  server_->starte();
  EXPECT_TRUE(server_->laeuft());
}

TEST_F(ModellServer, AChildThatEndedIsStartedAgain) {
  server_ = std::make_unique<Server>(werte({{"exit_code", 1}}));
  server_->starte();
  const auto erster = server_->pid();
  // Waits for the child's own end, not for a fixed time.
  while (server_->laeuft()) std::this_thread::yield();
  server_->starte();
  EXPECT_NE(server_->pid(), erster);
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
