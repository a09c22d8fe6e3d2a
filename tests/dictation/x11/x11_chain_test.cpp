// The password guard and the shortcut listener on the real X11 desktop, on a
// server and target program of the tests' own.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dictation/injection/inject_guard.h"
#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "dictation/triggers/hotkeys/protokoll.h"
#include "platform/backend.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_windows.h"
#include "qt_app.h"
#include "x_session.h"

namespace quorvel {
namespace {

using testing::wait_until;
using testing::XSession;

// The X11 desktop registered as the program registers it, on a session of
// the suite's (`with_bus`) or the test's own.
class X11Chain {
 public:
  explicit X11Chain(bool with_bus) {
    session_ = XSession::start(with_bus, why_not);
    if (!session_) return;
    target = session_->start_target();
    input = platform::x11::X11Input::open(session_->display());
    windows = platform::x11::X11Windows::open(session_->display());
    if (target && input && windows) platform::register_real_desktop(windows, input);
  }
  ~X11Chain() {
    platform::register_real_desktop(nullptr, nullptr);
    target.reset();
  }
  bool up() const { return target && input && windows; }
  const std::string& display() const { return session_->display(); }
  void kill_server() { session_->kill_server(); }
  bool focus(const std::string& field) {
    return target->focus(field, [this] { return windows->get_foreground_window().value; });
  }

  std::string why_not;
  std::unique_ptr<testing::TargetProgram> target;
  std::shared_ptr<platform::x11::X11Input> input;
  std::shared_ptr<platform::x11::X11Windows> windows;

 private:
  std::unique_ptr<XSession> session_;
};

class X11ChainTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::qt_app<QCoreApplication>();
    chain_ = std::make_unique<X11Chain>(true);
  }
  static void TearDownTestSuite() { chain_.reset(); }
  void SetUp() override {
    QUORVEL_SKIP_WITHOUT_X(chain_->why_not.empty(), chain_->why_not);
    ASSERT_TRUE(chain_->up()) << "the target program did not start";
  }

  static inline std::unique_ptr<X11Chain> chain_;
};

TEST_F(X11ChainTest, TheGuardKnowsThePasswordFieldFromThePlainOnes) {
  const std::pair<const char*, std::string> cases[] = {
      {"passwort", inject_guard::STATUS_JA},
      {"zeile", inject_guard::STATUS_NEIN},
      {"mehrzeilig", inject_guard::STATUS_NEIN},
  };
  for (const auto& [field, status] : cases) {
    SCOPED_TRACE(field);
    ASSERT_TRUE(chain_->focus(field));
    // The bus may learn of the focus a moment after the window has it.
    EXPECT_TRUE(wait_until([&] { return inject_guard::passwortfeld_status() == status; }))
        << inject_guard::passwortfeld_status();
  }
}

// A program slowed down by a loaded machine answers the accessibility bus
// late, but it answers: its password field is known, not taken for one the
// guard cannot tell (which lets the text go on). The target is held
// (SIGSTOP) before the question and let go a while after, longer than the
// guard's limit for the masking question and shorter than one bus call may
// take.
TEST_F(X11ChainTest, APasswordFieldWhoseProgramAnswersLateIsStillKnown) {
  ASSERT_TRUE(chain_->focus("passwort"));
  ASSERT_TRUE(wait_until([] { return inject_guard::passwortfeld_status() == inject_guard::STATUS_JA; }));
  const int pid = chain_->target->pid();
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  std::jthread weiter([pid] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGCONT);
  });
  const std::string spaet = inject_guard::passwortfeld_status();
  weiter.join();
  EXPECT_EQ(spaet, inject_guard::STATUS_JA);
}

