#include "platform/sim/windows.h"

#include <gtest/gtest.h>

#include "platform/security.h"
#include "platform/sim/desktop.h"

namespace quorvel::platform::sim {
namespace {

using std::chrono::milliseconds;

class SimWindowsTest : public ::testing::Test {
 protected:
  Desktop desk;
  SimWindows& win = *desk.windows();
};

TEST_F(SimWindowsTest, AnswersProcessAndWindowFacts) {
  const Pid pid = desk.add_process({"C:\\Windows\\notepad.exe"});
  const Hwnd w = desk.add_window({.pid = pid, .class_name = "Notepad", .style = ES_PASSWORD});
  const auto tp = win.get_window_thread_process_id(w);
  EXPECT_EQ(tp.value.process, pid);
  EXPECT_NE(tp.value.thread, 0u);
  const auto process = win.open_process(PROCESS_QUERY_LIMITED_INFORMATION, false, pid);
  ASSERT_TRUE(process.ok());
  EXPECT_EQ(win.query_full_process_image_name(process.value, 0, 1024).value,
            u"C:\\Windows\\notepad.exe");
  EXPECT_EQ(win.query_full_process_image_name(process.value, 0, 5).last_error,
            ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(win.close_handle(process.value).value);
  EXPECT_EQ(win.get_class_name(w, 4).value, u"Not");
  EXPECT_TRUE(win.get_window_long(w, GWL_STYLE).value & ES_PASSWORD);
  desk.close_window(w);
  EXPECT_FALSE(win.is_window(w).value);
  EXPECT_EQ(win.get_window_thread_process_id(w).last_error, ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(SimWindowsTest, TokenCarriesTheIntegrityLevelOrIsRefused) {
  const Pid high = desk.add_process({.integrity = INTEGRITY_HIGH});
  const Pid hidden = desk.add_process({.integrity = std::nullopt});
  auto token_of = [&](Pid pid) {
    return win.open_process_token(win.open_process(PROCESS_QUERY_LIMITED_INFORMATION, false, pid).value,
                                  TOKEN_QUERY);
  };
  const auto token = token_of(high);
  ASSERT_TRUE(token.ok());
  std::uint32_t needed = 0;
  EXPECT_EQ(win.get_token_information(token.value, 25, nullptr, 0, &needed).last_error,
            ERROR_INSUFFICIENT_BUFFER);
  std::vector<std::uint8_t> buffer(needed);
  ASSERT_TRUE(win.get_token_information(token.value, 25, buffer.data(), needed, &needed).value);
  void* sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  EXPECT_EQ(*get_sid_sub_authority(sid, *get_sid_sub_authority_count(sid) - 1), INTEGRITY_HIGH);
  EXPECT_EQ(token_of(hidden).last_error, ERROR_ACCESS_DENIED);
}

TEST_F(SimWindowsTest, OnlyTheForegroundOwnerHandsTheForegroundOn) {
  const Hwnd own = desk.add_own_window({});
  const Hwnd other = desk.add_window({});
  const Hwnd third = desk.add_window({});
  desk.user_activates(other);
  EXPECT_FALSE(win.set_foreground_window(third).value);
  EXPECT_EQ(desk.foreground(), other);
  desk.user_activates(own);
  EXPECT_TRUE(win.set_foreground_window(third).value);
  EXPECT_EQ(win.get_foreground_window().value, third);
  desk.set_locked(true);
  EXPECT_EQ(win.get_foreground_window().value, 0u);
  EXPECT_FALSE(win.open_input_desktop(0, false, DESKTOP_READOBJECTS).ok());
}

TEST_F(SimWindowsTest, ForegroundChangeMayArriveLate) {
  const Hwnd own = desk.add_own_window({});
  const Hwnd target = desk.add_window({});
  desk.user_activates(own);
  desk.set_foreground_delay(milliseconds(100));
  EXPECT_TRUE(win.set_foreground_window(target).value);
  EXPECT_EQ(desk.foreground(), own);
  desk.clock().advance(milliseconds(100));
  EXPECT_EQ(desk.foreground(), target);
}

TEST_F(SimWindowsTest, MessagePumpModesDecideTheProbe) {
  struct Case {
    Pump pump;
    Micros slow_by;
    std::uint32_t flags;
    std::uint32_t timeout_ms;
    std::intptr_t answer;
    std::uint32_t error;
    Micros waited;
  };
  const Case cases[] = {
      {Pump::answers, Micros{0}, 3, 250, 1, ERROR_SUCCESS, Micros{0}},
      {Pump::slow, milliseconds(400), 3, 250, 0, ERROR_TIMEOUT, milliseconds(250)},
      {Pump::slow, milliseconds(400), 3, 1000, 1, ERROR_SUCCESS, milliseconds(400)},
      {Pump::hung, Micros{0}, 3, 250, 0, ERROR_TIMEOUT, Micros{0}},
      {Pump::hung, Micros{0}, 1, 250, 0, ERROR_TIMEOUT, milliseconds(250)},
      {Pump::access_denied, Micros{0}, 3, 250, 0, ERROR_ACCESS_DENIED, Micros{0}},
  };
  for (const auto& c : cases) {
    const Hwnd w = desk.add_window({.pump = c.pump, .slow_by = c.slow_by});
    const Micros start = desk.clock().now();
    std::uintptr_t result = 0;
    const auto r = win.send_message_timeout(w, WM_NULL, 0, 0, c.flags, c.timeout_ms, &result);
    EXPECT_EQ(r.value, c.answer);
    EXPECT_EQ(r.last_error, c.error);
    EXPECT_EQ(desk.clock().now() - start, c.waited);
  }
  const Hwnd elevated = desk.add_window({.pid = desk.add_process({.integrity = INTEGRITY_HIGH})});
  EXPECT_EQ(win.send_message_timeout(elevated, WM_NULL, 0, 0, 3, 250, nullptr).last_error,
            ERROR_ACCESS_DENIED);
}

TEST_F(SimWindowsTest, WindowThatDiesDuringTheWaitFailsTheMessage) {
  const Pid pid = desk.add_process({});
  const Hwnd w = desk.add_window({.pid = pid, .pump = Pump::slow, .slow_by = milliseconds(60)});
  desk.clock().schedule_after(milliseconds(30), [&] { desk.end_process(pid); });
  const auto r = win.send_message_timeout(w, WM_GETTEXTLENGTH, 0, 0, 34, 80, nullptr);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.last_error, ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(SimWindowsTest, EditMessagesReadTextAndSelection) {
  const Hwnd w = desk.add_window({.text = "h\u00e9llo"});
  desk.select(w, 1, 3);
  std::uintptr_t length = 0;
  ASSERT_TRUE(win.send_message_timeout(w, WM_GETTEXTLENGTH, 0, 0, 34, 80, &length).value);
  EXPECT_EQ(length, 5u);
  std::u16string buffer(length + 1, u'x');
  std::uintptr_t copied = 0;
  win.send_message_timeout(w, WM_GETTEXT, length + 1, reinterpret_cast<std::uintptr_t>(buffer.data()),
                           34, 80, &copied);
  EXPECT_EQ(copied, 5u);
  EXPECT_EQ(buffer, std::u16string(u"h\u00e9llo") + u'\0');
  std::uint32_t a = 9, b = 9;
  win.send_message_timeout(w, EM_GETSEL, reinterpret_cast<std::uintptr_t>(&a),
                           reinterpret_cast<std::uintptr_t>(&b), 34, 80, nullptr);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  const Hwnd secret = desk.add_window({.style = ES_PASSWORD, .password_char = u'*'});
  std::uintptr_t mask = 0;
  win.send_message_timeout(secret, EM_GETPASSWORDCHAR, 0, 0, 34, 80, &mask);
  EXPECT_EQ(mask, static_cast<std::uintptr_t>(u'*'));
}

TEST_F(SimWindowsTest, AnEditControlsPasswordCharacterComesWithItsStyle) {
  auto styled = [&](Hwnd w) { return (win.get_window_long(w, GWL_STYLE).value & ES_PASSWORD) != 0; };
  auto mask = [&](Hwnd w) {
    std::uintptr_t ch = 0;
    win.send_message_timeout(w, EM_GETPASSWORDCHAR, 0, 0, 34, 80, &ch);
    return static_cast<char16_t>(ch);
  };
  auto set = [&](Hwnd w, char16_t ch) {
    win.send_message_timeout(w, EM_SETPASSWORDCHAR, ch, 0, 34, 80, nullptr);
  };
  const Hwnd created = desk.add_window({.style = ES_PASSWORD});
  EXPECT_TRUE(styled(created));
  EXPECT_EQ(mask(created), u'*');
  const Hwnd given = desk.add_window({.password_char = u'\u25CF'});
  EXPECT_TRUE(styled(given));
  EXPECT_EQ(mask(given), u'\u25CF');
  const Hwnd plain = desk.add_window({});
  set(plain, u'#');
  EXPECT_TRUE(styled(plain));
  EXPECT_EQ(mask(plain), u'#');
  set(plain, 0);
  EXPECT_FALSE(styled(plain));
  EXPECT_EQ(mask(plain), 0);
  const Hwnd rich = desk.add_window({.class_name = "RichEdit50W"});
  set(rich, u'*');
  EXPECT_FALSE(styled(rich));
  EXPECT_EQ(mask(rich), u'*');
}

TEST_F(SimWindowsTest, GuiThreadInfoNamesTheFocusedChild) {
  const Hwnd top = desk.add_window({.class_name = "Main", .takes_text = false});
  const Hwnd edit = desk.add_window({.pid = desk.pid_of(top), .parent = top});
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const Tid tid = win.get_window_thread_process_id(top).value.thread;
  ASSERT_TRUE(win.get_gui_thread_info(tid, info).value);
  EXPECT_EQ(info.hwndFocus, top);
  desk.user_activates(edit);
  ASSERT_TRUE(win.get_gui_thread_info(tid, info).value);
  EXPECT_EQ(info.hwndFocus, edit);
  info.cbSize = 3;
  EXPECT_FALSE(win.get_gui_thread_info(tid, info).value);
}

}  // namespace
}  // namespace quorvel::platform::sim
