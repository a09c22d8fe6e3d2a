#include "platform/sim/gui.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/sim/desktop.h"

namespace quorvel::platform::sim {
namespace {

constexpr Handle INSTANCE = 0x400000;
constexpr std::uint32_t OVERLAY = WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST;

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class SimGuiTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gui.register_class(u"Overlay", INSTANCE, 0x1234).ok()); }

  Hwnd overlay(RECT r, std::uint32_t ex = OVERLAY) {
    return gui.create_window_ex(ex, u"Overlay", u"", WS_POPUP, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, 0, INSTANCE)
        .value;
  }
  Hwnd program_window(RECT r) {
    const Hwnd w = desk.add_window({.class_name = "Editor"});
    gui.place(w, r);
    return w;
  }
  // A memory DC holding a w × h section filled with one premultiplied word.
  Handle painted_dc(std::int32_t w, std::int32_t h, std::uint32_t word) {
    const Handle dc = gui.create_compatible_dc(0).value;
    const DibSection dib = gui.create_dib_section(dc, w, -h, 32, BI_RGB).value;
    std::fill(dib.bits, dib.bits + w * h, word);
    gui.select_object(dc, dib.bitmap);
    return dc;
  }

  Desktop desk;
  SimGui& gui = *desk.gui();
};

TEST_F(SimGuiTest, WorkAreaIsThatOfTheMonitorTheWindowMostlyCovers) {
  gui.set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                    {{1920, 0, 4480, 1440}, {1920, 30, 4480, 1440}}});
  struct Case {
    RECT window;
    std::uint32_t flags;
    std::optional<RECT> work;  // none: no monitor
  };
  const Case cases[] = {
      {{100, 100, 900, 700}, MONITOR_DEFAULTTONEAREST, RECT{0, 0, 1920, 1040}},
      {{1800, 100, 2300, 700}, MONITOR_DEFAULTTONEAREST, RECT{1920, 30, 4480, 1440}},
      {{5000, 100, 5400, 300}, MONITOR_DEFAULTTONEAREST, RECT{1920, 30, 4480, 1440}},
      {{5000, 100, 5400, 300}, MONITOR_DEFAULTTOPRIMARY, RECT{0, 0, 1920, 1040}},
      {{5000, 100, 5400, 300}, MONITOR_DEFAULTTONULL, std::nullopt},
  };
  for (const Case& c : cases) {
    const Hwnd w = program_window(c.window);
    const auto monitor = gui.monitor_from_window(w, c.flags);
    ASSERT_TRUE(monitor.ok());
    if (!c.work) {
      EXPECT_EQ(monitor.value, 0u);
      continue;
    }
    const auto info = gui.get_monitor_info(monitor.value);
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(same(info.value.rcWork, *c.work)) << c.window.left << "," << c.flags;
  }
  gui.fail_monitor_info(true);
  EXPECT_FALSE(gui.get_monitor_info(gui.monitor_from_window(program_window({0, 0, 9, 9}), 2).value).ok());
}

