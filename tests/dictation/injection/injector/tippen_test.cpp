#include "dictation/injection/injector/tippen.h"

#include <gtest/gtest.h>

#include "ausgabe_szene.h"
#include "core/text/utf.h"
#include "dictation/injection/injector/fluss.h"

namespace quorvel::injector {
namespace {

using platform::Micros;

class TippenTest : public szene::AusgabeSzene {};

std::u32string u(const std::string& s) { return text::from_utf8(s); }

TEST_F(TippenTest, ACutPieceCountsOnlyWholeCharactersAndLeavesNoKeyDown) {
  struct Fall {
    std::string stueck;
    std::deque<std::uint32_t> grenzen;  // events each SendInput takes, in turn
    std::size_t zugestellt;
    std::string feld;
  };
  const Fall faelle[] = {
      {"ab", {}, 2, "ab"},
      {"ab", {3}, 2, "ab"},                     // b's key-up sent afterwards
      {"a\U0001F600", {4}, 2, "a\U0001F600"},  // the low unit sent afterwards
      {"a\U0001F600", {4, 1}, 1, "a\U0001F600"},  // its key-up lost: released, not counted
      {"ab", {0}, 0, ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.stueck + " " + std::to_string(f.grenzen.size()));
    desk.set_text(ziel, "");
    desk.trace().clear();
    auto grenzen = f.grenzen;
    setze_sende_roh([&](const Ereignisse& e) -> SendeErgebnis {
      auto k = static_cast<std::uint32_t>(e.size());
      if (!grenzen.empty()) {
        k = std::min(k, grenzen.front());
        grenzen.pop_front();
      }
      desk.input()->send_input(k, e.data(), sizeof(platform::INPUT));
      return {k, k < e.size() ? 5u : 0u};
    });
    const auto [n, fehler] = _sende_zeichen(u(f.stueck));
    EXPECT_EQ(n, f.zugestellt);
    EXPECT_EQ(fehler, f.grenzen.empty() ? 0u : 5u);
    EXPECT_TRUE(unicode_unten().empty());
    EXPECT_EQ(desk.text_of(ziel), f.feld);
  }
}

// The probe's "picked up" counts only for a window that is still there
// once it answered: one that went away while it was asked took nothing.
TEST_F(TippenTest, AWindowThatClosesWhileItIsAskedHasTakenNothing) {
  for (const bool schliesst : {false, true}) {
    SCOPED_TRACE(schliesst ? "closes during the probe" : "stays");
    const Hwnd fenster = desk.add_window({});
    setze_ziel_holt_ab([&](Hwnd h) -> Abholantwort {
      if (schliesst) desk.close_window(h);
      return PUMPT_JA;
    });
    EXPECT_EQ(_abgeholt(fenster), schliesst ? PUMPT_STUMM : PUMPT_JA);
  }
}

TEST_F(TippenTest, KeyUpsThatNeverGoThroughAreReportedAfterThreeAttempts) {
  EXPECT_TRUE(_tasten_hoch(U""));
  EXPECT_EQ(desk.trace().count("key"), 0u);
  desk.accept_only_first(0);
  EXPECT_FALSE(_tasten_hoch(U"\U0001F600"));
  EXPECT_EQ(zeilen, std::vector<std::string>{"ACHTUNG: 2 Taste(n) blieben unten (5) - Windows koennte sie wiederholen"});
  desk.accept_only_first(std::nullopt);
  EXPECT_TRUE(_tasten_hoch(U"\U0001F600"));
  EXPECT_EQ(desk.trace().count("key"), 2u);
}

TEST_F(TippenTest, OneKeyLineBreaksAsEnterEverythingElseAsUnicodeAndARefusalRaises) {
  _eine_taste(U'a');
  _eine_taste(U'\n');
  _eine_taste(U'b', true);
  EXPECT_EQ(desk.text_of(ziel), "a\r\nb");
  EXPECT_EQ(desk.trace().count("enter"), 1u);
  EXPECT_TRUE(desk.keys_down().empty());
  desk.accept_only_first(0);
  try {
    _eine_taste(U'c');
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_STREQ(e.what(), "SendInput nahm das Zeichen nicht an (Win32-Fehler 5)");
  }
  EXPECT_THROW(_eine_taste(U'\n'), std::system_error);
  EXPECT_TRUE(desk.keys_down().empty());
}

TEST_F(TippenTest, GroupsAreProbedBeforeTheirFirstCharacterAndOnceAtTheEnd) {
  struct Fall {
    std::size_t laenge;
    std::deque<std::string> antworten;
    std::vector<std::size_t> proben;
    std::size_t rest;
  };
  const Fall faelle[] = {
      {0, {}, {}, 0},
      {16, {}, {16}, 0},
      {16, {PUMPT_STUMM}, {16}, 16},
      {17, {PUMPT_STUMM}, {16}, 17},          // 16 typed, none confirmed
      {40, {}, {16, 32, 40}, 0},
      {40, {"ja", "ja", PUMPT_STUMM}, {16, 32, 40}, 8},
  };
  for (const auto& f : faelle) {
    desk.set_text(ziel, "");
    proben.clear();
    antworten = f.antworten;
    const auto rest = _tippe_zeichenweise(std::u32string(f.laenge, U'x'));
    EXPECT_EQ(proben, f.proben) << f.laenge;
    EXPECT_EQ(rest.size(), f.rest) << f.laenge;
  }
}

TEST_F(TippenTest, AWindowThatDiedMeanwhileConfirmsNothing) {
  setze_ziel_holt_ab({});  // the real probe
  desk.before_send_input(17, [&] { desk.close_window(ziel); });
  const auto rest = _tippe_zeichenweise(std::u32string(20, U'x'));
  EXPECT_EQ(rest.size(), 4u);
  EXPECT_TRUE(hat_zeile("weg=tippen offen ab 16/20 Zeichen: Zielfenster holt nichts ab (4 unbestaetigt)"));
}

TEST_F(TippenTest, ASwitchOfWindowLeavesTheGroupOpenAndAHeldModifierStopsAtAGroupStart) {
  const Hwnd anderes = desk.add_window({});
  desk.before_send_input(20, [&] { desk.user_activates(anderes); });
  EXPECT_EQ(_tippe_zeichenweise(std::u32string(30, U'x')).size(), 14u);
  EXPECT_TRUE(hat_zeile(
      "weg=tippen offen ab 16/30 Zeichen: Fenster gewechselt, das alte kann nichts mehr bestaetigen (14 unbestaetigt)"));

  desk.user_activates(ziel);
  desk.set_text(ziel, "");
  desk.set_key_repeat(Micros(30'000));
  desk.user_key(platform::VK_LCONTROL, true);
  EXPECT_EQ(_tippe_zeichenweise(U"abc").size(), 3u);
  EXPECT_EQ(desk.text_of(ziel), "");
}

TEST_F(TippenTest, AfterAnErrorThePlainLoopRetriesTheFailedCharacterAndTheLastProbeDecides) {
  desk.before_send_input(5, [&] { desk.accept_only_first(0); });
  EXPECT_EQ(_tippe_zeichenweise(U"abcdefgh"), U"efgh");
  EXPECT_TRUE(hat_zeile("weg=tippen Fehler, weiter ab 4/8 Zeichen (bestaetigt: 0)"));
  EXPECT_EQ(desk.text_of(ziel), "abcd");
  EXPECT_EQ(proben, std::vector<std::size_t>{4});
}

TEST_F(TippenTest, APauseReplacesThePacingPlan) {
  const Micros start = desk.clock().now();
  _tippe_zeichenweise(U"abcde", _EINZELTASTEN_PAUSE_S);
  EXPECT_EQ(elapsed_since(start), Micros(60'000));
}

}  // namespace
}  // namespace quorvel::injector
