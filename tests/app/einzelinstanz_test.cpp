#include "app/start/einzelinstanz.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

#include "app/start/instanz_beweis.h"
#include "app/start/lokales_netz.h"
#include "app/start/umwandeln.h"
#include "app/start/zustellung.h"
#include "core/atomic_file.h"
#include "dictation/triggers/extern_ausloeser/ausloeser.h"
#include "dictation/triggers/extern_ausloeser/zugang.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "app_test_support.h"
#include "port_vorrat.h"
#include "scoped_env.h"

namespace quorvel::start {
namespace {

using namespace std::chrono_literals;

// A port for this test, with the fallback offsets the tests bind, held
// until the process ends, so no test beside this one picks them meanwhile.
int freier_port() {
  static std::vector<testing::Portvorrat> gehalten;
  auto vorrat = testing::Portvorrat::nehmen({0, 1, 137, 409});
  if (!vorrat) return 0;
  gehalten.push_back(std::move(*vorrat));
  return gehalten.back().basis();
}

template <class F>
bool warten_bis(F&& bedingung, std::chrono::milliseconds frist = 30000ms) {
  auto ende = std::chrono::steady_clock::now() + frist;
  while (std::chrono::steady_clock::now() < ende) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return bedingung();
}

class EinzelinstanzTest : public testing::StartTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    binder_setzen(nullptr);
    einzelinstanz_zuruecksetzen();
    umwandeln_zuruecksetzen();
    StartTest::TearDown();
  }
  std::string geheimnis() { return *beweis::geheimnis(config::appdata_dir()); }
};

TEST_F(EinzelinstanzTest, TheSessionChoosesThePort) {
  EXPECT_EQ(sitzungs_port(49517), 49517 + static_cast<int>(::getuid() % 1000));
}

TEST_F(EinzelinstanzTest, TheOverrideIsNotedOrIgnored) {
  int port = freier_port();
  // An ignored override leaves the session's own port as the first one asked
  // for. Another program on this machine may hold that port, so the test
  // listens on a port of its own in its place (the free neighbour that
  // freier_port vouches for).
  const int sitzung = sitzungs_port(SINGLE_PORT_BASIS);
  const int statt_der_sitzung = port + 1;
  std::vector<int> erbeten;
  binder_setzen([&](int p, netz::Socket& s) {
    erbeten.push_back(p);
    return netz::lauschen(p == sitzung ? statt_der_sitzung : p, s);
  });
  {
    testing::ScopedEnv env(PORT_UMGEBUNG, std::string("abc"));
    EXPECT_TRUE(ensure_single_instance(port));  // an explicit port leaves the variable unread
  }
  einzelinstanz_zuruecksetzen();
  erbeten.clear();
  {
    testing::ScopedEnv env(PORT_UMGEBUNG, std::string("abc"));
    EXPECT_TRUE(ensure_single_instance());
    EXPECT_EQ(erbeten, std::vector<int>{sitzung});
  }
  einzelinstanz_zuruecksetzen();
  {
    testing::ScopedEnv env(PORT_UMGEBUNG, std::to_string(port));
    EXPECT_TRUE(ensure_single_instance());
    EXPECT_EQ(gebundener_port(), port);
  }
  einzelinstanz_zuruecksetzen();
  erbeten.clear();
  {
    testing::ScopedEnv env(PORT_UMGEBUNG, std::string("70000"));
    EXPECT_TRUE(ensure_single_instance());
    EXPECT_EQ(erbeten, std::vector<int>{sitzung});
  }
  std::string log = crash_log();
  EXPECT_EQ(testing::vorkommen(log, "Startnotiz: QUORVEL_SINGLE_PORT='abc' ist keine Zahl, wird ignoriert"), 1u);
  EXPECT_NE(log.find("QUORVEL_SINGLE_PORT=70000 liegt nicht zwischen 1 und 65535, wird ignoriert"), std::string::npos);
  EXPECT_NE(log.find("QUORVEL_SINGLE_PORT=" + std::to_string(port) + " gesetzt"), std::string::npos);
}

// The system refuses every port below `frei_ab` the way Windows withholds one.
void verweigern_unter(int frei_ab) {
  binder_setzen([frei_ab](int port, netz::Socket& s) {
    return port < frei_ab ? std::make_error_code(std::errc::permission_denied) : netz::lauschen(port, s);
  });
}