TEST_F(SimGuiTest, FrameBoundsGiveTheVisibleEdgeAndFailLikeDwm) {
  const Hwnd w = desk.add_window({});
  gui.place(w, {90, 100, 1110, 810}, RECT{97, 100, 1103, 803});
  RECT out{};
  EXPECT_EQ(gui.dwm_extended_frame_bounds(w, out).value, 0);
  EXPECT_TRUE(same(out, {97, 100, 1103, 803}));
  EXPECT_TRUE(same(gui.get_window_rect(w).value, {90, 100, 1110, 810}));
  gui.fail_dwm(true);
  EXPECT_NE(gui.dwm_extended_frame_bounds(w, out).value, 0);
  EXPECT_TRUE(gui.get_window_rect(w).ok());
  desk.close_window(w);
  EXPECT_NE(gui.dwm_extended_frame_bounds(w, out).value, 0);
  EXPECT_EQ(gui.get_window_rect(w).last_error, ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(SimGuiTest, ClassesAreUniqueAndOutliveNoWindow) {
  EXPECT_EQ(gui.register_class(u"Overlay", INSTANCE, 0).last_error, ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_EQ(gui.create_window_ex(OVERLAY, u"Unknown", u"", 0, 0, 0, 9, 9, 0, INSTANCE).value, 0u);
  const Hwnd w = overlay({10, 10, 50, 50});
  ASSERT_NE(w, 0u);
  EXPECT_EQ(gui.get_ex_style(w).value, OVERLAY);
  EXPECT_EQ(gui.unregister_class(u"Overlay", INSTANCE).last_error, ERROR_CLASS_HAS_WINDOWS);
  // Only the thread that made a window can destroy it.
  Result<bool> foreign;
  std::thread([&] { foreign = gui.destroy_window(w); }).join();
  EXPECT_EQ(foreign.last_error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(gui.destroy_window(w).value);
  EXPECT_TRUE(gui.unregister_class(u"Overlay", INSTANCE).value);
  EXPECT_EQ(gui.classes(), 0u);
  EXPECT_EQ(gui.unregister_class(u"Overlay", INSTANCE).last_error, ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(SimGuiTest, CreationFailsWhereTheTestSaysSo) {
  gui.fail_create_window_at(2);
  EXPECT_NE(overlay({0, 0, 9, 9}), 0u);
  EXPECT_EQ(overlay({0, 0, 9, 9}), 0u);
  EXPECT_NE(overlay({0, 0, 9, 9}), 0u);
}

TEST_F(SimGuiTest, TopmostBandStaysAboveAndRaisingDoesNotActivate) {
  const Hwnd target = program_window({0, 0, 800, 600});
  desk.user_activates(target);
  const Hwnd frame = overlay({0, 0, 800, 600});
  const Hwnd later = program_window({100, 100, 200, 200});
  EXPECT_EQ(gui.z_order(), (std::vector<Hwnd>{frame, later, target}));
  // Another always-on-top window comes up above the frame...
  const Hwnd other = overlay({0, 0, 50, 50});
  EXPECT_EQ(gui.z_order().front(), other);
  // ...and the frame returns to the top without taking the foreground.
  ASSERT_TRUE(gui.set_window_pos(frame, HWND_TOPMOST, 0, 0, 0, 0,
                                 SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE).value);
  EXPECT_EQ(gui.z_order(), (std::vector<Hwnd>{frame, other, later, target}));
  EXPECT_TRUE(same(gui.get_window_rect(frame).value, {0, 0, 800, 600}));
  gui.show_window(frame, SW_SHOWNOACTIVATE);
  EXPECT_EQ(desk.foreground(), target);
  gui.set_window_pos(frame, HWND_TOPMOST, 5, 6, 70, 80, 0);
  EXPECT_EQ(desk.foreground(), frame);
  EXPECT_TRUE(same(gui.get_window_rect(frame).value, {5, 6, 75, 86}));
  EXPECT_TRUE(gui.destroy_window(frame).value);
  EXPECT_FALSE(gui.set_window_pos(frame, HWND_TOPMOST, 0, 0, 0, 0, 0x13).value);
}

TEST_F(SimGuiTest, RoundRectangleExcludesRightAndBottomAndCutsCorners) {
  const Handle plain = gui.create_round_rect_rgn(10, 20, 30, 40, 0, 0).value;
  const Handle round = gui.create_round_rect_rgn(0, 0, 100, 100, 20, 20).value;
  desk.state()->mutex.lock();
  const auto& gdi = desk.state()->gui.gdi;
  struct Case {
    Handle region;
    std::int32_t x, y;
    bool in;
  };
  const Case cases[] = {{plain, 10, 20, true},  {plain, 29, 39, true},  {plain, 30, 39, false},
                        {plain, 29, 40, false}, {plain, 9, 20, false},  {round, 0, 0, false},
                        {round, 2, 2, false},   {round, 50, 0, true},   {round, 5, 5, true},
                        {round, 99, 99, false}, {round, 0, 50, true},   {round, 99, 50, true}};
  for (const Case& c : cases)
    EXPECT_EQ(gdi.at(c.region).region->contains(c.x, c.y), c.in) << c.x << "," << c.y;
  desk.state()->mutex.unlock();
}

TEST_F(SimGuiTest, WindowRegionBelongsToTheSystemOnceSet) {
  const Hwnd w = overlay({0, 0, 100, 100});
  const Handle outer = gui.create_round_rect_rgn(0, 0, 100, 100, 0, 0).value;
  const Handle hole = gui.create_round_rect_rgn(20, 20, 80, 80, 0, 0).value;
  EXPECT_EQ(gui.combine_rgn(outer, outer, hole, RGN_DIFF).value, COMPLEXREGION);
  EXPECT_EQ(gui.combine_rgn(outer, outer, 0xDEAD, RGN_DIFF).value, RGN_ERROR);
  EXPECT_TRUE(gui.delete_object(hole).value);  // the combination keeps its shape
  ASSERT_TRUE(gui.set_window_rgn(w, outer, true).ok());
  EXPECT_FALSE(gui.delete_object(outer).value);
  EXPECT_FALSE(gui.set_window_rgn(overlay({0, 0, 9, 9}), outer, true).ok());
  EXPECT_EQ(gui.gdi_objects(), 1u);
  // A new region frees the old one; so does the window's end.
  ASSERT_TRUE(gui.set_window_rgn(w, gui.create_round_rect_rgn(0, 0, 5, 5, 0, 0).value, true).ok());
  EXPECT_EQ(gui.gdi_objects(), 1u);
  gui.destroy_window(w);
  EXPECT_EQ(gui.gdi_objects(), 0u);
}

TEST_F(SimGuiTest, MemoryDcAndSectionLiveUntilReleasedInOrder) {
  const Handle dc = gui.create_compatible_dc(0).value;
  const auto dib = gui.create_dib_section(dc, 4, -3, 32, BI_RGB);
  ASSERT_TRUE(dib.ok());
  ASSERT_NE(dib.value.bits, nullptr);
  dib.value.bits[11] = 0xFF102030;
  EXPECT_EQ(gui.select_object(dc, dib.value.bitmap).value, STOCK_BITMAP);
  EXPECT_FALSE(gui.delete_object(dib.value.bitmap).value);  // still selected
  EXPECT_FALSE(gui.select_object(gui.create_compatible_dc(0).value, dib.value.bitmap).ok());
  EXPECT_EQ(gui.gdi_objects(), 3u);
  EXPECT_EQ(gui.select_object(dc, STOCK_BITMAP).value, dib.value.bitmap);
  EXPECT_TRUE(gui.delete_object(dib.value.bitmap).value);
  EXPECT_TRUE(gui.delete_dc(dc).value);
  EXPECT_EQ(gui.gdi_objects(), 1u);
  EXPECT_FALSE(gui.create_dib_section(0, 4, 4, 24, BI_RGB).ok());
  EXPECT_FALSE(gui.create_dib_section(0, 0, 4, 32, BI_RGB).ok());
  gui.fail_dib_at(1);
  EXPECT_EQ(gui.create_dib_section(0, 4, 4, 32, BI_RGB).last_error, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(gui.create_dib_section(0, 4, 4, 32, BI_RGB).ok());
}

TEST_F(SimGuiTest, LayeredUpdateTakesThePictureAndPlacesTheWindow) {
  const Hwnd w = overlay({0, 0, 10, 10});
  const Handle dc = gui.create_compatible_dc(0).value;
  const DibSection dib = gui.create_dib_section(dc, 8, -4, 32, BI_RGB).value;
  for (int i = 0; i < 32; ++i) dib.bits[i] = 0x80000000u | static_cast<std::uint32_t>(i);
  gui.select_object(dc, dib.bitmap);
  const POINT at{300, 200};
  const SIZE size{4, 2};
  ASSERT_TRUE(gui.update_layered_window(w, &at, &size, dc, {2, 1}, Blend{}, ULW_ALPHA).value);
  EXPECT_TRUE(same(gui.get_window_rect(w).value, {300, 200, 304, 202}));
  const Picture p = gui.picture_of(w);
  ASSERT_EQ(p.pixels.size(), 8u);
  EXPECT_EQ(p.pixels[0], 0x8000000Au);  // source row 1, column 2
  EXPECT_EQ(p.pixels[7], 0x80000015u);  // source row 2, column 5
  Blend half{};
  half.constant_alpha = 128;
  ASSERT_TRUE(gui.update_layered_window(w, nullptr, nullptr, dc, {0, 0}, half, ULW_ALPHA).value);
  EXPECT_EQ(gui.picture_of(w).pixels[0], 0x40000000u);
  EXPECT_EQ(gui.layered_updates(w), 2);
  const POINT off{0, 0};
  const SIZE too_big{9, 4};
  EXPECT_FALSE(gui.update_layered_window(w, &off, &too_big, dc, {0, 0}, Blend{}, ULW_ALPHA).ok());
  EXPECT_FALSE(gui.update_layered_window(overlay({0, 0, 4, 4}, WS_EX_TOPMOST), nullptr, nullptr, dc,
                                         {0, 0}, Blend{}, ULW_ALPHA)
                   .ok());
}

TEST_F(SimGuiTest, ClicksPassTransparentOverlaysAndRegionHoles) {
  const Hwnd target = program_window({0, 0, 400, 400});
  const POINT at{0, 0};
  const SIZE size{100, 100};
  const Handle dc = painted_dc(100, 100, 0xFF000000u);
  // Click-through glow; a layered window that takes clicks where it is
  // opaque; a plain window with a hole cut in its region.
  const Hwnd glow = overlay({0, 0, 100, 100});
  gui.update_layered_window(glow, &at, &size, dc, {0, 0}, Blend{}, ULW_ALPHA);
  const Hwnd opaque = overlay({0, 0, 100, 100}, WS_EX_LAYERED | WS_EX_TOPMOST);
  const POINT opaque_at{200, 0};
  const SIZE opaque_size{50, 100};
  gui.update_layered_window(opaque, &opaque_at, &opaque_size, painted_dc(50, 100, 0), {0, 0},
                            Blend{}, ULW_ALPHA);
  const Hwnd ringed = overlay({0, 200, 100, 300}, WS_EX_TOPMOST);
  gui.show_window(ringed, SW_SHOWNOACTIVATE);
  const Handle ring = gui.create_round_rect_rgn(0, 0, 100, 100, 0, 0).value;
  gui.combine_rgn(ring, ring, gui.create_round_rect_rgn(10, 10, 90, 90, 0, 0).value, RGN_DIFF);
  gui.set_window_rgn(ringed, ring, true);
  for (Hwnd w : {glow, opaque}) gui.show_window(w, SW_SHOWNOACTIVATE);
  struct Case {
    POINT at;
    Hwnd reaches;
  };
  const Case cases[] = {{{50, 50}, target},  {{210, 50}, target}, {{50, 250}, target},
                        {{5, 205}, ringed},  {{95, 295}, ringed}, {{500, 500}, 0}};
  for (const Case& c : cases) EXPECT_EQ(gui.window_at(c.at), c.reaches) << c.at.x << "," << c.at.y;
  gui.update_layered_window(opaque, nullptr, nullptr, dc, {0, 0}, Blend{}, ULW_ALPHA);
  EXPECT_EQ(gui.window_at({210, 50}), opaque);
  gui.show_window(opaque, SW_HIDE);
  EXPECT_EQ(gui.window_at({210, 50}), target);
}

TEST_F(SimGuiTest, DeferredPositionsLandTogetherOrNotAtAll) {
  const Hwnd a = overlay({0, 0, 10, 10});
  const Hwnd b = overlay({0, 0, 20, 20});
  const auto batch = [&](Hwnd second) {
    Handle h = gui.begin_defer_window_pos(2).value;
    h = gui.defer_window_pos(h, a, HWND_TOPMOST, 100, 50, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE).value;
    if (h) h = gui.defer_window_pos(h, second, HWND_TOPMOST, 110, 50, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE).value;
    return h;
  };
  const Handle ok = batch(b);
  EXPECT_TRUE(same(gui.get_window_rect(a).value, {0, 0, 10, 10}));  // nothing moves before the end
  ASSERT_TRUE(gui.end_defer_window_pos(ok).value);
  EXPECT_TRUE(same(gui.get_window_rect(a).value, {100, 50, 110, 60}));
  EXPECT_TRUE(same(gui.get_window_rect(b).value, {110, 50, 130, 70}));
  EXPECT_EQ(gui.batches_applied(), 1);
  // A window that is gone ends the batch: nobody moves.
  gui.destroy_window(b);
  EXPECT_EQ(batch(b), 0u);
  gui.fail_defer(DeferStep::end);
  EXPECT_FALSE(gui.end_defer_window_pos(batch(a)).value);
  gui.fail_defer(DeferStep::begin);
  EXPECT_EQ(gui.begin_defer_window_pos(1).value, 0u);
  EXPECT_EQ(gui.batches_applied(), 1);
}

TEST_F(SimGuiTest, WaitsEndOnTheFirstSignalledHandleOrPendingEventOnTheVirtualClock) {
  const Handle manual = gui.create_event(true, false).value;
  const Handle automatic = gui.create_event(false, true).value;
  const Handle timer = gui.create_waitable_timer().value;
  const Handle both[] = {manual, automatic};
  EXPECT_EQ(gui.msg_wait(both, 10).value, WAIT_OBJECT_0 + 1);
  EXPECT_EQ(gui.msg_wait(both, 10).value, WAIT_TIMEOUT);  // the automatic one reset itself
  gui.set_event(manual);
  EXPECT_EQ(gui.msg_wait(both, 10).value, WAIT_OBJECT_0);
  EXPECT_EQ(gui.msg_wait(both, 10).value, WAIT_OBJECT_0);  // a manual one stays set
  const Handle alone[] = {timer};
  ASSERT_TRUE(gui.set_waitable_timer(timer, -25'000).value);  // 2.5 ms
  const Micros start = desk.clock().now();
  EXPECT_EQ(gui.msg_wait(alone, 100).value, WAIT_OBJECT_0);
  EXPECT_EQ(desk.clock().now() - start, Micros{3000});  // the clock moves in milliseconds
  EXPECT_EQ(gui.msg_wait(alone, 4).value, WAIT_TIMEOUT);
  gui.close_waitable(timer);
  EXPECT_EQ(gui.msg_wait(alone, 4).value, WAIT_FAILED);
  // A pending WinEvent ends a wait as input; it runs when the thread peeks.
  const Hwnd target = program_window({0, 0, 10, 10});
  int calls = 0;
  ASSERT_TRUE(gui.set_win_event_hook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE,
                                     [&](Handle, std::uint32_t, Hwnd, std::int32_t, std::int32_t,
                                         std::uint32_t, std::uint32_t) { ++calls; },
                                     desk.pid_of(target), 0, WINEVENT_OUTOFCONTEXT)
                  .ok());
  gui.place(target, {5, 5, 15, 15});
  const Micros before = desk.clock().now();
  EXPECT_EQ(gui.msg_wait({}, 1000).value, WAIT_OBJECT_0);  // one past the (no) handles
  EXPECT_EQ(desk.clock().now(), before);
  EXPECT_EQ(calls, 0);
  MSG msg{};
  EXPECT_FALSE(gui.peek_message(msg, 0, 0, 0, PM_REMOVE).value);
  EXPECT_EQ(calls, 1);
}

// A class procedure that paints its window red on WM_PAINT.
SimGui* painting_gui = nullptr;
std::vector<std::uint32_t> painted_messages;
std::intptr_t red_painter(Hwnd h, std::uint32_t msg, std::uintptr_t, std::intptr_t) {
  painted_messages.push_back(msg);
  const Handle dc = painting_gui->begin_paint(h).value;
  const Handle all = painting_gui->create_round_rect_rgn(0, 0, 1000, 1000, 0, 0).value;
  const Handle red = painting_gui->create_solid_brush(0x0000FF).value;
  painting_gui->fill_rgn(dc, all, red);
  painting_gui->delete_object(red);
  painting_gui->delete_object(all);
  painting_gui->end_paint(h, dc);
  return 0;
}

TEST_F(SimGuiTest, ConstantAlphaWindowsArePaintedThroughTheirClassProcedure) {
  painting_gui = &gui;
  painted_messages.clear();
  ASSERT_TRUE(gui.register_class(u"Painter", INSTANCE, reinterpret_cast<std::uintptr_t>(&red_painter)).ok());
  const Hwnd target = program_window({0, 0, 400, 400});
  const auto window = [&](std::u16string cls, std::uint32_t ex) {
    return gui.create_window_ex(ex, cls, u"", WS_POPUP, 10, 10, 40, 20, 0, INSTANCE).value;
  };
  const Hwnd flash = window(u"Painter", WS_EX_LAYERED | WS_EX_TOPMOST);
  const Hwnd glow = window(u"Overlay", OVERLAY);
  MSG msg{};
  const auto base = gui.gdi_objects();
  gui.show_window(glow, SW_SHOWNOACTIVATE);
  gui.show_window(flash, SW_SHOWNOACTIVATE);
  // No surface to paint before the constant alpha, nor with per-pixel alpha.
  EXPECT_FALSE(gui.peek_message(msg, 0, 0, 0, PM_REMOVE).value);
  ASSERT_TRUE(gui.set_layered_window_attributes(flash, 0, 0, LWA_ALPHA).value);
  EXPECT_FALSE(gui.set_layered_window_attributes(target, 0, 0, LWA_ALPHA).value);
  ASSERT_TRUE(gui.peek_message(msg, 0, 0, 0, PM_REMOVE).value);
  EXPECT_EQ(msg.hwnd, flash);
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_FALSE(gui.peek_message(msg, 0, WM_ERASEBKGND, WM_ERASEBKGND, PM_REMOVE).value);
  // Due until painted.
  EXPECT_TRUE(gui.peek_message(msg, 0, 0, 0, PM_REMOVE).value);
  gui.dispatch_message(msg);
  EXPECT_EQ(painted_messages, std::vector<std::uint32_t>{WM_PAINT});
  EXPECT_FALSE(gui.peek_message(msg, 0, 0, 0, PM_REMOVE).value);
  const Picture p = gui.picture_of(flash);
  ASSERT_EQ(p.width, 40);
  EXPECT_EQ(p.pixels[5 * 40 + 5], 0x00FF0000u);
  EXPECT_EQ(gui.gdi_objects(), base);  // the paint DC is gone with EndPaint
  // Clicks: at alpha 0 through, at any other alpha caught.
  EXPECT_EQ(gui.window_at({15, 15}), target);
  gui.set_layered_window_attributes(flash, 0, 90, LWA_ALPHA);
  EXPECT_EQ(gui.constant_alpha(flash), 90);
  EXPECT_EQ(gui.window_at({15, 15}), flash);
  // A window left to DefWindowProcW counts as painted once dispatched.
  ASSERT_TRUE(gui.register_class(u"Plain", INSTANCE, DEF_WINDOW_PROC).ok());
  const Hwnd plain = window(u"Plain", 0);
  gui.show_window(plain, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(gui.peek_message(msg, 0, 0, 0, PM_REMOVE).value);
  EXPECT_EQ(msg.hwnd, plain);
  gui.dispatch_message(msg);
  EXPECT_FALSE(gui.peek_message(msg, 0, 0, 0, PM_REMOVE).value);
  EXPECT_EQ(painted_messages.size(), 1u);
}

// The preview's point probe: the window a point hits, its top-level root
// through a child, points of a client area offset inside its frame.
TEST_F(SimGuiTest, PointsFindTheirWindowAndItsRootWhileGoneWindowsFail) {
  const Hwnd unten = program_window({0, 0, 800, 600});
  const Hwnd oben = program_window({400, 300, 1200, 900});
  const Hwnd kind = desk.add_window({.pid = desk.pid_of(oben), .parent = oben});
  gui.place(kind, {500, 400, 600, 500});
  gui.set_client_offset(oben, {8, 31});

  EXPECT_EQ(gui.window_from_point({100, 100}).value, unten);
  EXPECT_EQ(gui.window_from_point({450, 350}).value, oben);
  EXPECT_EQ(gui.window_from_point({550, 450}).value, kind);
  EXPECT_EQ(gui.window_from_point({1500, 100}).value, 0u);
  EXPECT_EQ(gui.get_ancestor(kind, GA_ROOT).value, oben);
  EXPECT_EQ(gui.get_ancestor(kind, GA_PARENT).value, oben);
  EXPECT_EQ(gui.get_ancestor(oben, GA_ROOT).value, oben);
  EXPECT_EQ(gui.get_ancestor(oben, GA_PARENT).value, 0u);
  EXPECT_EQ(gui.get_ancestor(oben, 7).last_error, ERROR_INVALID_PARAMETER);
  POINT p{10, 20};
  ASSERT_TRUE(gui.client_to_screen(oben, p).ok());
  EXPECT_EQ(p.x, 418);
  EXPECT_EQ(p.y, 351);

  desk.close_window(oben);
  EXPECT_EQ(gui.window_from_point({450, 350}).value, unten);
  EXPECT_EQ(gui.get_ancestor(oben, GA_ROOT).last_error, ERROR_INVALID_WINDOW_HANDLE);
  POINT q{0, 0};
  EXPECT_EQ(gui.client_to_screen(oben, q).last_error, ERROR_INVALID_WINDOW_HANDLE);
}

// The monitors reach the callback in the desktop's order, cut to a clip
// that leaves out those it misses; 0 from the callback ends the walk, and a
// callback may ask the desktop again without deadlocking it.
TEST_F(SimGuiTest, MonitorEnumerationFollowsTheClipAndStopsWhenTold) {
  gui.set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                    {{1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}},
                    {{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}}});
  struct Fall {
    const char* was;
    std::optional<RECT> clip;
    int halt_nach;  // the callback answers 0 at this call (0: never)
    std::vector<RECT> erwartet;
  };
  const Fall faelle[] = {
      {"all", std::nullopt, 0, {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}, {-1280, 0, 0, 1024}}},
      {"clipped", RECT{1000, 500, 2000, 2000}, 0, {{1000, 500, 1920, 1080}, {1920, 500, 2000, 1440}}},
      {"stopped", std::nullopt, 2, {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    std::vector<RECT> gesehen;
    const auto r = gui.enum_display_monitors(
        0, f.clip ? &*f.clip : nullptr,
        [&](Handle monitor, Handle, const RECT& rect, std::intptr_t data) {
          EXPECT_EQ(data, 42);
          EXPECT_TRUE(gui.get_monitor_info(monitor).ok());
          gesehen.push_back(rect);
          return static_cast<int>(gesehen.size()) == f.halt_nach ? 0 : 1;
        },
        42);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(gesehen.size(), f.erwartet.size());
    for (std::size_t i = 0; i < gesehen.size(); ++i) EXPECT_TRUE(same(gesehen[i], f.erwartet[i])) << i;
  }
  gui.fail_monitor_enum(true);
  EXPECT_FALSE(gui.enum_display_monitors(0, nullptr, [](Handle, Handle, const RECT&, std::intptr_t) { return 1; }, 0).ok());
}

}  // namespace
}  // namespace quorvel::platform::sim
