#include "overlays/zielrahmen/meldungen.h"

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::zielrahmen::intern {
namespace {

using platform::sim::Desktop;

class ZielrahmenMeldungen : public ::testing::Test {
 protected:
  Hwnd fenster(platform::Pid pid = 0) {
    const Hwnd w = desk->add_window({.pid = pid});
    desk->gui()->place(w, {0, 0, 400, 300});
    return w;
  }
  // The frame thread takes its messages: the callbacks run now.
  void nachrichten() {
    MSG msg{};
    user32().PeekMessageW(&msg, 0, 0, 0, platform::PM_REMOVE);
  }

  std::shared_ptr<Desktop> desk = std::make_shared<Desktop>();
  platform::SimulatedDesktopScope scope{desk};
};

TEST_F(ZielrahmenMeldungen, OnlyTheTargetWindowItselfRaisesTheFlag) {
  const Hwnd ziel = fenster();
  const Hwnd kind = desk->add_window({.pid = desk->pid_of(ziel), .parent = ziel});
  const Hwnd nachbar = fenster(desk->pid_of(ziel));
  ZielMeldungen m(ziel);
  EXPECT_TRUE(m.geaendert);
  EXPECT_EQ(m.hooks(), 3u);
  m.geaendert = false;
  auto& gui = *desk->gui();
  struct Fall {
    std::uint32_t event;
    Hwnd hwnd;
    std::int32_t objekt;
    bool meldet;
  };
  const Fall faelle[] = {
      {platform::EVENT_OBJECT_LOCATIONCHANGE, ziel, platform::OBJID_CARET, false},
      {platform::EVENT_OBJECT_LOCATIONCHANGE, kind, platform::OBJID_WINDOW, false},
      {platform::EVENT_OBJECT_LOCATIONCHANGE, nachbar, platform::OBJID_WINDOW, false},
      {platform::EVENT_SYSTEM_MOVESIZESTART, ziel, platform::OBJID_WINDOW, true},
      {platform::EVENT_SYSTEM_MINIMIZEEND, ziel, platform::OBJID_WINDOW, true},
      {0x8005 /* focus */, ziel, platform::OBJID_WINDOW, false},
  };
  for (const Fall& f : faelle) {
    gui.raise_win_event(f.event, f.hwnd, f.objekt);
    EXPECT_FALSE(m.geaendert);  // nothing runs before the messages are taken
    nachrichten();
    EXPECT_EQ(m.geaendert, f.meldet) << std::hex << f.event;
    m.geaendert = false;
  }
  gui.place(ziel, {10, 0, 410, 300});  // the user moves it
  nachrichten();
  EXPECT_TRUE(m.geaendert);
}

TEST_F(ZielrahmenMeldungen, ChangingTheTargetMovesTheHooks) {
  const Hwnd a = fenster();
  const Hwnd b = fenster();
  auto& gui = *desk->gui();
  ZielMeldungen m(a);
  m.geaendert = false;
  m.ziel_setzen(a);
  EXPECT_FALSE(m.geaendert);
  EXPECT_EQ(gui.win_event_hooks(), 3u);
  m.ziel_setzen(b);
  EXPECT_TRUE(m.geaendert);
  EXPECT_EQ(gui.win_event_hooks(), 3u);
  m.geaendert = false;
  gui.raise_win_event(platform::EVENT_OBJECT_LOCATIONCHANGE, a);  // the old target's process
  nachrichten();
  EXPECT_FALSE(m.geaendert);
  // No window, or one that is gone: no hooks, but the change is noted.
  desk->close_window(a);
  m.ziel_setzen(a);
  EXPECT_TRUE(m.geaendert);
  EXPECT_EQ(gui.win_event_hooks(), 0u);
  m.ziel_setzen(b);
  m.geaendert = false;
  m.ziel_setzen(0);
  EXPECT_TRUE(m.geaendert);
  EXPECT_EQ(m.hooks(), 0u);
  m.frei();
  EXPECT_EQ(gui.win_event_hooks(), 0u);
}

TEST_F(ZielrahmenMeldungen, HooksOutliveNothingOfTheirOwner) {
  const Hwnd ziel = fenster();
  { ZielMeldungen m(ziel); }
  EXPECT_EQ(desk->gui()->win_event_hooks(), 0u);
  desk->gui()->raise_win_event(platform::EVENT_OBJECT_LOCATIONCHANGE, ziel);
  nachrichten();  // nothing left to call
}

}  // namespace
}  // namespace quorvel::zielrahmen::intern