TEST_F(EinzelinstanzTest, ARefusedPortMovesToTheNextOffsetOrGivesUp) {
  int port = freier_port();
  struct Fall {
    int port;
    int frei_ab;
    int gebunden;
    std::string ausgabe;
    std::string notiz;
  };
  const std::string p = std::to_string(port);
  const std::vector<Fall> faelle{
      {port, port + 1, port + 137, "[single] Port " + p + " von Windows gesperrt, weiche auf " +
                                       std::to_string(port + 137) + " aus\n",
       "Startnotiz: Port " + p + " von Windows gesperrt (WinError 10013), Einzelinstanz-Schutz weicht auf " +
           std::to_string(port + 137) + " aus"},
      {port, port + 300, port + 409, "[single] Port " + p + " von Windows gesperrt, weiche auf " +
                                         std::to_string(port + 409) + " aus\n",
       "weicht auf " + std::to_string(port + 409) + " aus"},
      {port, 70000, 0, "[single] alle Ausweichports gesperrt, Schutz aus\n",
       "Startnotiz: alle Ports ab " + p + " von Windows gesperrt, Einzelinstanz-Schutz aus - es koennen jetzt "
                                          "zwei Instanzen gleichzeitig laufen"},
      {65500, 65501, 0, "[single] alle Ausweichports gesperrt, Schutz aus\n", "alle Ports ab 65500 von Windows"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.frei_ab);
    verweigern_unter(fall.frei_ab);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(ensure_single_instance(fall.port));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), fall.ausgabe);
    EXPECT_EQ(gebundener_port(), fall.gebunden);
    EXPECT_NE(crash_log().find(fall.notiz), std::string::npos) << crash_log();
    einzelinstanz_zuruecksetzen();
  }
}

