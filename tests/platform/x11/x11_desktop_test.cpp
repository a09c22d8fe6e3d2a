// The X11 desktop under a real X server of the tests' own, typing into a Qt
// program of their own.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "core/text/utf.h"
#include "platform/hooks.h"
#include "platform/utf16.h"
#include "platform/key_controller.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_windows.h"
#include "data_folders.h"
#include "x_session.h"

namespace quorvel::platform::x11 {
namespace {

using testing::wait_until;
using testing::XSession;

// What every desktop test works with; the session and the target are the
// suite's or the test's own.
class X11Fixture : public ::testing::Test {
 protected:
  void open(XSession& session, testing::TargetProgram* target) {
    session_ = &session;
    target_ = target;
    user_ = XOpenDisplay(session.display().c_str());
    // The tests end the server themselves at times: that must not end them.
    if (user_) XSetIOErrorExitHandler(user_, [](Display*, void*) {}, nullptr);
    input_ = X11Input::open(session.display());
    windows_ = X11Windows::open(session.display());
    ASSERT_TRUE(user_ && input_ && windows_);
    ASSERT_TRUE(target_) << "the target program did not start";
    ASSERT_EQ(target_->ask("clear"), "ok");
  }

  void TearDown() override {
    windows_.reset();
    input_.reset();
    if (user_) XCloseDisplay(user_);
  }

  unsigned long foreground() { return windows_->get_foreground_window().value; }
  bool focus(const std::string& field) {
    return target_->focus(field, [this] { return foreground(); });
  }

  bool type(const std::u32string& text) {
    KeyController keys(input_);
    for (char32_t c : text) {
      if (!keys.type(c).value) return false;
    }
    return true;
  }

  bool arrives(const std::string& field, const std::string& expected) {
    return wait_until([&] { return target_->text(field) == expected; });
  }

  // Keys the server holds down now, whoever pressed them.
  std::vector<int> keys_down() {
    char bits[32] = {};
    XQueryKeymap(user_, bits);
    std::vector<int> down;
    for (int code = 8; code < 256; ++code) {
      if ((bits[code / 8] >> (code % 8)) & 1) down.push_back(code);
    }
    return down;
  }

  // A key pressed or released as another program (the user's side) would.
  void user_key(KeySym keysym, bool down) {
    XTestFakeKeyEvent(user_, XKeysymToKeycode(user_, keysym), down, CurrentTime);
    XSync(user_, False);
  }

  XSession* session_ = nullptr;
  testing::TargetProgram* target_ = nullptr;
  Display* user_ = nullptr;
  std::shared_ptr<X11Input> input_;
  std::shared_ptr<X11Windows> windows_;
};

// One server, bus and target for the whole suite: the accessibility
// library keeps its session bus connection for the life of the process.
class X11DesktopTest : public X11Fixture {
 protected:
  static void SetUpTestSuite() {
    shared_ = XSession::start(true, why_not_);
    if (shared_) shared_target_ = shared_->start_target();
  }
  static void TearDownTestSuite() {
    shared_target_.reset();
    shared_.reset();
  }
  void SetUp() override {
    QUORVEL_SKIP_WITHOUT_X(shared_, why_not_);
    open(*shared_, shared_target_.get());
  }

  static inline std::unique_ptr<XSession> shared_;
  static inline std::unique_ptr<testing::TargetProgram> shared_target_;
  static inline std::string why_not_;
};

// A server of the test's own, without any bus, for tests that change or
// end it.
class X11OwnServerTest : public X11Fixture {
 protected:
  void SetUp() override {
    std::string why_not;
    own_ = XSession::start(false, why_not);
    QUORVEL_SKIP_WITHOUT_X(own_, why_not);
    own_target_ = own_->start_target();
    open(*own_, own_target_.get());
  }
  void TearDown() override {
    X11Fixture::TearDown();
    own_target_.reset();
    own_.reset();
  }

