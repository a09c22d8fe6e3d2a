#include "dictation/injection/injector/einfuegen_weg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ablage_szene.h"
#include "dictation/injection/inject_guard.h"
#include "dictation/injection/injector/ablage_rettung.h"
#include "dictation/injection/injector/ablage_wache.h"
#include "dictation/injection/injector/ablage_wunsch.h"
#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/injektor_kunde.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "dictation/injection/injector/zustell_protokoll.h"
#include "dictation/injection/injector/zwischenablage_rueckweg.h"

namespace quorvel::injector {
namespace {

using platform::sim::ClipItem;
using platform::sim::Rendering;
using std::chrono::milliseconds;
using ::testing::Contains;

using Ansicht = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;

class EinfuegenWegTest : public testing::AblageSzene {
 protected:
  EinfuegenWegTest() {
    _neue_bilanz("insert");
    desk.set_key_repeat(std::nullopt);
    desk.user_activates(formular);
    desk.set_focus_child(formular, feld);
  }
  ~EinfuegenWegTest() override {
    setze_ablage_wunsch_test(std::nullopt);
    setze_ziel_holt_ab({});
    setze_passwortfeld_frage({});
  }
  // A picture copied from a word processor: formatting (one format
  // rendered only when asked), plain text, the picture and a metafile.
  void bild_mit_text_kopiert() {
    kopiert({ClipItem::data(html, {'<', 'b', '>', 0}),
             ClipItem::delayed(rtf, Rendering::delivers, {'{', '\\', 'r', 't', 'f', '}'}),
             ClipItem::text("Bildunterschrift"), ClipItem::data(platform::CF_DIB, {40, 0, 0, 0, 7, 7}),
             ClipItem::metafile(platform::CF_ENHMETAFILE, {1, 0, 0, 0, 9})});
  }
  // The text the user sees in the clipboard once every hand-back ran.
  std::optional<std::string> ablage_danach() {
    rueckgaben_abwarten();
    return desk.clipboard_text();
  }

