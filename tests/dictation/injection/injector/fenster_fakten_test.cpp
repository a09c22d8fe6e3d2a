#include "dictation/injection/injector/fenster_fakten.h"

#include <gtest/gtest.h>

#include "sim_desktop.h"

namespace quorvel::injector {
namespace {

using platform::sim::ProcessSpec;
using std::chrono::milliseconds;

class FensterFaktenTest : public testing::SimDesktopTest {
 protected:
  platform::Hwnd fenster(const std::string& image, const std::string& klasse = "Edit",
                         bool can_open = true) {
    return desk.add_window({.pid = desk.add_process({.image = image, .can_open = can_open}),
                            .class_name = klasse});
  }
};

TEST_F(FensterFaktenTest, NoHandleAnswersNothing) {
  EXPECT_FALSE(_fenster_prozess(0));
  EXPECT_EQ(_fenster_programmpfad(0), "");
  EXPECT_EQ(_fensterklasse(0), "");
  EXPECT_FALSE(_ziel_nur_einzeltasten(0));
  EXPECT_FALSE(_ziel_braucht_layouttasten(0));
  EXPECT_FALSE(_ist_eigenes_fenster(0));
  EXPECT_FALSE(_fenster_lebt(0));
  EXPECT_FALSE(_fenster_minimiert(0));
  const auto start = desk.clock().now();
  EXPECT_FALSE(_nach_vorn_holen(0));
  EXPECT_EQ(elapsed_since(start).count(), 0);
}

TEST_F(FensterFaktenTest, ProcessPathAndClassComeBackLowerCased) {
  const auto w = fenster("C:\\Programme\\ÄRGER\\Tool.EXE", "MyEditClass");
  EXPECT_EQ(_fenster_prozess(w), desk.pid_of(w));
  EXPECT_EQ(_fenster_programmpfad(w), "c:\\programme\\ärger\\tool.exe");
  EXPECT_EQ(_fensterklasse(w), "myeditclass");
  desk.close_window(w);
  EXPECT_FALSE(_fenster_lebt(w));
  EXPECT_FALSE(_fenster_prozess(w));
  EXPECT_EQ(_fenster_programmpfad(w), "");
}

TEST_F(FensterFaktenTest, TargetKindsFromProgramFileOrClass) {
  struct Case {
    std::string image;
    std::string klasse;
    bool can_open;
    bool einzeltasten;
    bool layouttasten;
  };
  const Case cases[] = {
      {"C:\\Program Files\\WindowsApps\\Microsoft.WindowsNotepad\\Notepad.EXE", "RichEditD2DPT",
       true, true, false},
      {"C:\\Windows\\System32\\notepad.exe", "Notepad", true, false, false},
      {"C:/Program Files/WindowsApps/x/notepad.exe", "x", true, true, false},
      {"whatever", "NotePad", false, true, false},
      {"whatever", "Edit", false, false, false},
      {"C:\\Program Files\\Oracle\\VirtualBoxVM.exe", "QWidget", true, false, true},
      {"C:/Citrix/WFICA32.EXE", "x", true, false, true},
  };
  for (const auto& c : cases) {
    const auto w = fenster(c.image, c.klasse, c.can_open);
    EXPECT_EQ(_ziel_nur_einzeltasten(w), c.einzeltasten) << c.image;
    EXPECT_EQ(_ziel_braucht_layouttasten(w), c.layouttasten) << c.image;
  }
}

TEST_F(FensterFaktenTest, OwnAliveAndMinimised) {
  const auto eigen = desk.add_own_window({});
  const auto fremd = fenster("x.exe");
  EXPECT_TRUE(_ist_eigenes_fenster(eigen));
  EXPECT_FALSE(_ist_eigenes_fenster(fremd));
  desk.set_iconic(fremd, true);
  EXPECT_TRUE(_fenster_minimiert(fremd));
  EXPECT_TRUE(_fenster_lebt(fremd));
  desk.set_visible(fremd, false);
  EXPECT_FALSE(_fenster_lebt(fremd));
}

TEST_F(FensterFaktenTest, BringingToTheFrontWatchesTheForeground) {
  const auto eigen = desk.add_own_window({});
  const auto ziel = fenster("x.exe");
  desk.user_activates(ziel);
  auto start = desk.clock().now();
  EXPECT_TRUE(_nach_vorn_holen(ziel));
  EXPECT_EQ(elapsed_since(start).count(), 0);

  desk.user_activates(eigen);
  desk.set_foreground_delay(milliseconds(120));
  start = desk.clock().now();
  EXPECT_TRUE(_nach_vorn_holen(ziel));
  EXPECT_EQ(elapsed_since(start), milliseconds(150));

  const auto fremd = fenster("y.exe");
  desk.user_activates(fremd);  // another program owns the foreground now
  start = desk.clock().now();
  EXPECT_FALSE(_nach_vorn_holen(ziel));
  EXPECT_EQ(elapsed_since(start), milliseconds(300));
}

TEST(FensterFaktenOhneWindows, AliveIsTheOnlyYes) {
  platform::use_simulated_desktop(nullptr);
  EXPECT_TRUE(_fenster_lebt(42));
  EXPECT_FALSE(_fenster_minimiert(42));
  EXPECT_FALSE(_ist_eigenes_fenster(42));
  EXPECT_FALSE(_nach_vorn_holen(42));
  EXPECT_EQ(_fensterklasse(42), "");
  EXPECT_FALSE(_vordergrund_hwnd());
}

TEST_F(FensterFaktenTest, ForegroundIsNoneOnTheLockScreen) {
  const auto w = fenster("x.exe");
  desk.user_activates(w);
  EXPECT_EQ(_vordergrund_hwnd(), w);
  desk.set_locked(true);
  EXPECT_FALSE(_vordergrund_hwnd());
}

}  // namespace
}  // namespace quorvel::injector