TEST_F(EinzelinstanzTest, TheSecretIsTheUsersAlone) {
  std::string erstes = geheimnis();
  EXPECT_EQ(erstes.size(), 64u);
  EXPECT_EQ(geheimnis(), erstes);
  struct stat info {};
  ASSERT_EQ(::stat((config::appdata_dir() / beweis::DATEI).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(EinzelinstanzTest, ASecondStartHandsOverAndTheFirstComesToTheFront) {
  int port = freier_port();
  ASSERT_TRUE(ensure_single_instance(port));
  port = gebundener_port();  // a fallback when another test took the port meanwhile
  std::atomic<int> aktiviert{0};
  start_single_instance_listener({[&] { ++aktiviert; }, {}, {}, std::nullopt});
  EXPECT_EQ(beweis::zustellen(port, geheimnis(), "show"), beweis::Ausgang::Zugestellt);
  EXPECT_TRUE(warten_bis([&] { return aktiviert == 1; }));
}

TEST_F(EinzelinstanzTest, ARequestWithoutProofIsNotObeyed) {
  int port = freier_port();
  ASSERT_TRUE(ensure_single_instance(port));
  port = gebundener_port();  // a fallback when another test took the port meanwhile
  std::atomic<int> aktiviert{0};
  start_single_instance_listener({[&] { ++aktiviert; }, {}, {}, std::nullopt});
  for (std::string roh : {"show", "show\n", ""}) {
    netz::Socket s;
    ASSERT_FALSE(netz::verbinden(port, 1000ms, s));
    netz::senden(s, roh);
    netz::senden_beenden(s);
    netz::bis_ende_lesen(s, 100, 2000ms);  // the instance hangs up without obeying
  }
  EXPECT_EQ(beweis::zustellen(port, std::string(64, 'a'), "show", 1000ms, 2000ms), beweis::Ausgang::Fremd);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(aktiviert, 0);
  EXPECT_EQ(beweis::zustellen(port, geheimnis(), "show"), beweis::Ausgang::Zugestellt);
  EXPECT_TRUE(warten_bis([&] { return aktiviert == 1; }));
}

TEST_F(EinzelinstanzTest, APortHeldByAForeignProgramIsNotOurInstance) {
  int port = freier_port();
  testing::Fremder fremd(port, "HTTP/1.0 400 Bad Request\r\n\r\n");
  ASSERT_TRUE(fremd.lauscht());
  EXPECT_TRUE(ensure_single_instance(port));
  EXPECT_EQ(gebundener_port(), port + PORT_AUSWEICHE[0]);
  EXPECT_NE(crash_log().find("von einem fremden Programm belegt, Einzelinstanz-Schutz weicht auf " +
                             std::to_string(port + PORT_AUSWEICHE[0]) + " aus"),
            std::string::npos);
  EXPECT_EQ(fremd.empfangen(1), std::vector<std::string>{""});
}

// Windows hands the foreground to the start the user touched last, so a
// second start gives it away before it asks for the window; but only to a
// holder of the port that proved itself ours, and before its message leaves.
TEST_F(EinzelinstanzTest, ASecondStartReleasesTheForegroundOnlyToAProvenInstance) {
  auto desktop = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope(desktop);
  const auto freigegeben = [&] {
    const auto vorne = desktop->trace().of_kind("foreground");
    return !vorne.empty() && vorne.front().detail == "allowed 0xffffffff";
  };
  for (const std::string& gruss :
       {std::string("HTTP/1.0 400 Bad Request\r\n\r\n"), std::string(beweis::KOPF) + std::string(32, 'a') + "\n"}) {
    SCOPED_TRACE(gruss);
    int port = freier_port();
    testing::Fremder fremd(port, gruss);
    ASSERT_TRUE(fremd.lauscht());
    EXPECT_TRUE(ensure_single_instance(port));
    EXPECT_FALSE(freigegeben()) << "a holder that never proved itself gets nothing";
    einzelinstanz_zuruecksetzen();
  }

  int port = freier_port();
  netz::Socket lauscher;
  ASSERT_FALSE(netz::lauschen(port, lauscher));
  std::optional<std::string> nachricht;
  bool frei_vor_der_nachricht = false;
  std::jthread instanz([&] {
    netz::Socket verbindung = netz::annehmen(lauscher);
    const auto eigene = beweis::begruessen(verbindung);
    const auto antwort = netz::zeile_lesen(verbindung, 33, 5000ms);
    if (!eigene || !antwort || !beweis::ist_antwort(*antwort)) return;
    EXPECT_FALSE(freigegeben()) << "not before the instance has proved itself";
    nachricht = beweis::annehmen(verbindung, geheimnis(), *eigene, *antwort, 4096);
    frei_vor_der_nachricht = freigegeben();
  });
  EXPECT_FALSE(ensure_single_instance(port));
  instanz.join();
  EXPECT_EQ(nachricht, std::optional<std::string>(std::string(eingaenge::zustellung::KOPF)));
  EXPECT_TRUE(frei_vor_der_nachricht);
}

// Whatever holds the port has to greet as our instance before a second start
// says a word; one that only imitates the greeting gets a fresh challenge and
// nothing else. A silent one is left at the (here shortened) bound.
TEST_F(EinzelinstanzTest, AForeignListenerHearsNothingOfTheRequest) {
  struct Fall {
    std::string gruss;
    bool hoert_herausforderung;
  };
  const std::vector<Fall> faelle{
      {"", false},
      {"SSH-2.0-fremd\r\n", false},
      {"HTTP/1.0 400 Bad Request\r\n\r\n", false},
      {std::string(beweis::KOPF) + std::string(32, 'a') + "\n", true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.gruss);
    int port = freier_port();
    testing::Fremder fremd(port, fall.gruss);
    ASSERT_TRUE(fremd.lauscht());
    EXPECT_EQ(beweis::zustellen(port, geheimnis(), "show", 1000ms, 200ms), beweis::Ausgang::Fremd);
    auto empfangen = fremd.empfangen(1);
    ASSERT_EQ(empfangen.size(), 1u);
    if (fall.hoert_herausforderung) {
      EXPECT_EQ(empfangen[0].size(), 33u);
      EXPECT_EQ(empfangen[0].find_first_not_of("0123456789abcdef"), 32u) << empfangen[0];
    } else {
      EXPECT_EQ(empfangen[0], "");
    }
  }
}

// Passes bytes both ways between `a` and `b` until one side hangs up; what
// came from `a`.
std::string weiterreichen(const netz::Socket& a, const netz::Socket& b) {
  std::string von_a;
  pollfd p[2]{{a.fd(), POLLIN, 0}, {b.fd(), POLLIN, 0}};
  char puffer[4096];
  while (::poll(p, 2, 5000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::recv(p[i].fd, puffer, sizeof(puffer), 0);
      if (n <= 0) return von_a;
      if (i == 0) von_a.append(puffer, static_cast<std::size_t>(n));
      netz::senden(i == 0 ? b : a, std::string_view(puffer, static_cast<std::size_t>(n)));
    }
  }
  return von_a;
}

// A program on the port a second start tries first may pass everything to
// our instance on another port and back: the request must not go through it.
TEST_F(EinzelinstanzTest, ARelayToTheInstanceNeverGetsTheRequest) {
  int port = freier_port();
  ASSERT_TRUE(ensure_single_instance(port));
  port = gebundener_port();  // a fallback when another test took the port meanwhile
  start_single_instance_listener({[] {}, {}, {}, std::nullopt});
  netz::Socket vorn;
  int vorn_port = port + 1;
  while (netz::lauschen(vorn_port, vorn)) ++vorn_port;
  std::string vom_anrufer;
  std::jthread relais([&] {
    netz::Socket anrufer = netz::annehmen(vorn);
    netz::Socket instanz;
    if (anrufer && !netz::verbinden(port, 1000ms, instanz)) vom_anrufer = weiterreichen(anrufer, instanz);
  });
  EXPECT_EQ(beweis::zustellen(vorn_port, geheimnis(), "show"), beweis::Ausgang::Fremd);
  relais.join();
  EXPECT_EQ(vom_anrufer.find("show"), std::string::npos) << vom_anrufer;
}

TEST_F(EinzelinstanzTest, SecondStartsBeforeTheListenerRunsGetThroughAndAreObeyedOnceItRuns) {
  int port = freier_port();
  ASSERT_TRUE(ensure_single_instance(port));
  port = gebundener_port();  // a fallback when another test took the port meanwhile
  EXPECT_EQ(beweis::zustellen(port, geheimnis(), "show"), beweis::Ausgang::Zugestellt);
  EXPECT_EQ(beweis::zustellen(port, geheimnis(), "show"), beweis::Ausgang::Zugestellt);
  std::atomic<int> aktiviert{0};
  start_single_instance_listener({[&] { ++aktiviert; }, {}, {}, std::nullopt});
  EXPECT_TRUE(warten_bis([&] { return aktiviert == 2; }));
}

TEST_F(EinzelinstanzTest, FilesOfASecondStartReachTheConverterInOneDelivery) {
  std::filesystem::create_directories(work());
  std::vector<std::string> dateien{(work() / "a.wav").string(), (work() / "b.wav").string()};
  for (const auto& d : dateien) std::ofstream(d) << "x";
  std::mutex mutex;
  std::vector<std::vector<std::string>> geliefert;
  verdrahtung::nachbarn::alle().eingaenge.von_aussen = [&](const std::vector<std::string>& d, const std::string& quelle) {
    std::lock_guard lock(mutex);
    EXPECT_EQ(quelle, "explorer");
    geliefert.push_back(d);
  };
  int port = freier_port();
  ASSERT_TRUE(ensure_single_instance(port));
  port = gebundener_port();  // a fallback when another test took the port meanwhile
  std::atomic<int> aktiviert{0};
  start_single_instance_listener({[&] { ++aktiviert; }, {}, {}, std::nullopt});
  EXPECT_TRUE(eingaenge::zustellung::sende(port, geheimnis(), {dateien[0]}));
  EXPECT_TRUE(eingaenge::zustellung::sende(port, geheimnis(), {dateien[1], dateien[0]}));
  EXPECT_TRUE(warten_bis([&] {
    std::lock_guard lock(mutex);
    return !geliefert.empty();
  }));
  std::lock_guard lock(mutex);
  ASSERT_EQ(geliefert.size(), 1u);
  EXPECT_EQ(geliefert[0], dateien);
  EXPECT_EQ(aktiviert, 2);
}

// A local tool's side of the trigger: waits for the instance's greeting,
// sends `bytes` and what comes back until the instance hangs up.
std::string ausloesen(int port, const std::string& bytes) {
  netz::Socket s;
  if (netz::verbinden(port, 1000ms, s)) return "(keine Verbindung)";
  auto gruss = netz::zeile_lesen(s, 64, 2000ms);
  if (!gruss || !gruss->starts_with(beweis::KOPF)) return "(kein Gruss)";
  netz::senden(s, bytes);
  netz::senden_beenden(s);
  return netz::bis_ende_lesen(s, 100, 2000ms);
}

TEST_F(EinzelinstanzTest, TriggerLinesAreAnsweredAndValidOnesHandedOver) {
  int port = freier_port();
  ASSERT_TRUE(ensure_single_instance(port));
  port = gebundener_port();  // a fallback when another test took the port meanwhile
  std::mutex mutex;
  std::vector<std::string> befehle;
  std::atomic<bool> an{false};
  std::atomic<int> aktiviert{0};
  start_single_instance_listener({[&] { ++aktiviert; },
                                  [&](const std::string& befehl) {
                                    std::lock_guard lock(mutex);
                                    befehle.push_back(befehl);
                                    if (befehl == "stop") throw std::runtime_error("refused");
                                  },
                                  [&] { return an.load(); }, config::appdata_dir()});
  auto zugang = extern_ausloeser::lese_zugang(config::appdata_dir());
  ASSERT_TRUE(zugang);
  EXPECT_EQ(zugang->first, port);
  struct stat info {};
  ASSERT_EQ(::stat(extern_ausloeser::zugang_pfad(config::appdata_dir()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string token = zugang->second;
  std::string zu_lang = token + " toggle";
  zu_lang.resize(extern_ausloeser::MAX_BYTES + 1, ' ');
  struct Fall {
    bool an;
    std::string zeile;
    std::string antwort;
    bool abstand = false;  // after the interval since the last accepted command
  };
  const std::vector<Fall> faelle{
      {false, token + " toggle\n", "aus\n"},
      {false, std::string(32, '0') + " toggle\n", "nein\n"},
      {true, "", ""},
      {true, std::string(extern_ausloeser::MAX_BYTES + 1, 'a'), "nein\n"},
      {true, zu_lang, "nein\n"},  // valid if cut to the longest line
      {true, token + " t\xC3\xB6ggle\n", "nein\n"},
      {true, token + "  toggle\n", "nein\n"},
      {true, token + "\ttoggle\n", "nein\n"},
      {true, std::string(32, '0') + " toggle\n", "nein\n"},
      {true, token + " TOGGLE\n", "nein\n"},
      {true, "show\n", ""},  // the old nudge, unproven
      {true, std::string(32, 'a') + "x", "nein\n"},  // no challenge without its line feed
      {true, token + " toggle\r\n", "ok\n"},
      {true, token + " stop\n", "nein\n", true},  // the controller's action raises
      {true, token + " show", "ok\n", true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.zeile);
    an = fall.an;
    if (fall.abstand) std::this_thread::sleep_for(450ms);
    EXPECT_EQ(ausloesen(port, fall.zeile), fall.antwort);
  }
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(befehle, (std::vector<std::string>{"toggle", "stop", "show"}));
  }
  EXPECT_EQ(beweis::zustellen(port, geheimnis(), "show"), beweis::Ausgang::Zugestellt);
  EXPECT_TRUE(warten_bis([&] { return aktiviert == 1; }));
  for (const auto& e : std::filesystem::recursive_directory_iterator(root())) {
    if (e.is_regular_file() && e.path() != extern_ausloeser::zugang_pfad(config::appdata_dir())) {
      EXPECT_EQ(testing::datei_lesen(e.path()).find(token), std::string::npos) << e.path();
    }
  }
}

TEST_F(EinzelinstanzTest, WithoutTheControllerTheTriggerStaysOff) {
  int port = freier_port();
  ASSERT_TRUE(ensure_single_instance(port));
  port = gebundener_port();  // a fallback when another test took the port meanwhile
  start_single_instance_listener({[] {}, {}, [] { return true; }, config::appdata_dir()});
  EXPECT_FALSE(std::filesystem::exists(extern_ausloeser::zugang_pfad(config::appdata_dir())));
  EXPECT_EQ(ausloesen(port, std::string(32, 'a') + " toggle\n"), "");
}

// The controller the listener reports to goes at the end of the program:
// once stopped, nothing reaches its callbacks any more.
TEST_F(EinzelinstanzTest, AStoppedListenerCallsNothingMore) {
  int port = freier_port();
  ASSERT_TRUE(ensure_single_instance(port));
  port = gebundener_port();  // a fallback when another test took the port meanwhile
  std::atomic<int> gerufen{0};
  start_single_instance_listener(
      {[&] { ++gerufen; }, [&](const std::string&) { ++gerufen; }, [] { return true; }, config::appdata_dir()});
  const std::string token = extern_ausloeser::lese_zugang(config::appdata_dir())->second;
  EXPECT_EQ(ausloesen(port, token + " toggle\n"), "ok\n");
  EXPECT_EQ(gerufen.load(), 1);
  stop_single_instance_listener();
  EXPECT_EQ(ausloesen(port, token + " toggle\n"), "(keine Verbindung)");
  EXPECT_EQ(gerufen.load(), 1);
}

// A client may use the access file the moment it appears.
TEST_F(EinzelinstanzTest, TheAccessFileAppearsOnlyOnceTheTriggerAnswers) {
  int port = freier_port();
  ASSERT_TRUE(ensure_single_instance(port));
  port = gebundener_port();  // a fallback when another test took the port meanwhile
  std::string antwort;
  atomic_file::set_fault_injector([&](atomic_file::Step step, const std::filesystem::path& ziel) {
    if (step == atomic_file::Step::Rename && ziel.filename() == extern_ausloeser::DATEI) {
      antwort = ausloesen(port, std::string(32, '0') + " toggle\n");
    }
    return std::error_code();
  });
  start_single_instance_listener({[] {}, [](const std::string&) {}, [] { return true; }, config::appdata_dir()});
  atomic_file::set_fault_injector(nullptr);
  EXPECT_EQ(antwort, "nein\n");  // answered, if only for the wrong token
}

}  // namespace
}  // namespace quorvel::start
