#include "sessions/screen/bild_kind/bild_kind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sessions/screen/bild_aufnahme/sim_kern.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "medien_hilfe.h"
#include "test_files.h"

namespace quorvel::bild_kind {
namespace {

using bild_aufnahme_daza::testhilfe::MedienTest;
using nlohmann::json;

// A child in bash ($1 port, $2 identifier) that answers the start of piece
// 1 with `erstes` and that of any later piece like a healthy child.
std::vector<std::string> kind(const std::string& erstes) {
  return {"/bin/bash", "-c",
          "exec 3<>/dev/tcp/127.0.0.1/$1; echo \"{\\\"ev\\\":\\\"hallo\\\",\\\"kennung\\\":\\\"$2\\\"}\" >&3; "
          "read -r start <&3; "
          "if [[ $start == *bild-2.mp4* ]]; then "
          "echo '{\"ev\":\"offen\",\"zahlen\":{\"schritte\":1,\"bilder\":0}}' >&3; read -r stop <&3; "
          "echo '{\"ev\":\"ende\",\"zahlen\":{\"zustand\":\"beendet\",\"grund\":\"gestoppt\",\"schritte\":2,\"bilder\":5}}' >&3;"
          " exit 0; fi; " + erstes,
          "kind"};
}

// Until `bedingung` holds, event by event, with a generous bound.
template <class F>
bool bis(F bedingung) {
  for (int i = 0; i < 1200; ++i) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return bedingung();
}

class AufsichtTest : public MedienTest {
 protected:
  KindEinstellungen schnell(std::vector<std::string> argv) {
    KindEinstellungen e;
    e.kind_argv = std::move(argv);
    e.neustart_abstand_s = 0.05;
    e.neustart_lang_s = 0.1;
    e.haengt_nach_s = 1.0;
    e.stop_s = 5.0;
    e.auf_ereignis = [this](const std::string& name, const json&) {
      std::lock_guard l(m);
      namen.push_back(name);
    };
    return e;
  }
  std::mutex m;
  std::vector<std::string> namen;
};

TEST_F(AufsichtTest, ARecorderOnAReplicaCoreCannotBeRebuilt) {
  bild_aufnahme::Einstellungen e;
  e.daza = std::make_shared<bild_aufnahme::SimKern>();
  const bild_aufnahme::BildAufnahme a(datei("bild.mp4"), e);
  try {
    BildKind::von(a);
    FAIL();
  } catch (const std::invalid_argument& f) {
    EXPECT_STREQ(f.what(), "Nachbau");
  }
}

TEST_F(AufsichtTest, AStopBeforeStartGivesTheElevenKeys) {
  BildKind k(datei("bild.mp4"), {});
  const json z = k.stop();
  EXPECT_EQ(z, (json{{"bilder", 0}, {"wiederholt", 0}, {"ausgelassen", 0}, {"neu_geoeffnet", 0}, {"zustand", "beendet"},
                     {"grund", "gestoppt"}, {"fragmentiert", true}, {"neustarts", 0}, {"segmente", 0}, {"kind", true},
                     {"kind_grund", ""}}));
  EXPECT_THROW(k.start(), std::runtime_error);
}

TEST_F(AufsichtTest, TheRealChildRecordsThroughTheSupervisor) {
  setenv("QUORVEL_BILD_KIND_DAZA", "sim", 1);
  auto e = schnell({QUORVEL_BILD_KIND_PROGRAMM, "--bild-kind"});
  e.haengt_nach_s = 25.0;  // a loaded machine's slow child is no hang
  BildKind k(datei("bild.mp4"), e);
  k.start();
  ASSERT_TRUE(bis([&] { return k.zahlen().value("schritte", 0) > 0; }));
  const json z = k.stop();
  EXPECT_EQ(z["zustand"], "beendet");
  EXPECT_EQ(z["segmente"], 1);
  EXPECT_EQ(z["neustarts"], 0);
  EXPECT_GT(bild_aufnahme_daza::pruefe_datei(datei("bild.mp4")).bilder, 0);
  EXPECT_TRUE(std::filesystem::exists(datei("bild-kind.log")));
}

TEST_F(AufsichtTest, ADeadChildIsRestartedIntoTheNextPieceAndTheCountersSummed) {
  BildKind k(datei("bild.mp4"),
             schnell(kind("echo '{\"ev\":\"offen\",\"zahlen\":{\"schritte\":1,\"bilder\":7}}' >&3; exit 9")));
  k.start();
  ASSERT_TRUE(bis([&] { return k.zahlen()["neustarts"] == 1; }));
  const json z = k.stop();
  EXPECT_EQ(z["zustand"], "beendet");
  EXPECT_EQ(z["segmente"], 2);
  EXPECT_EQ(z["bilder"], 12);
  EXPECT_NE(z["kind_grund"].get<std::string>().find("Kindprozess beendet (Code 0x00000009)"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(datei("bild-2.ab")));
  const std::string ab = quorvel::testing::read_file(datei("bild-2.ab"));
  EXPECT_FALSE(ab.empty());
  EXPECT_EQ(ab.find_first_not_of("0123456789"), std::string::npos);
  std::lock_guard l(m);
  EXPECT_EQ(namen, (std::vector<std::string>{"unterbrochen", "zurueck"}));
}

TEST_F(AufsichtTest, AChildWhoseStepsStandStillIsTakenForHung) {
  BildKind k(datei("bild.mp4"),
             schnell(kind("echo '{\"ev\":\"offen\",\"zahlen\":{\"schritte\":1}}' >&3; "
                          "while echo '{\"ev\":\"puls\",\"zahlen\":{\"schritte\":1}}' >&3; do sleep 0.1; done")));
  k.start();
  ASSERT_TRUE(bis([&] { return k.zahlen()["neustarts"] == 1; }));
  const json z = k.stop();
  EXPECT_NE(z["kind_grund"].get<std::string>().find("haengt"), std::string::npos) << z["kind_grund"];
}

TEST_F(AufsichtTest, AChildThatIgnoresStopEndsInError) {
  auto e = schnell(kind("echo '{\"ev\":\"offen\",\"zahlen\":{\"schritte\":1}}' >&3; "
                        "while echo '{\"ev\":\"puls\",\"zahlen\":{\"schritte\":'$SECONDS'}}' >&3; do sleep 0.2; done"));
  e.stop_s = 1.0;
  e.haengt_nach_s = 60.0;
  BildKind k(datei("bild.mp4"), e);
  k.start();
  const json z = k.stop();
  EXPECT_EQ(z["zustand"], "fehler");
  EXPECT_EQ(z["grund"].get<std::string>().rfind("fehler: ", 0), 0u);
}

TEST_F(AufsichtTest, AChildThatCannotStartIsNeverRetried) {
  // Even where the hardware encoder is allowed, whose failures beginning
  // "Kindprozess" get one software retry.
  setenv(HARDWARE_ENV, "1", 1);
  BildKind k(datei("bild.mp4"), schnell({(ordner / "fehlt").string()}));
  unsetenv(HARDWARE_ENV);
  EXPECT_THROW(k.start(), KindStartFehler);
  const json z = k.zahlen();
  EXPECT_EQ(z["zustand"], "fehler");
  EXPECT_EQ(z["grund"].get<std::string>().rfind("fehler: Kindprozess startet nicht", 0), 0u);
  EXPECT_EQ(z["kind_grund"], "");
}

TEST_F(AufsichtTest, APauseWhileTheChildStartsReachesItWithTheSessionsMoment) {
  const auto frei = datei("frei"), gehoert = datei("gehoert");
  // The child opens only once the test has paused; then it keeps every line.
  auto e = schnell(kind("while [ ! -e " + frei.string() + " ]; do sleep 0.05; done; "
                        "echo '{\"ev\":\"offen\",\"zahlen\":{\"schritte\":1}}' >&3; cat <&3 > " +
                        gehoert.string()));
  e.stop_s = 1.0;
  BildKind k(datei("bild.mp4"), e);
  std::thread starter([&] { k.start(); });
  ASSERT_TRUE(bis([&] { return k.zahlen()["zustand"] == "laeuft"; }));
  k.pause(12345);
  quorvel::testing::write_file(frei, "");
  starter.join();
  k.stop();
  const std::string zeilen = quorvel::testing::read_file(gehoert);
  EXPECT_NE(zeilen.find(R"({"cmd":"pause","jetzt":12345})"), std::string::npos) << zeilen;
}

}  // namespace
}  // namespace quorvel::bild_kind
