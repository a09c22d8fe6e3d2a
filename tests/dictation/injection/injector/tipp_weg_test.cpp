#include "dictation/injection/injector/tipp_weg.h"

#include <gtest/gtest.h>

#include "ausgabe_szene.h"
#include "dictation/injection/injector/fluss.h"
#include "dictation/injection/injector/text_injector.h"

namespace quorvel::injector {
namespace {

using platform::Micros;

class TippWegTest : public szene::AusgabeSzene {
 protected:
  void TearDown() override {
    _strom_merker() = {};
    AusgabeSzene::TearDown();
  }
  std::vector<std::string> wege() const {
    std::vector<std::string> w;
    for (const auto& z : zeilen) {
      if (z.rfind("weg=", 0) == 0) w.push_back(z);
    }
    return w;
  }
  TextInjector injektor;
};

TEST_F(TippWegTest, TheDictationsLengthDecidesBetweenBlocksAndSingleCharacters) {
  EXPECT_EQ(injektor._type(std::string(59, 'x')), "");
  EXPECT_EQ(wege(), std::vector<std::string>{"weg=tippen griff 59/59 Zeichen"});
  zeilen.clear();
  EXPECT_EQ(injektor._type(std::string(60, 'x')), "");
  EXPECT_EQ(wege(), std::vector<std::string>{"weg=block griff 60/60 Zeichen"});

  // Within a stream the characters of the dictation already in the window count.
  zeilen.clear();
  _strom_merker().bereits = 50;
  EXPECT_EQ(injektor._emit("abcdefghij"), "");
  EXPECT_EQ(wege(), std::vector<std::string>{"weg=block griff 10/10 Zeichen"});
  EXPECT_EQ(_strom_merker().bereits, 60);
  // Outside a stream piece an old count does not push a short text onto blocks.
  zeilen.clear();
  EXPECT_EQ(_strom_bereits(), 0);
  injektor._type("abcdefghij");
  EXPECT_EQ(wege(), std::vector<std::string>{"weg=tippen griff 10/10 Zeichen"});
  EXPECT_EQ(desk.text_of(ziel), std::string(119, 'x') + "abcdefghijabcdefghij");
}

TEST_F(TippWegTest, AnEmojiLeavesTheBlockAloneInAStreamAndMakesTypingOutsideOne) {
  const std::string text = std::string(50, 'a') + "\U0001F600" + std::string(49, 'b');
  EXPECT_EQ(injektor._type(text), "");
  EXPECT_EQ(wege(), std::vector<std::string>{"weg=tippen griff 100/100 Zeichen"});
  desk.set_text(ziel, "");
  zeilen.clear();
  proben.clear();
  const auto vorher = injektor.bilanz->ist.load();
  EXPECT_EQ(injektor._emit(text), "");
  EXPECT_EQ(wege(), std::vector<std::string>{"weg=block griff 100/100 Zeichen"});
  EXPECT_EQ(desk.text_of(ziel), text);
  EXPECT_EQ(injektor.bilanz->ist.load() - vorher, 100);  // the emoji counts once
  EXPECT_TRUE(unicode_unten().empty());
}

TEST_F(TippWegTest, LinesGoAsEnterBetweenBlocksAndTabsAsBlanks) {
  const std::string text = std::string(40, 'a') + "\n" + std::string(20, 'b') + "\t\v\f" + "c";
  EXPECT_EQ(injektor._type(text), "");
  EXPECT_EQ(desk.text_of(ziel), std::string(40, 'a') + "\r\n" + std::string(20, 'b') + "   c");
  EXPECT_EQ(desk.trace().count("enter"), 1u);
  EXPECT_EQ(desk.trace().count("swallowed"), 0u);
}

TEST_F(TippWegTest, WhatTheBlocksLeftOpenGoesOnToSingleCharactersExactlyFromThere) {
  // With the plan of 200 characters a piece has 12; the second takes 5.
  desk.before_send_input(2, [&] { desk.accept_only_first(10); });
  desk.before_send_input(3, [&] { desk.accept_only_first(std::nullopt); });
  EXPECT_EQ(injektor._type(std::string(200, 'x')), "");
  EXPECT_EQ(wege(), (std::vector<std::string>{"weg=block offen nach 17/200 Zeichen (Win32-Fehler 5)",
                                              "weg=block offen 17/200 Zeichen", "weg=tippen griff 183/183 Zeichen"}));
  EXPECT_EQ(desk.text_of(ziel), std::string(200, 'x'));
}

TEST_F(TippWegTest, APlanSpreadsTheOutputAndNoneIsMadeWhereWaitingOnlyCosts) {
  const Micros start = desk.clock().now();
  injektor._type(std::string(100, 'x'));
  // 0.18 s over 100 characters in pieces of 6, no wait after the last one.
  EXPECT_EQ(elapsed_since(start), Micros(172'800));
  // A piece right after the previous one gets no plan.
  _strom_merker().ende = _uhr();
  const Micros zweite = desk.clock().now();
  injektor._emit(std::string(10, 'y') + " ");
  EXPECT_EQ(elapsed_since(zweite), Micros(0));
  // Nor a one-character text, nor a target that takes scan codes only.
  const Hwnd vm = desk.add_window({.pid = desk.add_process({.image = "C:\\VM\\vmware.exe"})});
  desk.user_activates(vm);
  const Micros dritte = desk.clock().now();
  injektor._type("hello world");
  EXPECT_EQ(elapsed_since(dritte), Micros(0));
  EXPECT_EQ(desk.text_of(vm), "hello world");
}

TEST_F(TippWegTest, ALayoutKeyTargetWithAHeldShiftTypesPlainLettersAndGivesTheShiftBack) {
  const Hwnd vm = desk.add_window({.pid = desk.add_process({.image = "C:\\VM\\VirtualBoxVM.exe"})});
  desk.user_activates(vm);
  desk.user_key(platform::VK_LSHIFT, true);
  const std::string lang = "abc " + std::string(70, 'x');
  EXPECT_EQ(injektor._type(lang), "");
  EXPECT_EQ(desk.text_of(vm), lang);
  EXPECT_EQ(wege(), std::vector<std::string>{"weg=tippen griff 74/74 Zeichen"});
  for (const auto& e : desk.trace().of_kind("key")) EXPECT_EQ(e.detail.rfind("unicode", 0), std::string::npos);
  EXPECT_EQ(desk.keys_down(), desk.keys_held());
  EXPECT_EQ(desk.keys_held(), std::vector<std::uint16_t>{platform::VK_LSHIFT});
}

TEST_F(TippWegTest, AModifierHeldThroughTheReleaseRoundsStopsEveryPathAndLeavesTheKeysAsTheHandsHold) {
  desk.set_key_repeat(Micros(30'000));
  desk.user_key(platform::VK_LCONTROL, true);
  probe_kosten = Micros(40'000);  // long enough for the keyboard to repeat the held key
  // The block stops after its first piece; typing goes on until the
  // keyboard repeats the key and stops there: nothing lost, nothing twice.
  const std::string rest = injektor._sendinput_safe(std::string(70, 'x'));
  EXPECT_EQ(rest.size() + desk.text_of(ziel).size(), 70u);
  EXPECT_LT(rest.size(), 54u);
  EXPECT_GT(rest.size(), 0u);
  EXPECT_EQ(injektor.abweichung, (Abweichung{"einfuegen", "tippen", "taste_gehalten"}));
  EXPECT_EQ(desk.keys_down(), desk.keys_held());
  EXPECT_EQ(desk.trace().count("shortcut"), 0u);
}

TEST_F(TippWegTest, AStreamPieceThatRaisesCountsNothingButEndsThePiece) {
  setze_ziel_holt_ab([](Hwnd) -> Abholantwort { throw std::runtime_error("Sonde kaputt"); });
  _strom_merker().bereits = 7;
  const auto vorher = injektor.bilanz->ist.load();
  EXPECT_THROW(injektor._emit("abc"), std::runtime_error);
  EXPECT_FALSE(_strom_merker().an);
  EXPECT_EQ(_strom_merker().ende, _uhr());
  EXPECT_EQ(_strom_merker().bereits, 7);
  EXPECT_EQ(injektor.bilanz->ist.load(), vorher);
}

TEST_F(TippWegTest, InForcedPathModeTheBlockLevelLeavesATextWithAnEmojiWhole) {
  TextInjector streng({.method = "sendinput", .strikt = true});
  EXPECT_EQ(streng._sendinput_safe("ok \U0001F600"), "ok \U0001F600");
  EXPECT_EQ(streng.abweichung, (Abweichung{"block", "", "sonderzeichen"}));
  EXPECT_EQ(desk.text_of(ziel), "");
  EXPECT_EQ(streng._sendinput_safe("plain"), "");
  EXPECT_EQ(desk.text_of(ziel), "plain");
}

}  // namespace
}  // namespace quorvel::injector
