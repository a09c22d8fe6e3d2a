// What a new user sees of the real program on a desktop with a window
// manager and no tray area: a main window with its caption controls and a
// page that says how to dictate, which follows the model and names the
// missing sign-in, and a close button that ends the program.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

#include "core/paths.h"
#include "core/schreibsperre.h"
#include "platform/x11/x11_windows.h"
#include "watch/absturz.h"
#include "welt.h"

namespace quorvel::testing::e2e {
namespace {

class ErsterStart : public Welt {
 protected:
  // The program starts as a user's, where windows may open.
  void als_nutzer() {
    umgebung_weg_.push_back(std::string(paths::TESTLAUF_MARKE) + "=");
    umgebung_weg_.push_back(std::string(schreibsperre::UMGEBUNGSMARKE) + "=");
  }
};

bool zeigt(Schreibtisch& tisch, int pid, const std::string& text) { return tisch.zeigen(pid).find(text) != std::string::npos; }

std::size_t wie_oft(const std::string& alles, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = alles.find(text); at != std::string::npos; at = alles.find(text, at + text.size())) ++n;
  return n;
}

TEST_F(ErsterStart, TheWindowSaysHowToDictateAndItsCloseButtonEndsTheProgram) {
  ASSERT_TRUE(programm_starten()) << programm_->ausgabe();
  const int pid = programm_pid();
  ASSERT_TRUE(wait_until([&] { return zeigt(*tisch_, pid, "So diktieren Sie"); }, FRIST)) << tisch_->zeigen(pid);
  EXPECT_TRUE(zeigt(*tisch_, pid, "Halten Sie Win + Alt gedrückt")) << tisch_->zeigen(pid);
  EXPECT_TRUE(zeigt(*tisch_, pid, "Win + Space schaltet das freihändige Diktat")) << tisch_->zeigen(pid);
  EXPECT_TRUE(zeigt(*tisch_, pid, "Zum Diktieren melden Sie sich bitte an")) << tisch_->zeigen(pid);
  // The settings name the test model: once it is loaded, the page says so.
  EXPECT_TRUE(wait_until([&] { return zeigt(*tisch_, pid, "Das Sprachmodell ist bereit."); }, FRIST))
      << tisch_->zeigen(pid);
  for (const char* knopf : {"Minimieren", "Maximieren", "Beenden"}) {
    EXPECT_TRUE(tisch_->finden(pid, Rolle::Knopf, knopf).has_value()) << knopf << "\n" << tisch_->zeigen(pid);
  }

  // Without a tray nothing else could end it: the close button does.
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Beenden")) << tisch_->zeigen(pid);
  const auto ende = programm_->warten(FRIST);
  ASSERT_TRUE(ende.has_value()) << "the program still runs\n" << tisch_->zeigen(pid);
  EXPECT_EQ(*ende, 0);
}

// A run as a user's, where windows may open: the desktop has no tray area,
// and the one notice that says so stands beside the start instead of
// holding it up.
TEST_F(ErsterStart, WithoutATrayOneNoticeStandsBesideTheStartNotBeforeIt) {
  // Neither a test run's mark nor the inherited write lock, which both keep
  // windows shut: every folder the program writes to is still the test's own.
  als_nutzer();
  ASSERT_TRUE(programm_starten(false)) << programm_->ausgabe();
  const int pid = programm_pid();
  const std::string hinweis = "Ihr Desktop bietet keinen Infobereich";
  ASSERT_TRUE(wait_until([&] { return zeigt(*tisch_, pid, hinweis); }, FRIST))
      << tisch_->zeigen(pid) << programm_->ausgabe();
  // The window and the engine's preload do not wait for it to be closed.
  EXPECT_TRUE(wait_until([&] { return zeigt(*tisch_, pid, "So diktieren Sie"); }, FRIST)) << tisch_->zeigen(pid);
  EXPECT_TRUE(wait_until([&] { return zeigt(*tisch_, pid, "Das Sprachmodell ist bereit."); }, FRIST))
      << tisch_->zeigen(pid);
  const std::string offen = tisch_->zeigen(pid);
  EXPECT_EQ(wie_oft(offen, hinweis), 1U) << offen;
  EXPECT_NE(offen.find("Halten Sie Win + Alt zum Diktieren"), std::string::npos) << offen;

  // It takes no focus from the window; its Close button closes it.
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, "Schließen")) << tisch_->zeigen(pid);
  EXPECT_TRUE(wait_until([&] { return !zeigt(*tisch_, pid, hinweis); }, FRIST)) << tisch_->zeigen(pid);
  EXPECT_FALSE(programm_->warten(std::chrono::milliseconds(0)).has_value());
  EXPECT_TRUE(zeigt(*tisch_, pid, "So diktieren Sie")) << tisch_->zeigen(pid);
}

