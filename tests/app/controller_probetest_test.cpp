#include <gtest/gtest.h>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "controller_fixture.h"
#include "platform/registry.h"

namespace quorvel::start {
namespace {

using ControllerProbetestTest = testing_ctl::ControllerFixture;
using Meldungen = std::vector<std::pair<QString, QString>>;

TEST_F(ControllerProbetestTest, TheTestFieldHearsWhyTheTrialFailedOnlyDuringTheTrial) {
  auto c = bauen();
  fenster::Hauptbruecke& br = *c->window()->backend();
  c->probetest_fehler("modell");
  EXPECT_EQ(br.onboarding_test_fehler(), Meldungen{});
  Q_EMIT br.onbTestActiveChanged(true);
  c->probetest_fehler("modell");
  c->probetest_fehler("mikro");
  EXPECT_EQ(br.onboarding_test_fehler(), (Meldungen{{"modell", ""}, {"mikro", ""}}));
}

// When Windows blocks microphone use for desktop programs, only its privacy
// setting helps, and the test field says so.
TEST_F(ControllerProbetestTest, AMicrophoneWindowsBlocksIsToldApart) {
  auto c = bauen();
  fenster::Hauptbruecke& br = *c->window()->backend();
  Q_EMIT br.onbTestActiveChanged(true);
  platform::registry_set_value(platform::Hive::CurrentUser,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\"
                               "microphone\\NonPackaged",
                               "Value", std::string("Deny"));
  c->probetest_fehler("mikro");
  c->probetest_fehler("modell");
  platform::clear_registry();
  EXPECT_EQ(br.onboarding_test_fehler(), (Meldungen{{"mikro_gesperrt", ""}, {"modell", ""}}));
}

TEST_F(ControllerProbetestTest, OnlyARecognitionCodeReachesTheTestField) {
  auto c = bauen();
  fenster::Hauptbruecke& br = *c->window()->backend();
  for (const char* code : {"", "D-100", "D-101", "D-102", "D-108", "D-401", "D-204"}) c->probetest_code(code);
  EXPECT_EQ(br.onboarding_test_fehler(), (Meldungen{{"erkennung", "D-401"}, {"erkennung", "D-204"}}));
}

TEST_F(ControllerProbetestTest, TheEngineCountsAsReadyOnlyWhenLoadedAndNotLoading) {
  enum class Engine { geladen, ungeladen, keine };
  struct Fall {
    Engine engine;
    const char* zustand;
    bool bereit;
  };
  for (const Fall& f : {Fall{Engine::geladen, "idle", true}, Fall{Engine::geladen, "loading", false},
                        Fall{Engine::ungeladen, "idle", false}, Fall{Engine::keine, "idle", false}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(f.engine)) + " " + f.zustand);
    b.verwaltung.build_engine = [&f](const config::Quelle&) -> std::unique_ptr<recogniser::Recogniser> {
      if (f.engine == Engine::keine) return nullptr;
      return std::make_unique<testing_ctl::StillerErkenner>(f.engine == Engine::geladen);
    };
    auto c = bauen();
    fenster::Hauptbruecke& br = *c->window()->backend();
    Q_EMIT c->sig_state(f.zustand);
    QCoreApplication::processEvents();
    br.set_engine_ready(!f.bereit);
    Q_EMIT br.engineZustandErfragen();
    EXPECT_EQ(br.engine_ready(), f.bereit);
  }
}

}  // namespace
}  // namespace quorvel::start