TEST_F(X11ChainTest, TypingStopsBeforeAPasswordFieldAndReachesAPlainOne) {
  injector::setze_passwortfeld_frage(inject_guard::is_password_field_focused);
  const std::string text = "geheim";
  for (const auto& [field, password] : {std::pair{"passwort", true}, {"zeile", false}}) {
    SCOPED_TRACE(field);
    injector::_neue_bilanz("insert");
    ASSERT_EQ(chain_->target->ask("clear"), "ok");
    ASSERT_TRUE(chain_->focus(field));
    const std::string status = password ? inject_guard::STATUS_JA : inject_guard::STATUS_NEIN;
    ASSERT_TRUE(wait_until([&] { return inject_guard::passwortfeld_status() == status; }));
    injector::TextInjector injektor;
    EXPECT_EQ(injektor._type(text), password ? text : "") << "what did not arrive";
    EXPECT_EQ(injektor.blocked, password);
    EXPECT_EQ(injektor.grund, password ? injector::GRUND_PASSWORTFELD : "");
    if (password) {
      EXPECT_EQ(chain_->target->text(field), "");
    } else {
      EXPECT_TRUE(wait_until([&] { return chain_->target->text(field) == text; })) << chain_->target->text(field);
    }
  }
  injector::setze_passwortfeld_frage({});
}

TEST_F(X11ChainTest, AShortcutPressedOnTheDesktopStartsTheToggle) {
  hotkeys::GlobalHotkeys listener("left windows+left alt", "left windows+space",
                                  hotkeys::Umgebung{chain_->input, platform::system_clock(), {}, {}});
  std::atomic<int> toggles{0};
  QObject::connect(&listener, &hotkeys::GlobalHotkeys::toggle, [&] { ++toggles; });
  listener.start();
  Display* user = XOpenDisplay(chain_->display().c_str());
  ASSERT_TRUE(user);
  for (const auto& [keysym, down] : {std::pair{XK_Super_L, true}, {XK_space, true}, {XK_space, false},
                                     {XK_Super_L, false}}) {
    XTestFakeKeyEvent(user, XKeysymToKeycode(user, keysym), down, CurrentTime);
  }
  XSync(user, False);
  XCloseDisplay(user);
  EXPECT_TRUE(wait_until([&] { return toggles == 1; })) << toggles;
  listener.stop();
}

