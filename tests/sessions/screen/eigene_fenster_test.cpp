#include <gtest/gtest.h>

#include "platform/sim/gui.h"
#include "sessions/screen/vorschau_qt/eigene_fenster.h"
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

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
