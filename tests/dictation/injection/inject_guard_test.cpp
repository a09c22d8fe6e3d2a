#include "dictation/injection/inject_guard.h"

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "sim_desktop.h"

namespace quorvel::inject_guard {
namespace {

using platform::Hwnd;
using platform::Micros;
using platform::sim::Pump;

TEST(InjectGuardRule, OnlyAnEditClassWithStyleBitOrMaskCountsAsAPasswordField) {
  struct Fall {
    std::optional<std::string> klasse;
    std::int64_t stil;
    std::int64_t zeichen;
    bool passwort;
  };
  const Fall faelle[] = {
      {"Edit", ES_PASSWORD, 0, true},        {"RICHEDIT50W", 0, '*', true},
      {"ThunderTextBoxEdit", 0x21, 0, true}, {"Edit", 0x4, 0, false},
      {"Button", ES_PASSWORD, '*', false},   {std::nullopt, ES_PASSWORD, '*', false},
      {"", 0, 0x25CF, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.klasse.value_or("<keine>"));
    EXPECT_EQ(looks_like_password(f.klasse, f.stil, f.zeichen), f.passwort);
  }
}

class InjectGuardTest : public quorvel::testing::SimDesktopTest {};

TEST_F(InjectGuardTest, TheFocusedControlOfTheWindowInFrontIsJudgedAndOnlyAnEditIsAsked) {
  struct Fall {
    std::string name;
    platform::sim::WindowSpec feld;
    std::string status;
    Micros gekostet;
  };
  const Fall faelle[] = {
      {"style bit, the window is not asked even when hung",
       {.style = ES_PASSWORD, .pump = Pump::hung},
       STATUS_JA,
       Micros{0}},
      {"password character only, answered within 120 ms",
       {.class_name = "RichEdit20W", .password_char = u'\u25CF', .pump = Pump::slow, .slow_by = Micros{119000}},
       STATUS_JA,
       Micros{119000}},
      {"password character answered too late",
       {.class_name = "RichEdit20W", .password_char = u'*', .pump = Pump::slow, .slow_by = Micros{130000}},
       STATUS_UNKLAR,
       Micros{120000}},
      {"a hung edit control: at once, no waiting", {.pump = Pump::hung}, STATUS_UNKLAR, Micros{0}},
      {"a plain edit control", {}, STATUS_NEIN, Micros{0}},
      {"no edit class, the window is not asked",
       {.class_name = "Chrome_RenderWidgetHostHWND", .pump = Pump::hung},
       STATUS_NEIN,
       Micros{0}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const Hwnd oben = desk.add_window({.class_name = "Formular", .takes_text = false});
    auto spec = f.feld;
    spec.parent = oben;
    const Hwnd feld = desk.add_window(spec);
    desk.user_activates(oben);
    desk.set_focus_child(oben, feld);
    const auto start = desk.clock().now();
    EXPECT_EQ(passwortfeld_status(), f.status);
    EXPECT_EQ(elapsed_since(start), f.gekostet);
    EXPECT_EQ(is_password_field_focused(), f.status == STATUS_JA);
  }
}

TEST_F(InjectGuardTest, WithoutAFocusedChildTheWindowInFrontIsJudgedAndWithoutOneNothingBlocks) {
  const Hwnd kennwort = desk.add_window({.style = ES_PASSWORD});
  desk.user_activates(kennwort);
  EXPECT_EQ(_fokussiertes_fenster(*_hole_user32()), kennwort);
  EXPECT_EQ(passwortfeld_status(), STATUS_JA);
  desk.close_window(kennwort);
  EXPECT_EQ(passwortfeld_status(), STATUS_NEIN);
}

TEST(InjectGuardOhneWindows, WithoutWindowsTheAnswerIsNein) {
  EXPECT_EQ(_hole_user32(), nullptr);
  EXPECT_EQ(passwortfeld_status(), STATUS_NEIN);
  EXPECT_FALSE(is_password_field_focused());
}

}  // namespace
}  // namespace quorvel::inject_guard
