#include "app/fenster/hauptfenster.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ai/qt/correction_app.h"
#include "app_test_support.h"

namespace quorvel::start {
namespace {

TEST(HauptfensterTest, TheBridgeReadsTheTokenFreshAndReportsStateChangesOnce) {
  testing::widget_app();
  fenster::Hauptfenster fenster;
  fenster::Hauptbruecke* b = fenster.backend();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->token(), "");
  fenster.set_lb_token("t1");
  EXPECT_EQ(b->token(), "t1");
  QSignalSpy zustand(b, &fenster::Hauptbruecke::stateChanged);
  QSignalSpy welcome(b, &fenster::Hauptbruecke::welcomeOffenChanged);
  fenster.set_status("recording");
  fenster.set_status("recording");
  b->setze_welcome_offen(true);
  b->setze_welcome_offen(true);
  EXPECT_EQ(zustand.count(), 1);
  EXPECT_EQ(b->status(), "recording");
  EXPECT_EQ(welcome.count(), 1);
  fenster.set_error_banner("Kaputt", "", "D-1");
  EXPECT_EQ(b->error_banner_code(), "D-1");
}

// A correction object offering a pilot, to see whose pilot the bridge asks.
class PilotKorrektur final : public ki_bruecke::CorrectionApp {
 public:
  using CorrectionApp::CorrectionApp;
  class Pilot final : public ki_bruecke::Pilot {
   public:
    bool is_selected(const std::string&) const override { return true; }
    std::string model() const override { return "m"; }
    long long generation() const override { return 1; }
  } pilot;
  const ki_bruecke::Pilot* groq_pilot() const override { return &pilot; }
};

TEST(HauptfensterTest, TheWindowsAiCorrectionIsTheCorrectionBridgeOfTheDictationAndOfTheMainBridge) {
  testing::widget_app();
  {
    fenster::Hauptfenster fenster;
    const auto* ki = dynamic_cast<const ki_bruecke::KorrekturBruecke*>(fenster.ki_app());
    ASSERT_NE(ki, nullptr);
    EXPECT_EQ(fenster.ki_korrektur(), ki);
    ASSERT_NE(fenster.backend(), nullptr);
    EXPECT_EQ(fenster.backend()->ki_app(), ki);
    // Until the AI settings exist nobody may use AI: nothing is planned.
    EXPECT_EQ(ki->execution_access_account_id(), "");
    EXPECT_TRUE(ki->correctionLocalModels().empty());
    EXPECT_TRUE(ki->correctionOpenAiModels().empty());
    EXPECT_EQ(ki->groq_pilot(), nullptr);
    EXPECT_TRUE(ki->settings_snapshot("anna").empty());
    EXPECT_EQ(fenster.ki_app()->property("groq_pilot").value<QObject*>(), nullptr);
  }
  {
    PilotKorrektur* eigene = nullptr;
    fenster::Hauptfenster fenster(nullptr, [&](ui_qml::Werkzeuge& w) {
      w.ki_app = [&](QObject* parent, const std::filesystem::path&) { return eigene = new PilotKorrektur(parent); };
    });
    ASSERT_NE(eigene, nullptr);
    EXPECT_EQ(fenster.ki_korrektur(), eigene);
    ASSERT_NE(fenster.backend()->ki_app(), nullptr);
    EXPECT_EQ(fenster.backend()->ki_app()->groq_pilot(), &eigene->pilot);
  }
}

}  // namespace
}  // namespace quorvel::start
