#include "dictation/injection/zustellnachweis.h"

#include <gtest/gtest.h>

#include "platform/utf16.h"
#include "sim_desktop.h"

namespace quorvel::zustellnachweis {
namespace {

using platform::sim::Pump;

class ZustellnachweisTest : public testing::SimDesktopTest {
 protected:
  // A window with one focused child control of the given class.
  platform::Hwnd feld(const std::string& klasse = "Edit", const std::string& text = "",
                      std::uint32_t style = 0) {
    top = desk.add_window({.class_name = "Main", .takes_text = false});
    const auto f = desk.add_window(
        {.pid = desk.pid_of(top), .parent = top, .class_name = klasse, .style = style, .text = text});
    desk.user_activates(f);
    return f;
  }
  void tippe(platform::Hwnd f, const std::string& neu) {
    desk.select(f, desk.state()->window(f)->edit.selection_start(),
                desk.state()->window(f)->edit.selection_end());
    std::lock_guard guard(desk.state()->mutex);
    desk.state()->window(f)->edit.insert(platform::to_utf16(neu));
  }
  platform::Hwnd top = 0;
};

TEST_F(ZustellnachweisTest, ConfirmsTextAtTheCaretOrInPlaceOfTheSelection) {
  const auto f = feld();
  auto probe = vorher();
  ASSERT_TRUE(probe);
  tippe(f, "abc");
  EXPECT_EQ(nachher(probe, "abc"), BESTAETIGT);

  desk.set_text(f, "0123456789");
  desk.select(f, 6, 10);
  probe = vorher();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->a, 6u);
  EXPECT_EQ(probe->b, 10u);
  tippe(f, "fünf!");
  EXPECT_EQ(nachher(probe, "fünf!"), BESTAETIGT);
  desk.set_text(f, "0123456789fünf!");
  EXPECT_EQ(nachher(probe, "fünf!"), UNBESTAETIGT);
}

TEST_F(ZustellnachweisTest, LineBreaksTabsAndAstralCharacters) {
  const auto f = feld("RichEdit50W", "\U0001F600x");
  desk.select(f, 2, 2);  // after the emoji: two units
  auto probe = vorher();
  ASSERT_TRUE(probe);
  tippe(f, "a\r\nb c");
  EXPECT_EQ(nachher(probe, "a\nb\tc"), BESTAETIGT);  // typed: CR LF and the tab as a blank
  EXPECT_EQ(desk.text_of(f), "\U0001F600a\r\nb cx");

  desk.select(f, 1, 1);  // inside the surrogate pair
  EXPECT_EQ(nachher(vorher(), "y"), NICHT_PRUEFBAR);
}

TEST_F(ZustellnachweisTest, ControlCharactersTypedAsBlanksAreConfirmed) {
  for (const char* steuer : {"\t", "\v", "\f"}) {
    const auto f = feld();
    const auto probe = vorher();
    ASSERT_TRUE(probe);
    tippe(f, "a b");
    EXPECT_EQ(nachher(probe, std::string("a") + steuer + "b"), BESTAETIGT) << int(steuer[0]);
  }
}

TEST_F(ZustellnachweisTest, UnreadableFieldsAreNotJudged) {
  struct Case {
    std::string klasse;
    std::uint32_t style;
    std::size_t laenge;
    bool lesbar;
  };
  const Case cases[] = {
      {"edit", 0, 16384, true},
      {"EDIT", 0, 16385, false},
      {"RichEdit20A", 0, 3, false},
      {"Chrome_RenderWidgetHostHWND", 0, 3, false},
      {"Edit", platform::ES_PASSWORD, 3, false},
  };
  for (const auto& c : cases) {
    feld(c.klasse, std::string(c.laenge, 'x'), c.style);
    EXPECT_EQ(vorher().has_value(), c.lesbar) << c.klasse << " " << c.laenge;
  }
  EXPECT_EQ(nachher(std::nullopt, "x"), NICHT_PRUEFBAR);
}

TEST_F(ZustellnachweisTest, FieldWithAPasswordCharacterIsNeverRead) {
  // A rich edit control masks its text without showing the password style.
  for (const char* klasse : {"Edit", "RichEdit50W"}) {
    const auto f = feld(klasse, "geheim");
    desk.windows()->send_message_timeout(f, platform::EM_SETPASSWORDCHAR, u'*', 0, 0, 80, nullptr);
    EXPECT_FALSE(vorher()) << klasse;
  }
}

TEST_F(ZustellnachweisTest, FocusMovedOrFieldHungAfterwardsIsNotJudged) {
  const auto f = feld();
  const auto probe = vorher();
  ASSERT_TRUE(probe);
  const auto anderes = desk.add_window({});
  desk.user_activates(anderes);
  EXPECT_EQ(nachher(probe, "x"), NICHT_PRUEFBAR);
  desk.user_activates(f);
  desk.set_pump(f, Pump::hung);
  EXPECT_EQ(nachher(probe, "x"), NICHT_PRUEFBAR);
  desk.set_pump(f, Pump::slow, std::chrono::milliseconds(100));
  EXPECT_FALSE(vorher());
}

TEST_F(ZustellnachweisTest, TargetThatDiesIsNotJudged) {
  const auto f = feld();
  const auto probe = vorher();
  ASSERT_TRUE(probe);
  desk.end_process(desk.pid_of(f));
  EXPECT_EQ(nachher(probe, "x"), NICHT_PRUEFBAR);
}

TEST(Zustellnachweis, WhatCountsAsDelivered) {
  EXPECT_TRUE(gilt_als_zugestellt("bestaetigt"));
  EXPECT_TRUE(gilt_als_zugestellt("nicht_pruefbar"));
  EXPECT_FALSE(gilt_als_zugestellt("unbestaetigt"));
  EXPECT_FALSE(gilt_als_zugestellt(""));
}

TEST(ZustellnachweisOhneWindows, NothingIsRead) {
  platform::use_simulated_desktop(nullptr);
  EXPECT_FALSE(vorher());
}

}  // namespace
}  // namespace quorvel::zustellnachweis