// The program ended by a SIGTERM, started again on the desktop without a
// tray in Arabic: the notice of the unexpected end comes beside the no-tray
// notice, neither holds the other up, both speak the interface's language,
// and each goes with its own Close button.
TEST_F(ErsterStart, AfterATerminatedRunBothNoticesSpeakTheInterfacesLanguageAndEachCloses) {
  als_nutzer();
  einstellen({{"language", "ar"}, {"ui_language", "ar"}});
  const std::string kein_tray = "لا يوفر سطح المكتب لديك منطقة إشعارات";
  const std::string unerwartet = "انتهى التشغيل الأخير بشكل غير متوقع";
  const std::string schliessen = "إغلاق";
  ASSERT_TRUE(programm_starten(false)) << programm_->ausgabe();
  int pid = programm_pid();
  ASSERT_TRUE(wait_until([&] { return zeigt(*tisch_, pid, kein_tray); }, FRIST)) << tisch_->zeigen(pid);
  // The notice stands before the run is marked as under way: a run ended
  // before that never began, and nothing ended unexpectedly.
  ASSERT_TRUE(wait_until(
      [&] {
        const auto marke = nlohmann::json::parse(lesen(absturz::_lauf_pfad(daten())), nullptr, false);
        return marke.is_object() && marke.value("pid", 0) == pid;
      },
      FRIST))
      << lesen(daten() / "quorvel.log");
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(programm_->warten(std::chrono::duration_cast<std::chrono::milliseconds>(FRIST)).has_value());

  ASSERT_TRUE(programm_starten(false)) << programm_->ausgabe();
  pid = programm_pid();
  // Both notices stand, the one of the unexpected end over the other: its
  // report button is within reach, and a click lands on what is on top.
  const std::string senden = "إرسال التقرير";
  const std::string hilfe = "مساعدة";
  ASSERT_TRUE(wait_until([&] { return tisch_->finden(pid, Rolle::Knopf, senden).has_value(); }, FRIST))
      << tisch_->zeigen(pid) << lesen(daten() / "quorvel.log");
  const std::string beide = tisch_->zeigen(pid);
  EXPECT_NE(beide.find(kein_tray), std::string::npos) << beide;
  EXPECT_NE(beide.find(unerwartet), std::string::npos) << beide;
  // The notice of the unexpected end closes with its own Close, wherever
  // the other notice's lies.
  ASSERT_TRUE(tisch_->klicken_neben(pid, Rolle::Knopf, schliessen, senden)) << tisch_->zeigen(pid);
  EXPECT_TRUE(wait_until([&] { return !tisch_->finden(pid, Rolle::Knopf, senden); }, FRIST)) << tisch_->zeigen(pid);
  // The no-tray notice is still there, and its own Close takes it away.
  ASSERT_TRUE(tisch_->finden(pid, Rolle::Knopf, hilfe)) << tisch_->zeigen(pid);
  ASSERT_TRUE(tisch_->klicken(pid, Rolle::Knopf, schliessen)) << tisch_->zeigen(pid);
  EXPECT_TRUE(wait_until([&] { return !tisch_->finden(pid, Rolle::Knopf, hilfe); }, FRIST)) << tisch_->zeigen(pid);
  EXPECT_FALSE(programm_->warten(std::chrono::milliseconds(0)).has_value()) << "a Close ended the program";
}

// An installation whose main window file is missing or broken: the failure
// window names the reason in the user's words, offers the restart, and its
// quit button ends the program.
TEST_F(ErsterStart, AMainWindowThatCannotBeLoadedShowsTheFailureWindowWithItsReason) {
  struct Fall {
    const char* name;
    std::function<void(const fs::path&)> anpassen;
    const char* grund;
  };
  const Fall faelle[] = {
      {"missing", [](const fs::path& qml) { fs::remove(qml / "Main.qml"); },
       "Quorvel fehlen Dateien, die es zum Anzeigen braucht."},
      {"broken",
       [](const fs::path& qml) { std::ofstream(qml / "Main.qml") << "import QtQuick\nWindow { Rectangle { kaputt\n"; },
       "Das Fenster von Quorvel ließ sich nicht aufbauen."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    std::string warum;
    if (!programm_einrichten(f.anpassen, warum)) GTEST_SKIP() << warum;
    ASSERT_TRUE(programm_starten(false)) << programm_->ausgabe();
    const int pid = programm_pid();
    ASSERT_TRUE(wait_until([&] { return zeigt(*tisch_, pid, "Die Oberfläche ließ sich nicht laden"); }, FRIST))
        << tisch_->zeigen(pid) << programm_->ausgabe();
    EXPECT_TRUE(zeigt(*tisch_, pid, f.grund)) << tisch_->zeigen(pid);
    for (const char* knopf : {"Neu starten", "Protokollordner öffnen", "Support schreiben"}) {
      EXPECT_TRUE(tisch_->finden(pid, Rolle::Knopf, knopf).has_value()) << knopf << "\n" << tisch_->zeigen(pid);
    }
    EXPECT_TRUE(tisch_->finden(pid, Rolle::Knopf, "Beenden").has_value()) << tisch_->zeigen(pid);
    // Escape, as the quit button, ends it without a restart, once the window
    // holds the keyboard. (The accessibility bus places this box's buttons
    // relative to the box, so a click by its places would miss.)
    ASSERT_TRUE(wait_until(
        [&] {
          const auto vorn = fenster_->get_foreground_window();
          return vorn.ok() && fenster_->title(vorn.value).find("Fehler der Oberfläche") != std::string::npos;
        },
        FRIST));
    tisch_->taste(XK_Escape, true);
    tisch_->taste(XK_Escape, false);
    EXPECT_TRUE(programm_->warten(FRIST).has_value()) << "the program still runs\n" << tisch_->zeigen(pid);
    programm_beenden();
  }
}

}  // namespace
}  // namespace quorvel::testing::e2e
