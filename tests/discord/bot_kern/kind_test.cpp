#include "discord/bot_kern/kind.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "core/cancel_event.h"
#include "data_folders.h"
#include "discord/bot_kern/job_objekt.h"
#include "discord/bot_kern/logdatei.h"
#include "platform/clock.h"
#include "platform/child_process.h"
#include "platform/kill_job.h"
#include "test_files.h"

namespace quorvel::discord_bot::kind {
namespace {

class KindTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    log_ = std::make_shared<logdatei::Logdatei>(work() / "k.log", nullptr);
  }
  Optionen optionen() {
    Optionen o;
    o.log = log_;
    return o;
  }
  std::string log() const { return testing::read_file(work() / "k.log"); }
  // Runs `skript` to its end and waits for the reader.
  void laufen(Kind& k) {
    k.start();
    ASSERT_TRUE(warten_bis([&] { return !k.lebt(); }, 60));
    k.stoppen();
  }

  std::shared_ptr<logdatei::Logdatei> log_;
};

TEST_F(KindTest, VorDemStartIstNichtsDa) {
  Kind k("k", {"/bin/true"}, optionen());
  EXPECT_EQ(k.pid(), 0);
  EXPECT_FALSE(k.lebt());
  EXPECT_EQ(k.code(), std::nullopt);
  EXPECT_FALSE(k.port_belegt());
  k.stoppen();
  EXPECT_EQ(log(), "");
}

TEST_F(KindTest, HaeltDieLetzten40ZeilenUndLiestNurSieAufPortmeldungen) {
  Kind k("k", {"/bin/sh", "-c", "echo 'EADDRINUSE'; i=2; while [ $i -le 100 ]; do echo $i; i=$((i+1)); done"},
         optionen());
  laufen(k);
  auto letzte = k.letzte();
  ASSERT_EQ(letzte.size(), 40u);
  EXPECT_EQ(letzte.front(), "61");
  EXPECT_EQ(letzte.back(), "100");
  EXPECT_FALSE(k.port_belegt());
  EXPECT_EQ(k.code(), 0);
}

TEST_F(KindTest, PortBelegtErkenntDieMeldungen) {
  for (std::string zeile : {"bind: ADDRESS ALREADY IN USE", "Fehler x10048y", "error: couldn't bind to server socket",
                            "Only one usage of each socket address"}) {
    Kind k("k", {"/bin/sh", "-c", "echo \"$0\"", zeile}, optionen());
    laufen(k);
    EXPECT_TRUE(k.port_belegt()) << zeile;
  }
  Kind ruhig("k", {"/bin/sh", "-c", "echo 'listening on 127.0.0.1:8080'"}, optionen());
  laufen(ruhig);
  EXPECT_FALSE(ruhig.port_belegt());
}

TEST_F(KindTest, ZeilenendenUndKaputteBytes) {
  std::vector<std::string> gesehen;
  auto o = optionen();
  o.on_zeile = [&](const std::string& z) {
    gesehen.push_back(z);
    throw std::runtime_error("jede Zeile");
  };
  Kind k("k", {"/bin/sh", "-c", "printf 'a\\r\\n\\nb\\377c\\nletzte'"}, o);
  laufen(k);
  const std::vector<std::string> erwartet{"a", "", "b\xEF\xBF\xBD" "c", "letzte"};
  EXPECT_EQ(k.letzte(), erwartet);
  EXPECT_EQ(gesehen, erwartet);
  EXPECT_EQ(log(), "[k] Start: sh\r\n[k] a\r\n[k] \r\n[k] b\xEF\xBF\xBD" "c\r\n[k] letzte\r\n[k] beendet\r\n");
}

TEST_F(KindTest, LangeZeilenWerdenGeteilt) {
  Kind k("k", {"/bin/sh", "-c", "head -c 70000 /dev/zero | tr '\\0' x; echo"}, optionen());
  laufen(k);
  auto letzte = k.letzte();
  ASSERT_EQ(letzte.size(), 2u);
  EXPECT_EQ(letzte[0].size(), ZEILE_MAX);
  EXPECT_EQ(letzte[1].size(), 70000 - ZEILE_MAX);
}