  std::unique_ptr<XSession> own_;
  std::unique_ptr<testing::TargetProgram> own_target_;
};

// The server is the one on PATH, as a shell would find it.
TEST(XSessionTest, TheServerIsFoundOnPath) {
  testing::EnvRestore restore({"PATH"});
  const auto empty = testing::fresh_directory("ohne-xvfb");
  ::setenv("PATH", empty.c_str(), 1);
  std::string why_not;
  EXPECT_FALSE(XSession::start(false, why_not));
  EXPECT_EQ(why_not, "Xvfb is not installed");
}

TEST_F(X11DesktopTest, TextArrivesExactlyOnAGermanAndAUsLayout) {
  const std::u32string text = U"Grüße, Maß: 5 € und 😀! {[|]} ~@";
  for (const char* layout : {"de", "us"}) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(session_->run_tool("setxkbmap", {layout}));
    ASSERT_EQ(target_->ask("clear"), "ok");
    ASSERT_TRUE(focus("zeile"));
    ASSERT_TRUE(type(text));
    EXPECT_TRUE(arrives("zeile", quorvel::text::to_utf8(text))) << target_->text("zeile");
    EXPECT_EQ(keys_down(), std::vector<int>{});
  }
}

TEST_F(X11DesktopTest, LineBreaksReachAMultiLineFieldAsEnter) {
  ASSERT_TRUE(focus("mehrzeilig"));
  ASSERT_TRUE(type(U"eins\nzwei"));
  EXPECT_TRUE(arrives("mehrzeilig", "eins\nzwei")) << target_->text("mehrzeilig");
}

TEST_F(X11DesktopTest, AShiftTheUserHoldsComesBackAsItWas) {
  ASSERT_TRUE(focus("zeile"));
  user_key(XK_Shift_L, true);
  // Held by the user, not by us: physically down.
  EXPECT_TRUE(input_->get_physical_key_state(VK_SHIFT) & 0x8000);
  // A character wants Shift up: it goes out right, and the Shift is down
  // again afterwards.
  ASSERT_TRUE(type(U"a1"));
  EXPECT_TRUE(arrives("zeile", "a1")) << target_->text("zeile");
  EXPECT_TRUE(input_->get_async_key_state(VK_LSHIFT) & 0x8000);
  // Released by the chain's modifier rules, it stays the user's key.
  KeyController keys(input_);
  ASSERT_TRUE(keys.release("shift").value);
  EXPECT_FALSE(input_->get_async_key_state(VK_LSHIFT) & 0x8000);
  EXPECT_TRUE(input_->get_physical_key_state(VK_LSHIFT) & 0x8000);
  ASSERT_TRUE(keys.press("shift").value);
  EXPECT_TRUE(input_->get_async_key_state(VK_LSHIFT) & 0x8000);
  user_key(XK_Shift_L, false);
  EXPECT_EQ(keys_down(), std::vector<int>{});
}

// The user lets go of a key while the chain holds it up for its output: the
// key is the user's no more, and putting the keyboard back to the user's
// hands must not press it again, or it stays down for good.
TEST_F(X11DesktopTest, AKeyLetGoOfWhileWeHeldItUpIsNoLongerTheUsers) {
  ASSERT_TRUE(focus("zeile"));
  KeyController keys(input_);
  for (KeySym held : {XK_Shift_L, XK_Super_L, XK_Alt_L}) {
    SCOPED_TRACE(XKeysymToString(held));
    const int vk = held == XK_Shift_L ? VK_LSHIFT : held == XK_Super_L ? VK_LWIN : VK_LMENU;
    const char* name = held == XK_Shift_L ? "shift_l" : held == XK_Super_L ? "cmd_l" : "alt_l";
    user_key(held, true);
    ASSERT_TRUE(wait_until([&] { return (input_->get_physical_key_state(vk) & 0x8000) != 0; }));
    ASSERT_TRUE(keys.release(name).value);
    user_key(held, false);
    EXPECT_TRUE(wait_until([&] { return (input_->get_physical_key_state(vk) & 0x8000) == 0; }))
        << "the release of a key the chain had let go of was not seen";
    EXPECT_EQ(keys_down(), std::vector<int>{});
  }
}

// A hook that keeps every event it sees.
template <class Event>
class Seen {
 public:
  Seen()
      : hook_({nullptr,
               [this](const Event& e) {
                 std::lock_guard guard(mutex_);
                 seen_.push_back(e);
               },
               nullptr}) {}
  bool start(std::shared_ptr<X11Input> input) { return hook_.start(std::move(input)); }
  void stop() { hook_.stop(); }
  // Waits until `count` events came.
  bool reach(std::size_t count) {
    return wait_until([&] {
      std::lock_guard guard(mutex_);
      return seen_.size() >= count;
    });
  }
  std::vector<Event> events() {
    std::lock_guard guard(mutex_);
    return seen_;
  }
  void clear() {
    std::lock_guard guard(mutex_);
    seen_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Event> seen_;
  HookThread<Event> hook_;
};
using SeenKeys = Seen<KeyboardEvent>;
using SeenClicks = Seen<MouseEvent>;

TEST_F(X11DesktopTest, TheHookSeesEveryKeyAndMarksSentOnesInjected) {
  SeenKeys keys;
  ASSERT_TRUE(keys.start(input_));
  user_key(XK_Control_L, true);
  user_key(XK_k, true);
  user_key(XK_k, false);
  user_key(XK_Control_L, false);
  ASSERT_TRUE(keys.reach(4));
  keys.stop();
  const auto seen = keys.events();
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {WM_KEYDOWN, VK_LCONTROL}, {WM_KEYDOWN, 'K'}, {WM_KEYUP, 'K'}, {WM_KEYUP, VK_LCONTROL}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].msg, expected[i].first) << i;
    EXPECT_EQ(seen[i].data.vkCode, expected[i].second) << i;
    EXPECT_TRUE(seen[i].injected()) << "XTest input is sent input";
  }
}

