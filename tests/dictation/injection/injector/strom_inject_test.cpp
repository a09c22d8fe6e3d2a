#include "dictation/injection/injector/strom_inject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/text/utf.h"
#include "dictation/injection/injector/salat.h"
#include "dictation/injection/injector/zustell_tor.h"
#include "zustell_szene.h"

namespace quorvel::injector {
namespace {

using namespace std::chrono_literals;
using testing::fehlt;

struct Injektor : TextInjector {
  using TextInjector::TextInjector;
  using TextInjector::_salat;
};

class StromInjectTest : public testing::ZustellSzene {
 protected:
  StromInjectTest() { desk.set_text(feld, ""); }
  std::vector<std::string> zeilen_mit(const std::string& anfang) { return zeilen(anfang); }
};

TEST_F(StromInjectTest, PiecesAreTypedInOrderAndTheDictationIsConfirmedAtTheEnd) {
  const auto ablage = desk.clipboard_contents();
  Injektor injektor({.auto_enter = true});
  {
    RueckgabenAngehalten halt;
    auto strom = injektor.begin_stream(true, formular);
    EXPECT_FALSE(warte_auf_freie_zustellung(0ms));
    EXPECT_TRUE(strom.append("Guten Morgen, "));
    EXPECT_TRUE(strom.append(""));
    EXPECT_TRUE(strom.append("alle zusammen."));
    EXPECT_EQ(desk.text_of(feld), "Guten Morgen, alle zusammen.");
    EXPECT_EQ(tasten("vk 0x0D"), 0u);
    strom.end();
    EXPECT_TRUE(warte_auf_freie_zustellung(0ms));
    EXPECT_FALSE(strom.aborted);
    EXPECT_FALSE(strom.blocked);
    EXPECT_EQ(strom.grund, "");
    EXPECT_EQ(strom.meldung, "");
    EXPECT_FALSE(strom.append("zu spaet"));
  }
  EXPECT_EQ(desk.text_of(feld), "Guten Morgen, alle zusammen.\r\n");
  EXPECT_EQ(tasten("vk 0x0D"), 2u);
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(28/28)");
  EXPECT_EQ(injektor.zustellstatus, "bestaetigt");
  EXPECT_EQ(ablage_danach(), ablage);  // a stream never uses the clipboard on its way
  EXPECT_TRUE(desk.keys_down().empty());
}

TEST_F(StromInjectTest, OnlyEmptyPiecesPressNoEnter) {
  Injektor injektor({.auto_enter = true});
  auto strom = injektor.begin_stream(true);
  EXPECT_TRUE(strom.append(""));
  strom.end();
  EXPECT_FALSE(strom.aborted);
  EXPECT_EQ(desk.trace().count("key"), 0u);
}

// A one-shot text of another thread (the chat window's insertion) waits
// until the stream has ended, so the two never type into each other.
TEST_F(StromInjectTest, AnotherDeliveryWaitsForTheStreamsEnd) {
  Injektor injektor;
  auto strom = injektor.begin_stream(true, formular);
  std::atomic<bool> fertig{false};
  std::thread chat([&] {
    TextInjector eigener({.method = "type"});
    eigener.insert("[Antwort]", formular, true);
    fertig = true;
  });
  EXPECT_TRUE(strom.append("eins "));
  EXPECT_TRUE(strom.append("zwei"));
  EXPECT_FALSE(fertig);
  EXPECT_EQ(desk.text_of(feld), "eins zwei");
  strom.end();
  chat.join();
  EXPECT_EQ(desk.text_of(feld), "eins zwei[Antwort]");
}

TEST_F(StromInjectTest, AnotherWindowInFrontGetsThePiecesButNoEnter) {
  Injektor injektor({.auto_enter = true});
  auto strom = injektor.begin_stream(true, formular);
  EXPECT_TRUE(strom.append("eins "));
  desk.user_activates(anderes_feld);
  EXPECT_TRUE(strom.append("zwei "));
  EXPECT_TRUE(strom.append("drei"));
  strom.end();
  EXPECT_EQ(desk.text_of(feld), "eins ");
  EXPECT_EQ(desk.text_of(anderes_feld), "zwei drei");
  EXPECT_TRUE(strom.fenster_gewechselt);
  EXPECT_FALSE(strom.aborted);
  EXPECT_EQ(tasten("vk 0x0D"), 0u);
  EXPECT_EQ(injektor.zustellstatus, "unbestaetigt");
  EXPECT_EQ(zeilen_mit("strom: Fenster gewechselt").size(), 1u);
}

TEST_F(StromInjectTest, ARunAtTheEndOfAPieceWaitsForTheNextOneOrTheEnd) {
  Injektor injektor;
  auto strom = injektor.begin_stream(true, formular);
  EXPECT_TRUE(strom.append("Gut!!"));
  EXPECT_EQ(desk.text_of(feld), "Gut");
  EXPECT_TRUE(hat_zeile("Rueckhalt: 2 Zeichen warten auf das naechste Stueck - sie koennten noch eine Wiederholung werden"));
  EXPECT_TRUE(strom.append(" Weiter..."));
  EXPECT_EQ(desk.text_of(feld), "Gut!! Weiter");
  EXPECT_EQ(injektor.bilanz->soll, 15);
  strom.end();
  EXPECT_EQ(desk.text_of(feld), "Gut!! Weiter...");
  EXPECT_TRUE(hat_zeile("Rueckhalt am Diktatende aufgeloest: 3 Zeichen gehen jetzt ins Fenster"));
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(15/15)");
  EXPECT_FALSE(strom.blocked);
}

TEST_F(StromInjectTest, WithoutATargetTheOpenTextIsLeftInTheClipboardWithoutAKey) {
  kopiert({});
  const Hwnd eigen = desk.add_own_window({.class_name = "Main", .takes_text = false});
  Injektor injektor;
  auto strom = injektor.begin_stream(true, formular);
  EXPECT_TRUE(strom.append("Na also..."));
  desk.close_window(formular);
  desk.user_activates(eigen);
  desk.trace().clear();
  EXPECT_FALSE(strom.append("Weiter so."));
  EXPECT_TRUE(hat_zeile("strom: kein Einfuegeziel - der Strom endet hier, 13 Zeichen werden abgelegt"));
  EXPECT_EQ(desk.trace().count("key"), 0u);
  EXPECT_EQ(desk.clipboard_text(), "...Weiter so.");
  EXPECT_EQ(injektor.bilanz->soll, 10);
  EXPECT_TRUE(strom.aborted);
  EXPECT_EQ(strom.grund, "zwischenablage");
  EXPECT_FALSE(strom.append("mehr"));
  strom.end();
  EXPECT_EQ(desk.trace().count("key"), 0u);
  EXPECT_EQ(strom.grund, "zwischenablage");
}

TEST_F(StromInjectTest, ASaladVerdictEndsTheStreamAndKeepsItsSentence) {
  const std::string salat(30, 'x');
  Injektor injektor;
  auto strom = injektor.begin_stream(true, formular);
  EXPECT_TRUE(strom.append("eins "));
  EXPECT_TRUE(strom.append("zwei "));
  EXPECT_FALSE(strom.append(salat));
  // The verdict as the stream sees it: after what already stands in the window.
  const std::u32string davor = U"eins zwei ";
  const std::string satz =
      salatbefund(text::from_utf8(salat), _laufmass(davor).ende, davor, davor).meldung;
  ASSERT_FALSE(satz.empty());
  EXPECT_EQ(strom.grund, "gescheitert");
  EXPECT_EQ(strom.meldung, satz);
  EXPECT_TRUE(injektor._salat);
  strom.end();
  EXPECT_EQ(desk.text_of(feld), "eins zwei ");
  EXPECT_EQ(strom.meldung, satz);
  EXPECT_EQ(injektor.meldung, satz);
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(10/10)");
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "Nutzertext");
}

// The target confirms the first 16 characters of a piece and no more: the
// open part and the waiting tail are left in the clipboard, never pasted.
TEST_F(StromInjectTest, APieceThatArrivesOnlyInPartLeavesItsRestInTheClipboard) {
  kopiert({});
  int proben = 0;
  setze_ziel_holt_ab([&](Hwnd) -> Abholantwort { return ++proben == 1 ? PUMPT_JA : PUMPT_STUMM; });
  Injektor injektor;
  auto strom = injektor.begin_stream(true, formular);
  EXPECT_FALSE(strom.append("Das Protokoll geht morgen raus!!"));
  EXPECT_TRUE(strom.aborted);
  EXPECT_EQ(tasten("vk 0x56"), 0u);
  EXPECT_EQ(desk.clipboard_text(), "ht morgen raus!!");
  EXPECT_EQ(strom.grund, "zwischenablage");
  strom.end();
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(16/32)");
  EXPECT_EQ(strom.meldung, fehlt(16, 32));
  EXPECT_EQ(injektor.zustellstatus, "unbestaetigt");
}

TEST_F(StromInjectTest, ATailIsDroppedWhenTheCallerAbortsBeforeTheEnd) {
  Injektor injektor({.auto_enter = true});
  auto strom = injektor.begin_stream(true, formular);
  EXPECT_TRUE(strom.append("Ja ja"));
  strom.aborted = true;
  strom.end();
  EXPECT_EQ(zeilen_mit("Rueckhalt verworfen (abgebrochen): ").size(), 1u);
  EXPECT_EQ(tasten("vk 0x0D"), 0u);
  EXPECT_EQ(injektor.zustellstatus, "unbestaetigt");
}

// A password field taking the focus stops the stream: within a piece, the
// rest is neither typed nor put into the clipboard; before Enter, no Enter.
TEST_F(StromInjectTest, APasswordFieldStopsTheStreamWithinAPieceAndBeforeTheEnter) {
  {
    Injektor injektor;
    auto strom = injektor.begin_stream(true, formular);
    desk.after_message(platform::WM_NULL, [&] { desk.set_focus_child(formular, kennwort); });
    EXPECT_FALSE(strom.append(testing::VIERZIG));
    strom.end();
    EXPECT_EQ(desk.text_of(feld), testing::VIERZIG.substr(0, 16));
    EXPECT_EQ(desk.text_of(kennwort), "");
    EXPECT_EQ(strom.grund, "passwortfeld");
    EXPECT_EQ(injektor.grund, "passwortfeld");
    EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(16/40)");
    rueckgaben_abwarten();
    EXPECT_EQ(desk.clipboard_text(), "Nutzertext");
  }
  desk.set_focus_child(formular, feld);
  desk.set_text(feld, "");
  Injektor injektor({.auto_enter = true});
  auto strom = injektor.begin_stream(true, formular);
  EXPECT_TRUE(strom.append("Anmelden"));
  desk.clock().schedule_after(1s, [&] { desk.set_focus_child(formular, kennwort); });
  strom.end();
  EXPECT_EQ(tasten("vk 0x0D"), 0u);
  EXPECT_EQ(strom.grund, "passwortfeld");
  EXPECT_TRUE(injektor.blocked);
  EXPECT_EQ(injektor.grund, "passwortfeld");
}

TEST_F(StromInjectTest, TheLegalGateClosingEndsTheStream) {
  bool frei = true;
  Injektor injektor({.legal_guard = [&] { return frei; }});
  auto strom = injektor.begin_stream(true, formular);
  EXPECT_TRUE(strom.append("eins "));
  frei = false;
  EXPECT_FALSE(strom.append("zwei"));
  EXPECT_EQ(strom.grund, "rechtsbestaetigung");
  EXPECT_EQ(strom.meldung, "Rechtsbestätigung fehlt oder das Konto wurde gewechselt.");
  strom.end();
  EXPECT_EQ(desk.text_of(feld), "eins ");
  EXPECT_EQ(injektor.grund, "rechtsbestaetigung");
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(5/5)");
}

TEST_F(StromInjectTest, AWindowWithHigherRightsAtTheStartNamesTheCauseOfAShortfall) {
  kopiert({});
  const Hwnd hoch = desk.add_window({.pid = desk.add_process({.integrity = platform::INTEGRITY_HIGH})});
  desk.user_activates(hoch);
  Injektor injektor;
  auto strom = injektor.begin_stream(true);
  EXPECT_FALSE(strom.append("Hallo"));
  strom.end();
  EXPECT_EQ(desk.text_of(hoch), "");
  // The piece lies in the clipboard; the balance names the cause.
  EXPECT_EQ(strom.grund, "zwischenablage");
  EXPECT_EQ(injektor.grund, "rechte");
  EXPECT_EQ(strom.meldung, fehlt(0, 5, MELDUNG_RECHTE));
  EXPECT_EQ(desk.clipboard_text(), "Hallo");
}

// Word by word on the virtual clock: a piece waits only at the ends of its
// words and never after its last one; a piece right behind the previous
// one goes out at once.
TEST_F(StromInjectTest, PiecesArePacedWordByWordUnlessTheyFollowBackToBack) {
  Injektor injektor;
  auto strom = injektor.begin_stream(true, formular);
  const auto dauer = [&](const std::string& stueck) {
    const auto start = desk.clock().now();
    EXPECT_TRUE(strom.append(stueck));
    return desk.clock().now() - start;
  };
  EXPECT_EQ(dauer("eins zwei drei vier "), 60ms);  // 20 characters over 80 ms, the last word not waited for
  EXPECT_EQ(dauer("fuenf sechs "), 0ms);
  desk.clock().advance(100ms);
  EXPECT_EQ(dauer("acht neun "), 20ms);  // 10 characters over 40 ms, waiting after the first word
  strom.end();
  EXPECT_EQ(desk.text_of(feld), "eins zwei drei vier fuenf sechs acht neun ");
}

}  // namespace
}  // namespace quorvel::injector