// A click shortcut reaches the listener while the desktop keeps it from
// the window under the pointer; a shortcut another program grabs is taken,
// as a refusal asks, and the listener reports it when it starts.
TEST_F(X11ChainTest, AClickShortcutIsSwallowedAndAGrabbedOneIsTaken) {
  Display* user = XOpenDisplay(chain_->display().c_str());
  ASSERT_TRUE(user);
  const Window root = DefaultRootWindow(user);
  const Window fenster = XCreateSimpleWindow(user, root, 1100, 600, 60, 60, 0, 0, 0);
  XSelectInput(user, fenster, ButtonPressMask);
  XMapRaised(user, fenster);
  XTestFakeMotionEvent(user, -1, 1130, 630, CurrentTime);
  const KeyCode d = XKeysymToKeycode(user, XK_d);
  const KeyCode e = XKeysymToKeycode(user, XK_e);
  for (const KeyCode code : {d, e}) XGrabKey(user, code, ControlMask | Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(user, False);
  std::mutex mutex;
  std::vector<std::string> gemeldet;
  hotkeys::setze_protokoll([&](std::string_view kontext, std::exception_ptr) {
    std::lock_guard guard(mutex);
    gemeldet.emplace_back(kontext);
  });
  {
    hotkeys::GlobalHotkeys listener("left windows+left alt", "ctrl+mouse_middle",
                                    hotkeys::Umgebung{chain_->input, platform::system_clock(), {}, {}});
    ASSERT_TRUE(listener.setze_zusatz(nlohmann::ordered_json{{"ende", "ctrl+alt+d"}}));
    std::atomic<int> toggles{0};
    QObject::connect(&listener, &hotkeys::GlobalHotkeys::toggle, [&] { ++toggles; });
    listener.start();
    {
      std::lock_guard guard(mutex);
      EXPECT_EQ(gemeldet, std::vector<std::string>{"hotkey_belegt_ende"});
    }
    const KeyCode control = XKeysymToKeycode(user, XK_Control_L);
    XTestFakeKeyEvent(user, control, True, CurrentTime);
    XTestFakeButtonEvent(user, 2, True, CurrentTime);
    XTestFakeButtonEvent(user, 2, False, CurrentTime);
    XTestFakeKeyEvent(user, control, False, CurrentTime);
    XSync(user, False);
    EXPECT_TRUE(wait_until([&] { return toggles == 1; })) << toggles;
    XEvent event;
    EXPECT_FALSE(XCheckTypedWindowEvent(user, fenster, ButtonPress, &event)) << "the click reached the window";

    EXPECT_TRUE(listener.kombi_belegt("ctrl+alt+e"));
    EXPECT_FALSE(listener.kombi_belegt("ctrl+alt+f"));
    for (const KeyCode code : {d, e}) XUngrabKey(user, code, ControlMask | Mod1Mask, root);
    XSync(user, False);
    EXPECT_FALSE(listener.kombi_belegt("ctrl+alt+e"));
    listener.stop();
  }
  hotkeys::setze_protokoll({});
  XDestroyWindow(user, fenster);
  XCloseDisplay(user);
}

// The user moves to another window after the chain's last look at the
// target and before its first key (the password question is the last step
// between them): a text bound to its window goes nowhere, an unbound one
// follows the cursor.
TEST_F(X11ChainTest, AFocusChangeBeforeTheFirstKeyStopsABoundText) {
  const platform::Hwnd ziel = chain_->target->window("zeile");
  injector::setze_passwortfeld_frage([] { return chain_->focus("zweites") && false; });
  for (const bool streng : {true, false}) {
    SCOPED_TRACE(streng ? "bound" : "unbound");
    ASSERT_EQ(chain_->target->ask("clear"), "ok");
    ASSERT_TRUE(chain_->focus("zeile"));
    injector::TextInjector injektor({.method = "type"});
    injektor.insert("weiter", ziel, streng);
    EXPECT_EQ(injektor.blocked, streng);
    EXPECT_EQ(injektor.grund, streng ? injector::GRUND_ZIEL_GEWECHSELT : "");
    EXPECT_EQ(injektor.bilanz->ist, streng ? 0 : 6);
    const std::string dort = streng ? "" : "weiter";
    EXPECT_TRUE(wait_until([&] { return chain_->target->text("zweites") == dort; }))
        << chain_->target->text("zweites");
    EXPECT_EQ(chain_->target->text("zeile"), "");
  }
  injector::setze_passwortfeld_frage({});
}

// The target itself moves the focus from the plain field to the password
// field of the same window while it handles the key that brings the plain
// field to `bis` characters: nothing after that key reaches the password
// field, and only what the plain field got is booked.
TEST_F(X11ChainTest, AFocusMoveOntoAPasswordFieldMidTextStopsAtOnce) {
  injector::setze_passwortfeld_frage(inject_guard::is_password_field_focused);
  std::string text;
  for (int i = 0; text.size() < 300; ++i) text += "feld" + std::to_string(i) + " ";
  text.resize(300);
  constexpr int bis = 40;
  for (const char* weg : {"type", "sendinput"}) {
    SCOPED_TRACE(weg);
    ASSERT_EQ(chain_->target->ask("clear"), "ok");
    ASSERT_TRUE(chain_->focus("zeile"));
    ASSERT_TRUE(wait_until([&] { return inject_guard::passwortfeld_status() == inject_guard::STATUS_NEIN; }));
    ASSERT_EQ(chain_->target->ask("wechsel zeile passwort " + std::to_string(bis)), "ok");
    injector::TextInjector injektor({.method = weg});
    injektor.insert(text);
    EXPECT_EQ(chain_->target->text("passwort"), "");
    EXPECT_EQ(chain_->target->text("zeile"), text.substr(0, bis));
    EXPECT_EQ(injektor.bilanz->ist, bis);
    EXPECT_TRUE(injektor.blocked);
    EXPECT_EQ(injektor.grund, injector::GRUND_PASSWORTFELD);
  }
  injector::setze_passwortfeld_frage({});
}

// A tab in the text goes out as a blank on every way that sends keys: as
// the Tab key it would move the focus on to the next field of the form.
TEST_F(X11ChainTest, ATabGoesOutAsABlankAndTheFocusStays) {
  for (const char* weg : {"type", "sendinput"}) {
    SCOPED_TRACE(weg);
    ASSERT_EQ(chain_->target->ask("clear"), "ok");
    ASSERT_TRUE(chain_->focus("zeile"));
    injector::TextInjector injektor({.method = weg});
    injektor.insert("a\tb c");
    EXPECT_EQ(injektor.bilanz->ist, 5);
    EXPECT_TRUE(wait_until([&] { return chain_->target->text("zeile") == "a b c"; })) << chain_->target->text("zeile");
    EXPECT_EQ(chain_->target->text("mehrzeilig"), "");
  }
}

// A terminal of the X desktop, known by its program file, gets its text
// typed: Ctrl+V would be a character there.
TEST(X11ChainTerminalTest, TheDesktopsTerminalsAreTypedInto) {
  std::string why_not;
  auto session = XSession::start(false, why_not);
  QUORVEL_SKIP_WITHOUT_X(session, why_not);
  auto windows = platform::x11::X11Windows::open(session->display());
  ASSERT_TRUE(windows);
  platform::register_real_desktop(windows, nullptr);
  for (const char* program : {"xterm", "gnome-terminal-server", "konsole", "kitty", "alacritty", "tilix"}) {
    SCOPED_TRACE(program);
    auto terminal = session->start_target_as(program);
    ASSERT_TRUE(terminal) << "the target did not start";
    ASSERT_TRUE(terminal->focus("zeile", [&] { return windows->get_foreground_window().value; }));
    const auto [exe, klasse] = injector::_programm_kennung(windows->get_foreground_window().value);
    EXPECT_EQ(exe, program);
    EXPECT_EQ(injector::weg_fuer_programm(exe, klasse), (std::pair<std::string, std::string>{"type", "tabelle"}));
  }
  platform::register_real_desktop(nullptr, nullptr);
}

// Sends through the X11 input and ends the server before a given send, as
// a display that closes or crashes mid-text.
class EndetVor final : public platform::InputApi {
 public:
  EndetVor(std::shared_ptr<platform::InputApi> input, int vor_send, std::function<void()> ende)
      : input_(std::move(input)), vor_send_(vor_send), ende_(std::move(ende)) {}
  platform::Result<std::uint32_t> send_input(std::uint32_t count, const platform::INPUT* inputs,
                                             std::int32_t size) override {
    if (++sends_ == vor_send_) ende_();
    return input_->send_input(count, inputs, size);
  }
  std::int16_t get_async_key_state(int vk) override { return input_->get_async_key_state(vk); }
  std::int16_t get_physical_key_state(int vk) override { return input_->get_physical_key_state(vk); }
  std::uint32_t map_virtual_key(std::uint32_t code, std::uint32_t type) override {
    return input_->map_virtual_key(code, type);
  }
  std::int16_t vk_key_scan(char16_t ch) override { return input_->vk_key_scan(ch); }
  std::int32_t to_unicode(std::uint32_t vk, const std::array<std::uint8_t, 256>& state, std::u16string& out) override {
    return input_->to_unicode(vk, state, out);
  }
  platform::HookId set_keyboard_hook(platform::KeyboardHookProc proc) override {
    return input_->set_keyboard_hook(std::move(proc));
  }
  platform::HookId set_mouse_hook(platform::MouseHookProc proc) override {
    return input_->set_mouse_hook(std::move(proc));
  }
  bool unhook(platform::HookId id) override { return input_->unhook(id); }

 private:
  std::shared_ptr<platform::InputApi> input_;
  int vor_send_;
  std::function<void()> ende_;
  int sends_ = 0;
};

// The display goes away after the first keys: the chain counts only what a
// window confirmed and reports the whole shortfall, so the text is kept for
// the user; the program goes on, and a later text fails at once.
TEST(X11ChainServerGoneTest, TheUnconfirmedTextIsAccountedForAndTheProgramGoesOn) {
  X11Chain chain(false);
  QUORVEL_SKIP_WITHOUT_X(chain.why_not.empty(), chain.why_not);
  ASSERT_TRUE(chain.up());
  ASSERT_TRUE(chain.focus("zeile"));
  platform::register_real_desktop(chain.windows,
                                  std::make_shared<EndetVor>(chain.input, 5, [&] { chain.kill_server(); }));
  for (const std::string text : {"Der Server geht mitten im Text verloren.", "noch einer"}) {
    SCOPED_TRACE(text);
    injector::TextInjector injektor({.method = "type"});
    injektor.insert(text);
    const std::int64_t soll = static_cast<std::int64_t>(text.size());
    EXPECT_EQ(injektor.bilanz->soll, soll);
    EXPECT_EQ(injektor.bilanz->ist, 0) << "no window is left to confirm a key";
    EXPECT_TRUE(injektor.blocked);
    EXPECT_EQ(injektor.grund, injector::GRUND_GESCHEITERT);
    std::string meldung = injector::MELDUNG_UNVOLLSTAENDIG;
    meldung.replace(meldung.find("{ist}"), 5, "0");
    meldung.replace(meldung.find("{soll}"), 6, std::to_string(soll));
    EXPECT_EQ(injektor.meldung, meldung);
  }
}

// The target dies (SIGKILL) as it reads its 62nd key: the 61 it answered
// for are booked, no way of the chain books a character after that, into
// the window that is gone or into no window at all, and the shortfall is
// reported.
TEST(X11ChainTargetGoneTest, NothingIsConfirmedAfterTheTargetDied) {
  X11Chain chain(false);
  QUORVEL_SKIP_WITHOUT_X(chain.why_not.empty(), chain.why_not);
  ASSERT_TRUE(chain.up());
  std::string text;
  for (int i = 0; text.size() < 400; ++i) text += "satz" + std::to_string(i) + " ";
  text.resize(400);
  ASSERT_TRUE(chain.focus("zeile"));
  ASSERT_EQ(chain.target->ask("stirb zeile 62"), "ok");
  injector::TextInjector injektor({.method = "sendinput"});
  injektor.insert(text);
  EXPECT_EQ(injektor.bilanz->soll, 400);
  // It died on its 62nd key, so it answers no more.
  EXPECT_FALSE(chain.target->ask("text zeile")) << "the target still runs";
  const std::int64_t ist = injektor.bilanz->ist;
  EXPECT_EQ(ist, 61);
  EXPECT_TRUE(injektor.blocked);
  EXPECT_EQ(injektor.grund, injector::GRUND_GESCHEITERT);
  std::string meldung = injector::MELDUNG_UNVOLLSTAENDIG;
  meldung.replace(meldung.find("{ist}"), 5, std::to_string(ist));
  meldung.replace(meldung.find("{soll}"), 6, "400");
  EXPECT_EQ(injektor.meldung, meldung);
}

TEST(X11ChainWithoutBusTest, NoAccessibilityBusMakesTheGuardUnclear) {
  X11Chain chain(false);
  QUORVEL_SKIP_WITHOUT_X(chain.why_not.empty(), chain.why_not);
  ASSERT_TRUE(chain.up());
  ASSERT_TRUE(chain.focus("zeile"));
  EXPECT_EQ(inject_guard::passwortfeld_status(), inject_guard::STATUS_UNKLAR);
  EXPECT_FALSE(inject_guard::is_password_field_focused()) << "only a positive finding stops a dictation";
}

}  // namespace
}  // namespace quorvel