// While another program holds the keyboard (a menu, a drag, the window
// manager), the hook still sees the keys, so a held shortcut's release is
// never missed.
TEST_F(X11DesktopTest, TheHookSeesAReleaseDuringAnotherProgramsKeyboardGrab) {
  SeenKeys keys;
  ASSERT_TRUE(keys.start(input_));
  user_key(XK_Control_L, true);
  ASSERT_TRUE(keys.reach(1));
  Display* menu = XOpenDisplay(session_->display().c_str());
  ASSERT_TRUE(menu);
  ASSERT_EQ(XGrabKeyboard(menu, DefaultRootWindow(menu), False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  XSync(menu, False);
  user_key(XK_Control_L, false);
  const bool released = keys.reach(2);
  XUngrabKeyboard(menu, CurrentTime);
  XCloseDisplay(menu);
  keys.stop();
  ASSERT_TRUE(released);
  const auto seen = keys.events();
  EXPECT_EQ(seen[1].msg, WM_KEYUP);
  EXPECT_EQ(seen[1].data.vkCode, VK_LCONTROL);
}

// A key event as the hook record shows it.
struct Record {
  std::uint32_t msg, vk, scan, flags;
  std::uintptr_t extra;
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << "{msg " << r.msg << " vk 0x" << std::hex << r.vk << " scan 0x" << r.scan << " flags 0x" << r.flags
             << " extra 0x" << r.extra << std::dec << "}";
}

// The records carry what a low-level hook's records carry: Alt's own keys
// as system keys, AltGr with the left Ctrl Windows sends along with it, the
// media keys' codes, and our own sends' extra information.
TEST_F(X11DesktopTest, KeyRecordsAreFilledAsAHookPromises) {
  constexpr std::uintptr_t TAG = 0x51554F52;
  constexpr std::uint32_t INJ = LLKHF_INJECTED, EXT = LLKHF_EXTENDED, ALT = LLKHF_ALTDOWN, UP = LLKHF_UP;
  constexpr std::uint32_t LCTRL = VK_LCONTROL, RALT = VK_RMENU, LALT = VK_LMENU, MUTE = 0xAD, F24 = 0x87;
  // Key codes of the evdev keyboard: left Alt, right Alt (AltGr on a
  // German layout), A, the mute key.
  constexpr int L_ALT = 64, R_ALT = 108, A = 38, MUTE_KEY = 121;
  const auto sent_f24 = [this] {
    INPUT keys[2] = {};
    for (int i = 0; i < 2; ++i) {
      keys[i].type = INPUT_KEYBOARD;
      keys[i].u.ki.wVk = 0x87;
      keys[i].u.ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
      keys[i].u.ki.dwExtraInfo = TAG;
    }
    ASSERT_EQ(input_->send_input(2, keys, sizeof(INPUT)).value, 2u);
  };
  struct Case {
    const char* name;
    const char* layout;
    std::vector<std::pair<int, bool>> keys;  // pressed and released by another program
    std::vector<Record> expected;
  };
  const Case cases[] = {
      {"AltGr", "de", {{R_ALT, true}, {R_ALT, false}},
       {{WM_KEYDOWN, LCTRL, 0x21D, INJ, 0}, {WM_KEYDOWN, RALT, 100, EXT | INJ | ALT, 0},
        {WM_KEYUP, RALT, 100, EXT | INJ | ALT | UP, 0}, {WM_KEYUP, LCTRL, 0x21D, INJ | UP, 0}}},
      {"right Alt without AltGr", "us", {{R_ALT, true}, {R_ALT, false}},
       {{WM_SYSKEYDOWN, RALT, 100, EXT | INJ | ALT, 0}, {WM_SYSKEYUP, RALT, 100, EXT | INJ | ALT | UP, 0}}},
      {"Alt+A", "us", {{L_ALT, true}, {A, true}, {A, false}, {L_ALT, false}},
       {{WM_SYSKEYDOWN, LALT, 56, INJ | ALT, 0}, {WM_SYSKEYDOWN, 'A', 30, INJ | ALT, 0},
        {WM_SYSKEYUP, 'A', 30, INJ | ALT | UP, 0}, {WM_SYSKEYUP, LALT, 56, INJ | ALT | UP, 0}}},
      {"mute", "us", {{MUTE_KEY, true}, {MUTE_KEY, false}},
       {{WM_KEYDOWN, MUTE, 113, EXT | INJ, 0}, {WM_KEYUP, MUTE, 113, EXT | INJ | UP, 0}}},
      {"our own tagged send", "us", {},
       {{WM_KEYDOWN, F24, 194, INJ, TAG}, {WM_KEYUP, F24, 194, INJ | UP, TAG}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(session_->run_tool("setxkbmap", {c.layout}));
    SeenKeys seen;
    ASSERT_TRUE(seen.start(input_));
    if (c.keys.empty()) sent_f24();
    for (const auto& [code, down] : c.keys) {
      XTestFakeKeyEvent(user_, code, down, CurrentTime);
      XSync(user_, False);
    }
    EXPECT_TRUE(seen.reach(c.expected.size()));
    seen.stop();
    std::vector<Record> records;
    for (const auto& e : seen.events()) {
      records.push_back({e.msg, e.data.vkCode, e.data.scanCode, e.data.flags, e.data.dwExtraInfo});
    }
    EXPECT_EQ(records, c.expected);
  }
}

// A button's record says where the pointer is.
TEST_F(X11DesktopTest, ButtonRecordsCarryThePointersPlace) {
  SeenClicks seen;
  ASSERT_TRUE(seen.start(input_));
  // The place is the pointer's when the listener reads the button: the
  // next move waits for that, as a hand would.
  std::size_t clicks = 0;
  for (const auto& [x, y] : {std::pair{1237, 771}, {1201, 719}}) {
    XTestFakeMotionEvent(user_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(user_, 8, True, CurrentTime);
    XTestFakeButtonEvent(user_, 8, False, CurrentTime);
    XSync(user_, False);
    ASSERT_TRUE(seen.reach(clicks += 2));
  }
  seen.stop();
  const auto events = seen.events();
  const std::vector<std::tuple<std::uint32_t, int, int>> expected = {
      {WM_XBUTTONDOWN, 1237, 771}, {WM_XBUTTONUP, 1237, 771}, {WM_XBUTTONDOWN, 1201, 719}, {WM_XBUTTONUP, 1201, 719}};
  std::vector<std::tuple<std::uint32_t, int, int>> got;
  for (const auto& e : events) got.emplace_back(e.msg, e.data.pt.x, e.data.pt.y);
  EXPECT_EQ(got, expected);
}

// A key held long enough to repeat in the target repeats in the hook too.
TEST_F(X11DesktopTest, TheHookSeesTheAutoRepeatsPresses) {
  ASSERT_TRUE(session_->run_tool("setxkbmap", {"us"}));
  ASSERT_TRUE(XkbSetAutoRepeatRate(user_, XkbUseCoreKbd, 150, 25));
  XSync(user_, False);
  ASSERT_TRUE(focus("zeile"));
  SeenKeys seen;
  ASSERT_TRUE(seen.start(input_));
  const KeyCode x = 53;  // the X key
  XTestFakeKeyEvent(user_, x, True, CurrentTime);
  XSync(user_, False);
  const bool repeated = wait_until([&] { return target_->text("zeile").size() >= 8; });
  XTestFakeKeyEvent(user_, x, False, CurrentTime);
  XSync(user_, False);
  XkbSetAutoRepeatRate(user_, XkbUseCoreKbd, 660, 40);
  XSync(user_, False);
  ASSERT_TRUE(repeated) << target_->text("zeile");
  ASSERT_TRUE(wait_until([&] {
    const auto events = seen.events();
    return !events.empty() && events.back().msg == WM_KEYUP;
  }));
  seen.stop();
  const std::size_t typed = target_->text("zeile").size();
  const auto events = seen.events();
  std::size_t presses = 0;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].msg, WM_KEYDOWN) << i;
    EXPECT_EQ(events[i].data.vkCode, 'X') << i;
    ++presses;
  }
  EXPECT_GE(presses, 5u);
  EXPECT_LE(presses, typed + 2) << "typed " << typed;
}

// Asked inside the hook, the key state is the one before the event, and
// what a key types follows from it, as the shortcut listener reads it.
TEST_F(X11DesktopTest, KeyStateInsideTheHookIsTheOneBeforeTheEvent) {
  struct Look {
    std::uint32_t msg, vk;
    bool shift, ctrl;
    std::u16string typed;
    bool operator==(const Look&) const = default;
  };
  std::mutex mutex;
  std::vector<Look> looks;
  KeyboardHookThread hook({nullptr,
                           [&](const KeyboardEvent& e) {
                             Look look{e.msg, e.data.vkCode, (input_->get_async_key_state(VK_SHIFT) & 0x8000) != 0,
                                       (input_->get_async_key_state(VK_CONTROL) & 0x8000) != 0,
                                       typed_char(*input_, e.data.vkCode)};
                             std::lock_guard guard(mutex);
                             looks.push_back(look);
                           },
                           nullptr});
  struct Case {
    const char* layout;
    std::vector<std::pair<int, bool>> keys;
    std::vector<Look> expected;
  };
  constexpr int SHIFT = 50, R_ALT = 108, A = 38, Q = 24;
  const Case cases[] = {
      {"us", {{SHIFT, true}, {A, true}, {A, false}, {SHIFT, false}},
       {{WM_KEYDOWN, VK_LSHIFT, false, false, u""}, {WM_KEYDOWN, 'A', true, false, u"A"},
        {WM_KEYUP, 'A', true, false, u"A"}, {WM_KEYUP, VK_LSHIFT, true, false, u""}}},
      {"de", {{R_ALT, true}, {Q, true}, {Q, false}, {R_ALT, false}},
       {{WM_KEYDOWN, VK_LCONTROL, false, false, u""}, {WM_KEYDOWN, VK_RMENU, false, true, u""},
        {WM_KEYDOWN, 'Q', false, true, u"@"}, {WM_KEYUP, 'Q', false, true, u"@"},
        {WM_KEYUP, VK_RMENU, false, true, u""}, {WM_KEYUP, VK_LCONTROL, false, true, u""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    ASSERT_TRUE(session_->run_tool("setxkbmap", {c.layout}));
    {
      std::lock_guard guard(mutex);
      looks.clear();
    }
    ASSERT_TRUE(hook.start(input_));
    for (const auto& [code, down] : c.keys) {
      XTestFakeKeyEvent(user_, code, down, CurrentTime);
      XSync(user_, False);
    }
    EXPECT_TRUE(wait_until([&] {
      std::lock_guard guard(mutex);
      return looks.size() >= c.expected.size();
    }));
    hook.stop();
    std::lock_guard guard(mutex);
    ASSERT_EQ(looks.size(), c.expected.size());
    for (std::size_t i = 0; i < looks.size(); ++i) {
      EXPECT_TRUE(looks[i] == c.expected[i])
          << i << ": msg " << looks[i].msg << " vk 0x" << std::hex << looks[i].vk << std::dec << " shift "
          << looks[i].shift << " ctrl " << looks[i].ctrl << " typed " << platform::to_utf8(looks[i].typed);
    }
  }
}

// The toolkit is only kept from a display that it would go to and that
// does not answer.
TEST_F(X11DesktopTest, AnUnreachableDisplayIsNamedBeforeTheToolkitStarts) {
  const std::string gone = ":59999";
  struct Case {
    std::optional<std::string> display, platform, wayland;
    bool named;
  };
  const Case cases[] = {
      {session_->display(), std::nullopt, std::nullopt, false},
      {gone, std::nullopt, std::nullopt, true},
      {gone, std::string("xcb"), std::string("wayland-0"), true},
      {gone, std::string("offscreen"), std::nullopt, false},
      {gone, std::nullopt, std::string("wayland-0"), false},
      {std::nullopt, std::nullopt, std::nullopt, false},
  };
  testing::EnvRestore restore({"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display.value_or("-") + " " + c.platform.value_or("-") + " " + c.wayland.value_or("-"));
    for (const auto& [name, value] : {std::pair{"DISPLAY", c.display}, {"QT_QPA_PLATFORM", c.platform},
                                      {"WAYLAND_DISPLAY", c.wayland}}) {
      value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    const auto why = unreachable_display();
    EXPECT_EQ(why.has_value(), c.named);
    if (why) {
      EXPECT_NE(why->find("\"" + gone + "\""), std::string::npos) << *why;
    }
  }
}

TEST_F(X11OwnServerTest, WindowFactsOfTheForegroundProgram) {
  ASSERT_TRUE(focus("zeile"));
  const Hwnd front = foreground();
  EXPECT_EQ(front, target_->window("zeile"));
  const auto owner = windows_->get_window_thread_process_id(front);
  ASSERT_TRUE(owner.ok());
  EXPECT_EQ(owner.value.process, static_cast<Pid>(target_->pid()));
  EXPECT_NE(owner.value.thread, 0u);
  EXPECT_EQ(windows_->title(front), "Ziel eins");
  EXPECT_TRUE(windows_->is_window_visible(front).value);
  EXPECT_FALSE(windows_->is_iconic(front).value);
  const auto process = windows_->open_process(PROCESS_QUERY_LIMITED_INFORMATION, false, owner.value.process);
  ASSERT_TRUE(process.ok());
  const auto image = windows_->query_full_process_image_name(process.value, 0, 1024);
  EXPECT_NE(image.value.find(u"quorvel_x11_target"), std::u16string::npos);
  windows_->close_handle(process.value);

  // A window manager's word wins over the input focus; and it minimises.
  const Hwnd second = target_->window("zweites");
  const Window root = DefaultRootWindow(user_);
  const long active = static_cast<long>(second);
  XChangeProperty(user_, root, XInternAtom(user_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&active), 1);
  const long iconic[2] = {3, 0};
  const Atom wm_state = XInternAtom(user_, "WM_STATE", False);
  XChangeProperty(user_, second, wm_state, wm_state, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(iconic), 2);
  XSync(user_, False);
  EXPECT_EQ(foreground(), second);
  EXPECT_TRUE(windows_->is_iconic(second).value);
  EXPECT_TRUE(windows_->is_window_visible(second).value) << "minimised windows stay visible";

  // Our own windows carry our process.
  const auto own = windows_->create_window(u"STATIC", HWND_MESSAGE);
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(windows_->get_window_thread_process_id(own.value).value.process, windows_->get_current_process_id());
}

// The idle time is the server's own count since the last input: it grows
// while nothing happens and starts again at a key press.
TEST_F(X11OwnServerTest, IdleTimeStartsAgainAtAKeyPress) {
  const auto anfang = windows_->idle_ms();
  ASSERT_TRUE(anfang) << "the server has no screensaver extension";
  std::optional<std::uint32_t> vorher;
  ASSERT_TRUE(wait_until([&] {
    vorher = windows_->idle_ms();
    return vorher && *vorher > *anfang + 50;
  }));
  user_key(XK_Shift_L, true);
  user_key(XK_Shift_L, false);
  const auto nachher = windows_->idle_ms();
  ASSERT_TRUE(nachher);
  EXPECT_LT(*nachher, *vorher);
}

TEST_F(X11OwnServerTest, AFullScreenFocusedWindowIsTold) {
  const Hwnd fenster = target_->window("zeile");
  const long aktiv = static_cast<long>(fenster);
  XChangeProperty(user_, DefaultRootWindow(user_), XInternAtom(user_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&aktiv), 1);
  const Atom zustand = XInternAtom(user_, "_NET_WM_STATE", False);
  const long voll[2] = {static_cast<long>(XInternAtom(user_, "_NET_WM_STATE_ABOVE", False)),
                        static_cast<long>(XInternAtom(user_, "_NET_WM_STATE_FULLSCREEN", False))};
  for (int zahl : {2, 1, 0}) {
    SCOPED_TRACE(zahl);
    XChangeProperty(user_, fenster, zustand, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(voll), zahl);
    XSync(user_, False);
    EXPECT_EQ(windows_->focused_full_screen(), std::optional<bool>(zahl == 2));
  }
}

TEST_F(X11OwnServerTest, AHiddenOrVanishedWindowIsToldApart) {
  const Hwnd second = target_->window("zweites");
  ASSERT_EQ(target_->ask("hide zweites"), "ok");
  EXPECT_TRUE(wait_until([&] { return !windows_->is_window_visible(second).value; }));
  EXPECT_TRUE(windows_->is_window(second).value);
  // A window destroyed between two questions.
  const Window made = XCreateSimpleWindow(user_, DefaultRootWindow(user_), 0, 0, 10, 10, 0, 0, 0);
  XSync(user_, False);
  ASSERT_TRUE(windows_->is_window(made).value);
  XDestroyWindow(user_, made);
  XSync(user_, False);
  const Hwnd gone = made;
  EXPECT_FALSE(windows_->is_window(gone).value);
  EXPECT_EQ(windows_->get_class_name(gone, 96).last_error, ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(windows_->get_window_thread_process_id(gone).value.thread, 0u);
}

// A window of another program, under the pointer, that counts the button
// presses it gets.
class ClickWindow {
 public:
  explicit ClickWindow(Display* d) : d_(d) {
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 1100, 600, 60, 60, 0, 0, 0);
    XSelectInput(d, window_, ButtonPressMask);
    XMapRaised(d, window_);
    XSync(d, False);
    XTestFakeMotionEvent(d, -1, 1130, 630, CurrentTime);
    XSync(d, False);
  }
  ~ClickWindow() {
    XDestroyWindow(d_, window_);
    XSync(d_, False);
  }
  // A middle click, with Ctrl held when `ctrl`.
  void click(bool ctrl) {
    const KeyCode control = XKeysymToKeycode(d_, XK_Control_L);
    if (ctrl) XTestFakeKeyEvent(d_, control, True, CurrentTime);
    XTestFakeButtonEvent(d_, 2, True, CurrentTime);
    XTestFakeButtonEvent(d_, 2, False, CurrentTime);
    if (ctrl) XTestFakeKeyEvent(d_, control, False, CurrentTime);
    XSync(d_, False);
  }
  int presses() {
    XEvent event;
    while (XCheckTypedWindowEvent(d_, window_, ButtonPress, &event)) ++presses_;
    return presses_;
  }

 private:
  Display* d_;
  Window window_ = 0;
  int presses_ = 0;
};

TEST_F(X11DesktopTest, HeldClicksReachNoWindowUntilLetGo) {
  ClickWindow window(user_);
  const Combination ctrl_middle{.modifiers = MOD_CONTROL, .vk = 0, .button = 3, .swallow = true};
  const Combination middle_alone{.modifiers = 0, .vk = 0, .button = 3, .swallow = true};
  for (const auto& [held, ctrl] : {std::pair{ctrl_middle, true}, {middle_alone, false}, {middle_alone, true}}) {
    SCOPED_TRACE(::testing::Message() << "mods " << int(held.modifiers) << " ctrl " << ctrl);
    const int before = window.presses();
    ASSERT_EQ(input_->hold_combinations({held}), std::vector<bool>{false});
    window.click(ctrl);
    ASSERT_EQ(input_->hold_combinations({}), std::vector<bool>{});
    // The same click once let go arrives; the held one, sent before it,
    // would have come first.
    window.click(ctrl);
    EXPECT_TRUE(wait_until([&] { return window.presses() > before; }));
    XSync(user_, False);
    EXPECT_EQ(window.presses(), before + 1);
  }
  // A combination asked about, not held: its clicks stay the window's.
  const int before = window.presses();
  ASSERT_EQ(input_->hold_combinations({{.modifiers = MOD_CONTROL, .vk = 0, .button = 3, .swallow = false}}),
            std::vector<bool>{false});
  window.click(true);
  EXPECT_TRUE(wait_until([&] { return window.presses() == before + 1; }));
  input_->hold_combinations({});
}

TEST_F(X11DesktopTest, ACombinationAnotherProgramGrabsIsTaken) {
  const Window root = DefaultRootWindow(user_);
  const KeyCode d = XKeysymToKeycode(user_, XK_d);
  const Combination ctrl_alt_d{.modifiers = MOD_CONTROL | MOD_ALT, .vk = 'D', .button = 0, .swallow = false};
  const Combination ctrl_middle{.modifiers = MOD_CONTROL, .vk = 0, .button = 3, .swallow = true};
  const Combination shift_d{.modifiers = MOD_SHIFT, .vk = 'D', .button = 0, .swallow = false};
  XGrabKey(user_, d, ControlMask | Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
  XGrabButton(user_, 2, ControlMask, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None);
  XSync(user_, False);
  EXPECT_TRUE(input_->combination_taken(ctrl_alt_d));
  EXPECT_FALSE(input_->combination_taken(shift_d));
  EXPECT_EQ(input_->hold_combinations({ctrl_alt_d, ctrl_middle, shift_d}), (std::vector<bool>{true, true, false}));
  // Nothing of a refused grab stays ours: the other program still has it
  // when ours are let go.
  input_->hold_combinations({});
  XUngrabKey(user_, d, ControlMask | Mod1Mask, root);
  XUngrabButton(user_, 2, ControlMask, root);
  XSync(user_, False);
  EXPECT_FALSE(input_->combination_taken(ctrl_alt_d));
  EXPECT_EQ(input_->hold_combinations({ctrl_alt_d, ctrl_middle}), (std::vector<bool>{false, false}));
  input_->hold_combinations({});
  // A key this keyboard lacks cannot be grabbed, and nobody holds it.
  EXPECT_FALSE(input_->combination_taken({.modifiers = MOD_CONTROL, .vk = 0xFF, .button = 0, .swallow = false}));
}

// The user's picture and text, copied in another program, survive a
// dictation that goes in by paste: every format this program saved comes
// back byte for byte over the X clipboard.
TEST_F(X11OwnServerTest, TheClipboardsPictureAndTextComeBackByteForByteAfterAPaste) {
  auto ablage = own_->start_clipboard_side();
  ASSERT_TRUE(ablage) << "the clipboard side did not start";
  // A third program, reading the clipboard over X as any other would.
  auto beobachter = own_->start_target_as("beobachter");
  ASSERT_TRUE(beobachter) << "the observer did not start";
  ASSERT_EQ(target_->ask("copy"), "ok");
  std::optional<std::string> formate;
  ASSERT_TRUE(wait_until([&] {
    formate = beobachter->ask("formats");
    return formate && formate->find("image/png") != std::string::npos;
  }));
  const auto bild = target_->ask("clipboard image/png");
  const auto text = target_->ask("clipboard text/plain");
  ASSERT_TRUE(bild && text);
  ASSERT_EQ(bild->substr(0, 4), "\x89PNG");

  ASSERT_EQ(ablage->ask("sichern"), "ok");
  ASSERT_EQ(ablage->ask("text das Diktat"), "ok");
  ASSERT_TRUE(wait_until([&] { return target_->ask("clipboard text/plain") == "das Diktat"; }));
  ASSERT_EQ(target_->ask("paste zeile"), "ok");
  EXPECT_EQ(target_->text("zeile"), "das Diktat");
  EXPECT_EQ(target_->ask("clipboard image/png"), "") << "the dictation's own text holds no picture";

  ASSERT_EQ(ablage->ask("zurueck"), "ok");
  EXPECT_TRUE(wait_until([&] { return target_->ask("clipboard image/png") == bild; }));
  EXPECT_EQ(target_->ask("clipboard text/plain"), text);
  // Only the data came back, not the protocol's own answers taken for it.
  EXPECT_EQ(beobachter->ask("formats"), formate);
}

// The focused field as the password guard asks for it.
struct FocusedField {
  std::u16string class_name;
  bool password_style = false;
  std::optional<std::uintptr_t> mask;  // none: no answer
};

FocusedField focused_field(X11Windows& windows) {
  const Hwnd front = windows.get_foreground_window().value;
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  windows.get_gui_thread_info(windows.get_window_thread_process_id(front).value.thread, info);
  const Hwnd field = info.hwndFocus ? info.hwndFocus : front;
  FocusedField f;
  f.class_name = windows.get_class_name(field, 96).value;
  f.password_style = windows.get_window_long(field, GWL_STYLE).value & ES_PASSWORD;
  std::uintptr_t mask = 0;
  if (windows.send_message_timeout(field, EM_GETPASSWORDCHAR, 0, 0, 2, 120, &mask).value) f.mask = mask;
  return f;
}

TEST_F(X11DesktopTest, PasswordFieldsAreKnownByTheirAccessibleRole) {
  ASSERT_TRUE(focus("passwort"));
  // The bus may learn of the focus a moment after the window has it.
  EXPECT_TRUE(wait_until([&] { return focused_field(*windows_).password_style; }));
  EXPECT_EQ(focused_field(*windows_).class_name, u"Edit");
  ASSERT_TRUE(focus("zeile"));
  EXPECT_TRUE(wait_until([&] { return !focused_field(*windows_).password_style; }));
  const auto plain = focused_field(*windows_);
  EXPECT_EQ(plain.class_name, u"Edit");
  EXPECT_EQ(plain.mask, std::optional<std::uintptr_t>(0));
}

TEST_F(X11OwnServerTest, NoAccessibilityBusMakesTheFieldUnclear) {
  ASSERT_TRUE(focus("zeile"));
  const auto f = focused_field(*windows_);
  EXPECT_EQ(f.class_name, u"Edit");
  EXPECT_FALSE(f.password_style);
  EXPECT_EQ(f.mask, std::nullopt) << "no answer, never a made-up one";
}

TEST_F(X11OwnServerTest, ACharacterNoKeyCanCarryStopsTheTextWithNoKeyDown) {
  ASSERT_TRUE(session_->run_tool("setxkbmap", {"us"}));
  ASSERT_TRUE(focus("zeile"));
  // Every free key code taken by another program: nothing is left to borrow.
  int min = 0, max = 0;
  XDisplayKeycodes(user_, &min, &max);
  for (int code = min; code <= max; ++code) {
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(user_, static_cast<KeyCode>(code), 1, &per);
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && syms[i] == NoSymbol;
    XFree(syms);
    if (empty) {
      KeySym filler = XK_VoidSymbol;
      XChangeKeyboardMapping(user_, code, 1, &filler, 1);
    }
  }
  XSync(user_, False);
  KeyController keys(input_);
  EXPECT_TRUE(keys.type(U'a').value);
  EXPECT_FALSE(keys.type(U'ä').value);
  EXPECT_TRUE(arrives("zeile", "a")) << target_->text("zeile");
  EXPECT_EQ(keys_down(), std::vector<int>{});
}

// The codes of keys that carry `keysym` now.
std::vector<int> codes_of(Display* d, KeySym keysym) {
  int min = 0, max = 0;
  XDisplayKeycodes(d, &min, &max);
  std::vector<int> codes;
  for (int code = min; code <= max; ++code) {
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(code), 1, &per);
    for (int i = 0; i < per; ++i) {
      if (syms[i] == keysym) {
        codes.push_back(code);
        break;
      }
    }
    XFree(syms);
  }
  return codes;
}

// Our connections to the server end while the server goes on (the server
// closed them, say): a key code borrowed for a character the layout lacks
// does not stay the user's for good.
TEST_F(X11OwnServerTest, ABorrowedKeyIsClearedWhenOurConnectionBreaks) {
  ASSERT_TRUE(session_->run_tool("setxkbmap", {"us"}));
  ASSERT_TRUE(focus("zeile"));
  ASSERT_TRUE(type(U"€"));
  ASSERT_TRUE(arrives("zeile", "€"));
  ASSERT_EQ(codes_of(user_, XK_EuroSign).size(), 1u);
  // Every connection of this process but the user's own.
  XResClient* clients = nullptr;
  int count = 0;
  ASSERT_TRUE(XResQueryClients(user_, &count, &clients));
  const Window mine = XCreateSimpleWindow(user_, DefaultRootWindow(user_), 0, 0, 1, 1, 0, 0, 0);
  for (int i = 0; i < count; ++i) {
    if ((mine & ~clients[i].resource_mask) == clients[i].resource_base) continue;
    XResClientIdSpec spec{clients[i].resource_base, XRES_CLIENT_ID_PID_MASK};
    long n = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(user_, 1, &spec, &n, &ids) != Success) continue;
    const bool ours = n > 0 && XResGetClientPid(&ids[0]) == getpid();
    XResClientIdsDestroy(n, ids);
    if (ours) XKillClient(user_, clients[i].resource_base);
  }
  XFree(clients);
  XSync(user_, False);
  EXPECT_FALSE(type(U"x")) << "the broken connection sends nothing";
  EXPECT_EQ(codes_of(user_, XK_EuroSign), std::vector<int>{});
  EXPECT_EQ(keys_down(), std::vector<int>{});
}

TEST_F(X11OwnServerTest, TheDisplayGoingAwayFailsTheSendAndTheProgramGoesOn) {
  ASSERT_TRUE(focus("zeile"));
  ASSERT_TRUE(type(U"ab"));
  session_->kill_server();
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].u.ki.wScan = keys[1].u.ki.wScan = u'c';
  keys[0].u.ki.dwFlags = KEYEVENTF_UNICODE;
  keys[1].u.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
  const auto sent = input_->send_input(2, keys, sizeof(INPUT));
  EXPECT_LT(sent.value, 2u);
  EXPECT_FALSE(sent.ok());
  // Every later call answers "gone" at once.
  EXPECT_EQ(input_->send_input(2, keys, sizeof(INPUT)).value, 0u);
  EXPECT_FALSE(windows_->get_foreground_window().ok());
  EXPECT_FALSE(windows_->is_window(1).ok());
}

}  // namespace
}  // namespace quorvel::platform::x11
