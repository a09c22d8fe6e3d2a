// A start without an X11 desktop says what cannot work there and how to
// dictate on one, in the log and on the console.
#include "app/start/ohne_desktop.h"

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "core/config.h"

namespace quorvel::start {
namespace {

using OhneDesktop = testing::StartTest;

TEST_F(OhneDesktop, SaysWhyNothingIsTypedAndWhichShortcutsDictateOnX11) {
  config::Config cfg;
  cfg.set("ptt_key", "left windows+left alt");
  cfg.set("toggle_key", "ctrl+space");
  for (const char* plattform : {"offscreen", "wayland", "minimal"}) {
    SCOPED_TRACE(plattform);
    const std::string hinweis = ohne_desktop_hinweis(plattform, cfg);
    // The shortcuts as the user reads them, not as they are stored.
    EXPECT_EQ(hinweis.find("left windows"), std::string::npos) << hinweis;
    for (const char* teil : {plattform, "Win + Alt halten", "Ctrl + Space drücken", "X11-Desktop", "keine Tastenkürzel",
                             "tippt in kein anderes Programm"}) {
      EXPECT_NE(hinweis.find(teil), std::string::npos) << teil << " in: " << hinweis;
    }
  }
  EXPECT_EQ(ohne_desktop_hinweis("xcb", cfg), "");

  const std::string hinweis = ohne_desktop_hinweis("offscreen", cfg);
  ::testing::internal::CaptureStderr();
  ohne_desktop_melden("offscreen", cfg, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), hinweis + "\n");
  const std::string log = testing::datei_lesen(config::appdata_dir() / "quorvel.log");
  const auto erste = log.find(hinweis);
  ASSERT_NE(erste, std::string::npos) << log;
  EXPECT_EQ(log.find(hinweis, erste + 1), std::string::npos) << "said once";
}

// On X11 the first line of the program's own says where it is and how to
// dictate, with the shortcuts as the keys are labelled, not as stored.
TEST_F(OhneDesktop, OnX11TheStartSaysWhereTheProgramIsAndWhichKeysDictate) {
  config::Config cfg;
  cfg.set("ptt_key", "ctrl+left alt");
  cfg.set("toggle_key", "ctrl+space");
  for (const bool infobereich : {true, false}) {
    SCOPED_TRACE(infobereich);
    const std::string hinweis = laeuft_hinweis(cfg, infobereich);
    for (const char* teil : {"Fenster", "Ctrl + Alt", "Ctrl + Space", "Diktieren"}) {
      EXPECT_NE(hinweis.find(teil), std::string::npos) << teil << " in: " << hinweis;
    }
    EXPECT_EQ(hinweis.find("ctrl+"), std::string::npos) << hinweis;
    EXPECT_EQ(hinweis.find("Infobereich") != std::string::npos, infobereich) << hinweis;
  }
  ::testing::internal::CaptureStderr();
  ohne_desktop_melden("xcb", cfg, true);
  const std::string gedruckt = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(gedruckt, laeuft_hinweis(cfg, true) + "\n");
  EXPECT_NE(testing::datei_lesen(config::appdata_dir() / "quorvel.log").find(laeuft_hinweis(cfg, true)),
            std::string::npos);
}

}  // namespace
}  // namespace quorvel::start