  std::uint32_t html = desk.register_format("HTML Format");
  std::uint32_t rtf = desk.register_format("Rich Text Format");
  platform::Hwnd formular = desk.add_window({.class_name = "Formular", .takes_text = false});
  platform::Hwnd feld = desk.add_window({.parent = formular, .text = "Hallo "});
  platform::Hwnd kennwort = desk.add_window({.parent = formular, .style = platform::ES_PASSWORD});
  TextInjector injektor;
};

TEST_F(EinfuegenWegTest, TheDictationIsPastedWithOneCtrlVAndTheUsersTextComesBack) {
  kopiert({ClipItem::text("Nutzertext")});
  {
    RueckgabenAngehalten halt;
    EXPECT_EQ(injektor._paste("Welt"), "");
    EXPECT_EQ(desk.text_of(feld), "Hallo Welt");
    EXPECT_EQ(desk.clipboard_text(), "Welt");
  }
  EXPECT_EQ(ablage_danach(), "Nutzertext");
  EXPECT_TRUE(desk.keys_down().empty());
  EXPECT_FALSE(injektor.blocked);
  EXPECT_FALSE(injektor.abweichung);
  EXPECT_EQ(desk.trace().count("key"), 4u);
}

TEST_F(EinfuegenWegTest, APictureWithTextComesBackByteForByteAfterThePaste) {
  bild_mit_text_kopiert();
  ASSERT_TRUE(_ablage_sichern());  // renders the delayed format, as any reader would
  const Ansicht vorher = desk.clipboard_contents();
  EXPECT_EQ(injektor._paste("Welt"), "");
  EXPECT_EQ(desk.text_of(feld), "Hallo Welt");
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_contents(), vorher);
  EXPECT_TRUE(meldungen().empty());
}

TEST_F(EinfuegenWegTest, AClipboardThatCannotBeSavedWholeIsLeftAloneAndTheTextIsTyped) {
  kopiert({ClipItem::text("a"), ClipItem::delayed(platform::CF_DIB, Rendering::empty)});
  const Ansicht vorher = desk.clipboard_contents();
  EXPECT_EQ(injektor._paste("Welt"), "");
  EXPECT_EQ(desk.text_of(feld), "Hallo Welt");
  EXPECT_EQ(desk.clipboard_contents(), vorher);
  EXPECT_EQ(zeilen("weg=einfuegen uebersprungen (").size(), 1u);
  ASSERT_TRUE(injektor.abweichung);
  EXPECT_EQ(injektor.abweichung->grund, _ablage_ausweichgrund());
}

TEST_F(EinfuegenWegTest, ACtrlVThatPartlyWentOutLeavesNoKeyDownAndTheWholeTextIsTyped) {
  for (std::uint32_t genommen : {1u, 2u, 3u}) {
    SCOPED_TRACE(genommen);
    _neue_bilanz("insert");
    TextInjector injektor;
    desk.set_text(feld, "");
    kopiert({ClipItem::text("Nutzertext")});
    desk.accept_only_first(genommen);
    desk.before_send_input(2, [&] { desk.accept_only_first(std::nullopt); });
    EXPECT_EQ(injektor._paste("Welt"), "");
    // Once V went down under Ctrl the window pasted; nothing confirms it, so
    // typing follows: twice is better than lost.
    EXPECT_EQ(desk.text_of(feld), genommen >= 2 ? "WeltWelt" : "Welt");
    EXPECT_TRUE(desk.keys_down().empty());
    EXPECT_THAT(zeilen("weg=einfuegen offen (Strg+V nicht angenommen: "),
                Contains("weg=einfuegen offen (Strg+V nicht angenommen: Strg+V wurde nicht angenommen (" +
                         std::to_string(genommen) + "/4, Win32-Fehler 5))"));
    ASSERT_TRUE(injektor.abweichung);
    EXPECT_EQ(injektor.abweichung->grund, "strg_v_abgelehnt");
    EXPECT_EQ(ablage_danach(), "Nutzertext");
  }
}

TEST_F(EinfuegenWegTest, AnUnconfirmedPasteGoesWholeToTypingWithItsReason) {
  struct Fall {
    std::string antwort;
    std::string grund;
  };
  for (const auto& f : {Fall{PUMPT_STUMM, "fenster_holt_nicht_ab"}, Fall{PUMPT_RECHTE, "fenster_holt_nicht_ab"}}) {
    SCOPED_TRACE(f.antwort);
    _neue_bilanz("insert");
    TextInjector injektor;
    desk.set_text(feld, "");
    kopiert({ClipItem::text("Nutzertext")});
    int fragen = 0;
    setze_ziel_holt_ab([&](Hwnd) -> Abholantwort { return ++fragen == 1 ? f.antwort : PUMPT_JA; });
    EXPECT_EQ(injektor._paste("Welt"), "");
    // The window took the paste after all: twice is better than lost.
    EXPECT_EQ(desk.text_of(feld), "WeltWelt");
    ASSERT_TRUE(injektor.abweichung);
    EXPECT_EQ(injektor.abweichung->grund, f.grund);
    EXPECT_TRUE(desk.keys_down().empty());
    EXPECT_EQ(ablage_danach(), "Nutzertext");
  }
  EXPECT_EQ(_letzter_ausfall(), PUMPT_RECHTE);
  EXPECT_THAT(zeilen("weg=einfuegen offen (Strg+V ging raus"),
              Contains("weg=einfuegen offen (Strg+V ging raus, das Zielfenster holt nichts ab), 4 Zeichen"));
}

TEST_F(EinfuegenWegTest, AnAltKeyHeldThroughEveryReleaseRoundStopsBeforeCtrlV) {
  kopiert({ClipItem::text("Nutzertext")});
  desk.set_key_repeat(milliseconds(30));
  desk.user_key(platform::VK_LMENU, true);  // held last: the keyboard repeats it
  // Forced-path mode, so only the paste path's own decision shows.
  TextInjector streng({.strikt = true});
  EXPECT_EQ(streng._paste("Welt"), "Welt");
  EXPECT_EQ(desk.text_of(feld), "Hallo ");
  EXPECT_EQ(streng.abweichung, (Abweichung{"einfuegen", "", "taste_gehalten"}));
  EXPECT_EQ(desk.keys_down(), std::vector<std::uint16_t>{platform::VK_LMENU});
  desk.user_key(platform::VK_LMENU, false);
  EXPECT_TRUE(desk.keys_down().empty());
  EXPECT_EQ(desk.menu_bar_window(), 0u);
  EXPECT_EQ(ablage_danach(), "Nutzertext");
}

TEST_F(EinfuegenWegTest, TheBlockLevelPastesATextWithAnEmojiWhole) {
  kopiert({ClipItem::text("Nutzertext")});
  TextInjector block({.method = "sendinput"});
  EXPECT_EQ(block._sendinput_safe("ok \U0001F600"), "");
  EXPECT_EQ(block.abweichung, (Abweichung{"block", "einfuegen", "sonderzeichen"}));
  EXPECT_EQ(desk.text_of(feld), "Hallo ok \U0001F600");
  EXPECT_EQ(desk.trace().count("char"), 0u);  // not typed in pieces
  EXPECT_EQ(ablage_danach(), "Nutzertext");
}

TEST_F(EinfuegenWegTest, WithTheSettingOnTheDictationStaysInTheClipboard) {
  setze_ablage_wunsch_test(true);
  kopiert({ClipItem::text("Nutzertext")});
  EXPECT_EQ(injektor._paste("Welt"), "");
  EXPECT_EQ(desk.text_of(feld), "Hallo Welt");
  EXPECT_EQ(ablage_danach(), "Welt");
  EXPECT_THAT(zeilen(), Contains("weg=einfuegen: Diktat bleibt in der Zwischenablage (Einstellung an)"));
}

// Before the clipboard is written and again right before Ctrl+V: a password
// field gets nothing, neither pasted nor typed, and the user's clipboard
// comes back.
TEST_F(EinfuegenWegTest, APasswordFieldBeforeTheWriteOrBeforeCtrlVGetsNothing) {
  setze_passwortfeld_frage(inject_guard::is_password_field_focused);
  const platform::Hwnd login = desk.add_window({.class_name = "Login", .takes_text = false});
  const platform::Hwnd fremd_kennwort = desk.add_window({.parent = login, .style = platform::ES_PASSWORD});
  struct Fall {
    std::string name;
    std::function<void()> nach_dem_schreiben;  // empty: in front from the start
  };
  const Fall faelle[] = {
      {"in front from the start", {}},
      {"focus moved onto one within the window before Ctrl+V",
       [&] { desk.set_focus_child(formular, kennwort); }},
      {"another window with one came to the front before Ctrl+V", [&] { desk.user_activates(fremd_kennwort); }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    _neue_bilanz("insert");
    desk.user_activates(formular);
    desk.set_focus_child(formular, f.nach_dem_schreiben ? feld : kennwort);
    kopiert({ClipItem::text("Nutzertext")});
    desk.trace().clear();
    TextInjector injektor;
    // The first validity look comes right after the clipboard write.
    int blicke = 0;
    StrikteBindung bindung(std::nullopt, false, [&] {
      if (++blicke == 1 && f.nach_dem_schreiben) f.nach_dem_schreiben();
      return true;
    });
    const bool geschrieben = static_cast<bool>(f.nach_dem_schreiben);
    {
      RueckgabenAngehalten halt;
      EXPECT_EQ(injektor._paste("geheim"), "geheim");
      EXPECT_EQ(desk.clipboard_text(), geschrieben ? "geheim" : "Nutzertext");
    }
    EXPECT_EQ(desk.text_of(feld), "Hallo ");
    EXPECT_EQ(desk.text_of(kennwort), "");
    EXPECT_EQ(desk.text_of(fremd_kennwort), "");
    EXPECT_EQ(desk.trace().count("key"), 0u);
    EXPECT_TRUE(injektor.blocked);
    EXPECT_EQ(injektor.grund, GRUND_PASSWORTFELD);
    EXPECT_FALSE(injektor.abweichung);
    EXPECT_EQ(ablage_danach(), "Nutzertext");
  }
}

TEST_F(EinfuegenWegTest, TheRescueSendsTheRestWithTheCheckedCtrlVAndSettlesTheInjector) {
  TextInjector injektor({.method = "type"});
  InjektorKunde kunde(injektor);
  injektor.bilanz->gefordert(8);
  kunde.blockiere(GRUND_GESCHEITERT);
  EXPECT_TRUE(_rette_in_zwischenablage(kunde, "Rest", true, _ctrl_v));
  EXPECT_EQ(desk.text_of(feld), "Hallo Rest");
  EXPECT_FALSE(injektor.blocked);
  EXPECT_EQ(injektor.grund, "");
  EXPECT_EQ(injektor.bilanz->ist, 4);
  ASSERT_TRUE(injektor.abweichung);
  EXPECT_EQ(injektor.abweichung->grund, "rettung");
  setze_ziel_holt_ab([](Hwnd) -> Abholantwort { return PUMPT_STUMM; });
  EXPECT_FALSE(_rette_in_zwischenablage(kunde, "Rest", true, _ctrl_v));
  EXPECT_EQ(injektor.bilanz->ist, 4);
  // Unconfirmed, the rest stays in the clipboard for the user's own Ctrl+V.
  EXPECT_TRUE(injektor.blocked);
  EXPECT_EQ(injektor.grund, GRUND_ZWISCHENABLAGE);
  EXPECT_EQ(desk.clipboard_text(), "Rest");
  EXPECT_TRUE(desk.keys_down().empty());
}

TEST_F(EinfuegenWegTest, TheOrderedCopyKnowsWhatThePastePathAlreadyLeftInTheClipboard) {
  setze_ablage_wunsch_test(true);
  InjektorKunde kunde(injektor);
  EXPECT_EQ(injektor._paste("Welt"), "");
  EXPECT_EQ(kunde.bestellte_kopie(), "Welt");
  _diktat_ablegen(kunde, "Welt");
  EXPECT_THAT(zeilen("ablage bestellt: "),
              Contains("ablage bestellt: 4 Zeichen bereits vor Strg+V geprüft, kein weiterer Ablagezugriff"));
  EXPECT_EQ(ablage_danach(), "Welt");
}

TEST(StrgVOhneWindows, WithoutAnInputFacilityTheRefusedKeysCountAsNotSent) {
  EXPECT_THROW(_ctrl_v(), StrgVAbgelehnt);
}

TEST(Spaetmeldung, AHandBackThatGaveUpReachesTheLateMessageReceiver) {
  std::vector<std::string> saetze;
  setze_melder([&](const std::string& satz) { saetze.push_back(satz); });
  setze_spaetmeldung({});
  _melde_rueckgabe_verloren();
  setze_melder({});
  EXPECT_EQ(saetze, std::vector<std::string>{MELDUNG_ABLAGE_NICHT_ZURUECK});
}

}  // namespace
}  // namespace quorvel::injector