TEST_F(KindTest, FehlendesProgrammWieNieGestartet) {
  Kind k("k", {(work() / "fehlt").string(), "--geheim"}, optionen());
  EXPECT_THROW(k.start(), StartFehler);
  EXPECT_EQ(k.pid(), 0);
  EXPECT_FALSE(k.lebt());
  EXPECT_EQ(k.code(), std::nullopt);
  k.stoppen();
  EXPECT_EQ(log(), "[k] Start: fehlt\r\n");
}

TEST_F(KindTest, AbgelehnteZuweisungWirdNurNotiert) {
  auto o = optionen();
  o.job = std::make_shared<job_objekt::JobObjekt>();
  platform::set_job_fault_injector([](platform::JobStep s) { return s == platform::JobStep::Assign ? 5u : 0u; });
  Kind k("k", {"/bin/sh", "-c", "echo da"}, o);
  laufen(k);
  platform::set_job_fault_injector({});
  EXPECT_EQ(log(), "[k] Start: sh\r\n[k] Job-Objekt: Zuweisung nicht möglich\r\n[k] da\r\n[k] beendet\r\n");
}

TEST_F(KindTest, StoppenToetetWerSigtermUebergeht) {
  Kind k("k", {"/bin/sh", "-c", "trap '' TERM; echo bereit; while :; do sleep 1; done"}, optionen());
  std::atomic<bool> bereit{false};
  k.start();
  ASSERT_TRUE(warten_bis([&] { return !k.letzte().empty(); }, 60));
  k.stoppen(0.2);
  EXPECT_FALSE(k.lebt());
  EXPECT_EQ(k.code(), 128 + SIGKILL);
  k.stoppen(0.2);
  EXPECT_EQ(k.code(), 128 + SIGKILL);
}

TEST_F(KindTest, EinEnkelMitDerAusgabeHaeltStoppenNichtAuf) {
  Kind k("k", {"/bin/sh", "-c", "setsid sleep 60 & echo $!; exec sleep 600"}, optionen());
  k.start();
  ASSERT_TRUE(warten_bis([&] { return !k.letzte().empty(); }, 60));
  const int enkel = std::stoi(k.letzte().front());
  k.stoppen();
  EXPECT_FALSE(k.lebt());
  EXPECT_EQ(::kill(enkel, 0), 0) << "the grandchild still holds the output";
  ::kill(enkel, SIGKILL);
}

// Writing to a child that has gone must fail quietly: the signal for the
// broken pipe would otherwise end the whole program.
TEST_F(KindTest, EingabeAnEinBeendetesKindScheitertOhneSignal) {
  Optionen o = optionen();
  o.stdin_pipe = true;
  Kind k("k", {"/bin/sh", "-c", "exec 0<&-; echo zu; sleep 600"}, std::move(o));
  k.start();
  ASSERT_TRUE(warten_bis([&] { return !k.letzte().empty(); }, 60));
  // Its input is closed while it still runs; no pipe end is left to read.
  EXPECT_FALSE(k.eingeben("hallo\n"));
  EXPECT_FALSE(k.eingeben("noch einmal\n"));
  sigset_t offen;
  sigpending(&offen);
  EXPECT_EQ(sigismember(&offen, SIGPIPE), 0) << "no signal left waiting for this thread";
  k.stoppen(0.2);
}

