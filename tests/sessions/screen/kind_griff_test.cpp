#include "sessions/screen/bild_kind/kind_griff.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "medien_hilfe.h"
#include "test_files.h"

namespace quorvel::bild_kind {
namespace {

using bild_aufnahme_daza::testhilfe::MedienTest;
using nlohmann::ordered_json;

// A child written in bash: $1 is the port, $2 the identifier.
std::vector<std::string> bash_kind(const std::string& skript) {
  return {"/bin/bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/$1; " + skript, "kind"};
}

// Until the child's process has ended, event by event.
bool bis_tot(Kind& k) {
  for (int i = 0; i < 1200 && k.lebt(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !k.lebt();
}

class KindGriffTest : public MedienTest {
 protected:
  void SetUp() override {
    MedienTest::SetUp();
    setenv("QUORVEL_BILD_KIND_DAZA", "sim", 1);
  }
};

TEST_F(KindGriffTest, ARealChildRecordsUntilStoppedAndEndsRegularly) {
  const auto log = datei("bild-kind.log");
  Kind k({QUORVEL_BILD_KIND_PROGRAMM, "--bild-kind"}, log);
  ASSERT_EQ(k.kennung.size(), 16u);
  const auto pfad = datei("bild.mp4");
  ASSERT_TRUE(k.sende({{"cmd", "start"}, {"parameter", {{"pfad", pfad.string()}, {"hardware", false}}}}));
  EXPECT_EQ(k.warte_offen(START_FRIST_S), "");
  EXPECT_EQ((*k.zahlen())["bildschirm"], "SIM");
  ASSERT_TRUE(k.sende({{"cmd", "stop"}}));
  ASSERT_TRUE(bis_tot(k));
  EXPECT_TRUE(k.regulaer());
  EXPECT_EQ((*k.ende_zahlen())["zustand"], "beendet");
  k.beende();
  EXPECT_GT(bild_aufnahme_daza::pruefe_datei(pfad).bilder, 0);
  EXPECT_TRUE(std::filesystem::exists(log));
}

TEST_F(KindGriffTest, StartFailuresAreNamedAndLeaveNoProcess) {
  try {
    Kind k({(ordner / "fehlt").string()}, std::nullopt);
    FAIL();
  } catch (const KindStartFehler& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Kindprozess startet nicht: ", 0), 0u) << e.what();
  }
  try {
    Kind k({"/bin/sh", "-c", "exit 3"}, std::nullopt);
    FAIL();
  } catch (const KindStartFehler& e) {
    EXPECT_STREQ(e.what(), "Kindprozess endet vor dem Anmelden (Code 0x00000003)");
  }
}

TEST_F(KindGriffTest, AStopRequestCutsTheWaitForAChildThatNeverConnects) {
  bild_aufnahme::Signal halt;
  halt.setze();
  try {
    Kind k({"/bin/sleep", "600"}, std::nullopt, &halt);
    FAIL();
  } catch (const KindStartFehler& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Kindprozess", 0), 0u);
  }
}

TEST_F(KindGriffTest, AWrongIdentifierGetsNothingSent) {
  Kind k(bash_kind(R"(echo '{"ev":"hallo","kennung":"falsch"}' >&3; cat <&3 > )" + datei("gehoert").string()),
         std::nullopt);
  EXPECT_EQ(k.warte_offen(START_FRIST_S), "falsche Kennung");
  EXPECT_FALSE(k.sende({{"cmd", "start"}, {"parameter", {{"pfad", "/geheim.mp4"}}}}));
  EXPECT_TRUE(k.tot());
  k.beende(true);
  EXPECT_EQ(quorvel::testing::read_file(datei("gehoert")), "");
}

TEST_F(KindGriffTest, ReportsAreTakenInAndADeadChildNamesItsCode) {
  Kind k(bash_kind(R"(echo "{\"ev\":\"hallo\",\"kennung\":\"$2\"}" >&3; read -r zeile <&3;)"
                   R"( echo 'kaputt' >&3;)"
                   R"( echo '{"ev":"puls","zahlen":{"schritte":0}}' >&3;)"
                   R"( echo '{"ev":"ereignis","name":"unterbrochen"}' >&3;)"
                   R"( echo '{"ev":"offen","zahlen":{"schritte":1}}' >&3; exit 5)"),
         std::nullopt);
  ASSERT_TRUE(k.sende({{"cmd", "start"}, {"parameter", ordered_json::object()}}));
  EXPECT_EQ(k.warte_offen(START_FRIST_S), "");
  ASSERT_TRUE(bis_tot(k));
  EXPECT_EQ(k.grund_tod(), "Kindprozess beendet (Code 0x00000005)");
  EXPECT_FALSE(k.regulaer());
  const auto e = k.ereignisse_holen();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].first, "unterbrochen");
  EXPECT_EQ(e[0].second, nlohmann::json::object());
  EXPECT_TRUE(k.ereignisse_holen().empty());
}

TEST_F(KindGriffTest, TheChildGetsTheEnvironmentItIsGivenOrOurs) {
  setenv("QUORVEL_KINDGRIFF_PROBE", "unsere", 1);
  // The child says hello, then writes the two variables into a file of the
  // test, which appears whole.
  const auto skript = R"(echo "{\"ev\":\"hallo\",\"kennung\":\"$2\"}" >&3; )"
                      R"(echo "${QUORVEL_KINDGRIFF_PROBE:-fehlt} ${QUORVEL_BILD_KIND_DAZA:-fehlt}" > "$0.teil"; )"
                      R"(mv "$0.teil" "$0"; cat <&3 >/dev/null)";
  const auto mit = datei("mit"), ohne = datei("ohne");
  {
    Kind k({"/bin/bash", "-c", std::string("exec 3<>/dev/tcp/127.0.0.1/$1; ") + skript, mit.string()}, std::nullopt,
           nullptr, {}, Umgebung{{"QUORVEL_KINDGRIFF_PROBE", "eigene"}, {"PATH", "/usr/bin:/bin"}});
    for (int i = 0; i < 1200 && !std::filesystem::exists(mit); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    k.beende(true);
  }
  {
    Kind k({"/bin/bash", "-c", std::string("exec 3<>/dev/tcp/127.0.0.1/$1; ") + skript, ohne.string()}, std::nullopt);
    for (int i = 0; i < 1200 && !std::filesystem::exists(ohne); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    k.beende(true);
  }
  unsetenv("QUORVEL_KINDGRIFF_PROBE");
  // Only what was given: none of ours (the replica variable) gets through.
  EXPECT_EQ(quorvel::testing::read_file(mit), "eigene fehlt\n");
  EXPECT_EQ(quorvel::testing::read_file(ohne), "unsere sim\n");
}

}  // namespace
}  // namespace quorvel::bild_kind
