#include <gtest/gtest.h>

#include "platform/sim/gui.h"
#include "sessions/screen/vorschau_qt/eigene_fenster.h"
#include "sessions/screen/vorschau_qt/vorschau_faden.h"
#include "sim_desktop.h"
#include "watch/qt/sichtbarkeit.h"

namespace quorvel::bildschirm_vorschau {
namespace {

using platform::RECT;

struct EigeneFenster : testing::SimDesktopTest {
  platform::Hwnd fenster(RECT r, std::optional<RECT> rahmen = std::nullopt) {
    const auto h = desk.add_own_window({});
    desk.gui()->place(h, r, rahmen);
    return h;
  }
};

TEST_F(EigeneFenster, UsableHandlesGiveTheirVisibleFrameInOrder) {
  const auto schatten = fenster({0, 0, 500, 400}, RECT{8, 0, 492, 392});
  const auto schlicht = fenster({600, 10, 900, 310});
  const auto minimiert = fenster({0, 0, 50, 50});
  desk.set_iconic(minimiert, true);
  const auto leer = fenster({100, 100, 100, 300});
  const auto zu = fenster({0, 0, 10, 10});
  desk.close_window(zu);
  EXPECT_EQ(fenster_rechtecke({schlicht, 0, schatten, minimiert, leer, zu}),
            (std::vector<Rechteck>{{600, 10, 900, 310}, {8, 0, 492, 392}}));
}

TEST_F(EigeneFenster, UnreadableFrameFallsBackToTheWindowRectangle) {
  const auto h = fenster({0, 0, 500, 400}, RECT{8, 0, 492, 392});
  desk.gui()->fail_dwm(true);
  EXPECT_EQ(fenster_rechtecke({h}), (std::vector<Rechteck>{{0, 0, 500, 400}}));
}

// A window on another virtual desktop is left out; a cloaked state that
// cannot be read leaves the window in.
TEST_F(EigeneFenster, CloakedWindowsAreLeftOut) {
  const auto weg = fenster({0, 0, 100, 100});
  const auto unklar = fenster({200, 0, 300, 100});
  sichtbarkeit::Api api = sichtbarkeit::plattform_api();
  api.dwm_cloaked = [&](std::uintptr_t h) -> std::pair<std::int32_t, std::uint32_t> {
    if (h == weg) return {0, 1};
    return {static_cast<std::int32_t>(0x80004005), 1};
  };
  sichtbarkeit::api_setzen(api);
  const auto r = fenster_rechtecke({weg, unklar});
  sichtbarkeit::api_setzen(std::nullopt);
  EXPECT_EQ(r, (std::vector<Rechteck>{{200, 0, 300, 100}}));
}

TEST_F(EigeneFenster, WindowsTheDesktopKeepsOutOfSightAreLeftOutUnlessThatCannotBeRead) {
  const auto weg = fenster({0, 0, 100, 100});
  const auto da = fenster({200, 0, 300, 100});
  desk.gui()->set_cloaked(weg, 1);
  EXPECT_EQ(fenster_rechtecke({weg, da}), (std::vector<Rechteck>{{200, 0, 300, 100}}));
  desk.gui()->fail_dwm(true);
  EXPECT_EQ(fenster_rechtecke({weg, da}), (std::vector<Rechteck>{{0, 0, 100, 100}, {200, 0, 300, 100}}));
}

TEST_F(EigeneFenster, APointShowsOursWhenTheTopWindowThereOrItsRootIsOfTheProcess) {
  const auto unser = fenster({0, 0, 400, 300});
  const auto kind = desk.add_window({.pid = desk.own_pid(), .parent = unser});
  desk.gui()->place(kind, {10, 10, 100, 100});
  const auto fremd = desk.add_window({});
  desk.gui()->place(fremd, {500, 0, 800, 300});
  const platform::Pid fremd_pid = desk.pid_of(fremd);

  EXPECT_FALSE(zeigt_eigenes_fenster({}));
  EXPECT_TRUE(zeigt_eigenes_fenster({{50, 50}}));
  EXPECT_TRUE(zeigt_eigenes_fenster({{600, 100}, {5000, 5000}, {200, 200}}));
  EXPECT_FALSE(zeigt_eigenes_fenster({{600, 100}, {5000, 5000}}));
  // Another process asked about: its windows count, ours do not.
  EXPECT_TRUE(zeigt_eigenes_fenster({{600, 100}}, nullptr, nullptr, fremd_pid));
  EXPECT_FALSE(zeigt_eigenes_fenster({{50, 50}, {200, 200}}, nullptr, nullptr, fremd_pid));
}

// The preview window at (100, 100) on the desktop; the element in it at
// (100, 50), 400 x 300 scene units, is probed at x 260, 400, 540 and y 195,
// 300, 405 on the desktop.
TEST_F(EigeneFenster, ThePreviewIsHiddenOnlyWhereNoneOfItsNinePointsShowsOurs) {
  struct Fall {
    const char* was;
    std::optional<RECT> fremd;   // a foreign window on top
    std::optional<RECT> dialog;  // then one of ours above it
    double x = 100, y = 50, breite = 400, hoehe = 300, dpr = 1;
    bool minimiert = false;
    bool zu = false;  // the preview window is gone
    bool verdeckt;
  };
  const Fall faelle[] = {
      {"nothing above", {}, {}, 100, 50, 400, 300, 1, false, false, false},
      {"all nine points covered, strips left free", RECT{250, 190, 550, 410}, {}, 100, 50, 400, 300, 1, false, false,
       true},
      {"one point left free", RECT{250, 190, 530, 410}, {}, 100, 50, 400, 300, 1, false, false, false},
      {"a dialog of ours above the cover", RECT{250, 190, 550, 410}, RECT{530, 400, 560, 420}, 100, 50, 400, 300, 1,
       false, false, false},
      {"device pixels twice the scene units", RECT{250, 190, 550, 410}, {}, 50, 25, 200, 150, 2, false, false, true},
      {"outside every window", {}, {}, 3000, 3000, 100, 100, 1, false, false, true},
      {"minimised", {}, {}, 100, 50, 400, 300, 1, true, false, true},
      {"less than one unit high", RECT{250, 190, 550, 410}, {}, 100, 50, 400, 0.5, 1, false, false, false},
      {"a window the desktop does not know", RECT{250, 190, 550, 410}, {}, 100, 50, 400, 300, 1, false, true, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    std::vector<platform::Hwnd> weg;
    const auto vorschau = fenster({100, 100, 900, 700});
    weg.push_back(vorschau);
    if (f.fremd) {
      weg.push_back(desk.add_window({}));
      desk.gui()->place(weg.back(), *f.fremd);
    }
    if (f.dialog) weg.push_back(fenster(*f.dialog));
    desk.set_iconic(vorschau, f.minimiert);
    if (f.zu) desk.close_window(vorschau);
    EXPECT_EQ(vorschau_verdeckt(vorschau, f.x, f.y, f.breite, f.hoehe, f.dpr), f.verdeckt);
    for (auto h : weg) desk.close_window(h);
  }
}

TEST_F(EigeneFenster, TheLayoutSignatureIsTheMonitorsInTheDesktopsOrder) {
  desk.gui()->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}}});
  EXPECT_EQ(schirm_signatur(), (Signatur{{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}}));
  // The thread watches the desktop's layout only for the desktop's own list.
  EXPECT_EQ(mit_standard({}).signatur(), schirm_signatur());
  Umgebung eigene;
  eigene.bildschirme = [] { return std::vector<Bildschirm>{}; };
  EXPECT_EQ(mit_standard(eigene).signatur(), std::nullopt);
  desk.gui()->fail_monitor_enum(true);
  EXPECT_EQ(schirm_signatur(), std::nullopt);
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