std::size_t offene_deskriptoren() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// An owner's own process creation gets the whole request, pipes included,
// and may run another program in its place.
TEST_F(KindTest, EineEigeneProzesserzeugungBekommtDieAnfrageUndDarfErsetzen) {
  std::optional<platform::ChildRequest> gesehen;
  Optionen o = optionen();
  o.stdin_pipe = true;
  o.cwd = work();
  o.env = std::map<std::string, std::string>{{"A", "1"}, {"B", "zwei"}};
  o.popen = [&](const platform::ChildRequest& r) {
    gesehen = r;
    platform::ChildRequest ersatz = r;
    ersatz.program = "/bin/sh";
    ersatz.arguments = {"-c", "read x; echo \"ersetzt $x $B\""};
    auto k = platform::start_child(ersatz);
    if (!k.ok()) throw std::runtime_error(k.error_text);
    return k.value;
  };
  Kind k("k", {"/nicht/da", "--eins", "zwei"}, std::move(o));
  k.start();
  ASSERT_TRUE(gesehen);
  EXPECT_EQ(gesehen->program, "/nicht/da");
  EXPECT_EQ(gesehen->arguments, (std::vector<std::string>{"--eins", "zwei"}));
  EXPECT_EQ(gesehen->working_folder, work());
  EXPECT_EQ(gesehen->environment, (std::vector<std::string>{"A=1", "B=zwei"}));
  EXPECT_FALSE(gesehen->input_null);
  EXPECT_GE(gesehen->input_descriptor, 0);
  EXPECT_GE(gesehen->output_descriptor, 0);
  EXPECT_TRUE(gesehen->die_with_parent);
  ASSERT_TRUE(k.eingeben("hallo\n"));
  ASSERT_TRUE(warten_bis([&] { return !k.letzte().empty(); }, 60));
  EXPECT_EQ(k.letzte().front(), "ersetzt hallo zwei");
  k.stoppen();
}

TEST_F(KindTest, EineProzesserzeugungDieScheitertIstEinStartfehlerOhneReste) {
  struct Fall {
    const char* wozu;
    std::function<std::shared_ptr<platform::Child>(const platform::ChildRequest&)> popen;
    std::string text;
  } faelle[] = {
      {"raises", [](const platform::ChildRequest&) -> std::shared_ptr<platform::Child> {
         throw std::runtime_error("kein Platz für Prozesse");
       }, "kein Platz für Prozesse"},
      {"gives none", [](const platform::ChildRequest&) { return std::shared_ptr<platform::Child>(); }, "kein Prozess"},
  };
  for (const auto& f : faelle) {
    const std::size_t vorher = offene_deskriptoren();
    Optionen o = optionen();
    o.stdin_pipe = true;
    o.popen = f.popen;
    Kind k("k", {"/bin/true"}, std::move(o));
    try {
      k.start();
      ADD_FAILURE() << f.wozu;
    } catch (const StartFehler& e) {
      EXPECT_EQ(std::string(e.what()), f.text) << f.wozu;
    }
    EXPECT_EQ(k.pid(), 0) << f.wozu;
    EXPECT_FALSE(k.lebt()) << f.wozu;
    EXPECT_FALSE(k.eingeben("x")) << f.wozu;
    k.stoppen();
    EXPECT_EQ(offene_deskriptoren(), vorher) << f.wozu << ": the pipes are closed again";
  }
}

TEST(WartenBis, FragtZuerstDieBedingung) {
  platform::VirtualClock uhr;
  int gefragt = 0;
  EXPECT_TRUE(warten_bis([&] { return ++gefragt > 0; }, 0, 0.1, nullptr, &uhr));
  EXPECT_EQ(gefragt, 1);

  core::CancelEvent abbruch;
  abbruch.set();
  gefragt = 0;
  const auto vorher = uhr.now();
  EXPECT_FALSE(warten_bis([&] { return ++gefragt < 0; }, 5, 0.1, &abbruch, &uhr));
  EXPECT_EQ(gefragt, 1);
  EXPECT_EQ(uhr.now(), vorher);

  gefragt = 0;
  EXPECT_TRUE(warten_bis([&] { return ++gefragt == 4; }, 5, 0.1, nullptr, &uhr));
  EXPECT_EQ(uhr.now() - vorher, std::chrono::milliseconds(300));
}

TEST(FreierPort, IstAufLoopbackFrei) {
  const int port = freier_port();
  EXPECT_GT(port, 0);
  EXPECT_LT(port, 65536);
}

}  // namespace
}  // namespace quorvel::discord_bot::kind
