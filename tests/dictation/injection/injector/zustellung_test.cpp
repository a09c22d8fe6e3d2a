#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zustell_szene.h"
#include "core/text/utf8_text.h"
#include "dictation/injection/inject_guard.h"
#include "dictation/injection/injector/ablage_wunsch.h"
#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/salat.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/zustell_tor.h"

namespace quorvel::injector {
namespace {

using namespace std::chrono_literals;
using platform::sim::ClipItem;
using ZustellungTest = testing::ZustellSzene;
using testing::fehlt;
using testing::VIERZIG;

TEST_F(ZustellungTest, EveryPathDeliversTheWholeTextAndTheClipboardComesBack) {
  const auto vorher = desk.clipboard_contents();
  for (const std::string weg : {"paste", "sendinput", "type"}) {
    SCOPED_TRACE(weg);
    desk.set_text(feld, "Hallo ");
    TextInjector injektor({.method = weg});
    const auto start = zeilen().size();
    liefere(injektor, VIERZIG, formular);
    EXPECT_EQ(desk.text_of(feld), "Hallo " + VIERZIG);
    EXPECT_FALSE(injektor.blocked);
    EXPECT_EQ(injektor.grund, "");
    EXPECT_EQ(injektor.meldung, "");
    EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(40/40)");
    EXPECT_TRUE(injektor.bilanz->geprueft);
    EXPECT_EQ(injektor.zustellstatus, "bestaetigt");
    EXPECT_EQ(ablage_danach(), vorher);
    EXPECT_TRUE(desk.keys_down().empty());
    const auto z = zeilen();
    const std::string name = _wegname(weg);
    EXPECT_EQ(z[start], "gewaehlt=" + name + ", 40 Zeichen");
    EXPECT_TRUE(hat_zeile("kette ab " + name + ": zugestellt 40/40 Zeichen"));
  }
}

TEST_F(ZustellungTest, AnEmptyTextOpensABalanceAndTouchesNothing) {
  TextInjector injektor({.auto_enter = true});
  const auto alt = _bilanz();
  liefere(injektor, "", formular);
  EXPECT_NE(injektor.bilanz, alt);
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(0/0)");
  EXPECT_FALSE(injektor.blocked);
  EXPECT_EQ(injektor.grund, "");
  EXPECT_EQ(desk.trace().count("key"), 0u);
  EXPECT_TRUE(zeilen().empty());
}

TEST_F(ZustellungTest, AStrictTargetWithoutAWindowIsRefusedBeforeAnythingChanges) {
  TextInjector injektor;
  liefere(injektor, "eins", formular);
  const auto bilanz = injektor.bilanz;
  const auto status = injektor.zustellstatus;
  for (const auto ziel : {std::optional<Hwnd>(), std::optional<Hwnd>(0)}) {
    EXPECT_THROW(
        {
          try {
            injektor.insert("zwei", ziel, true);
          } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "strict_target_requires_window");
            throw;
          }
        },
        std::invalid_argument);
  }
  EXPECT_EQ(injektor.bilanz, bilanz);
  EXPECT_EQ(injektor.zustellstatus, status);
  EXPECT_EQ(desk.text_of(feld), "Hallo eins");
  EXPECT_TRUE(warte_auf_freie_zustellung(0ms));
  EXPECT_TRUE(_strict_target_ok());
}

TEST_F(ZustellungTest, WithoutTheLegalTermsNothingIsTypedAndThePreviousBalanceStays) {
  bool frei = true;
  TextInjector injektor({.legal_guard = [&] { return frei; }});
  liefere(injektor, "eins", formular);
  const auto bilanz = injektor.bilanz;
  frei = false;
  liefere(injektor, "zwei", formular);
  EXPECT_TRUE(injektor.blocked);
  EXPECT_EQ(injektor.grund, "rechtsbestaetigung");
  EXPECT_EQ(injektor.meldung, "Rechtsbestätigung fehlt. Es wird kein Text eingefügt.");
  EXPECT_EQ(injektor.bilanz, bilanz);
  EXPECT_EQ(injektor.zustellstatus, "unbestaetigt");
  EXPECT_EQ(desk.text_of(feld), "Hallo eins");
}

// Garbled recognition and a password field in front: refused whole, the
// window and the clipboard untouched, and the balance settled at once.
TEST_F(ZustellungTest, RefusedTextsTouchNeitherTheWindowNorTheClipboard) {
  std::string schleife;
  for (int i = 0; i < 25; ++i) schleife += "ja genau ";
  struct Fall {
    const char* name;
    std::string text;
    std::function<void()> szene;
    std::string grund;
    std::string meldung;
  };
  const Fall faelle[] = {
      {"a run of one character", "Ich sage " + std::string(30, 'x'), [] {}, "gescheitert",
       salatbefund("Ich sage " + std::string(30, 'x')).meldung},
      {"a word loop", schleife, [] {}, "gescheitert", salatbefund(schleife).meldung},
      {"a password field has the focus", "geheim", [&] { desk.set_focus_child(formular, kennwort); },
       "passwortfeld", ""},
  };
  const auto ablage = desk.clipboard_contents();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    desk.set_focus_child(formular, feld);
    f.szene();
    desk.trace().clear();
    TextInjector injektor;
    liefere(injektor, f.text, formular);
    EXPECT_TRUE(injektor.blocked);
    EXPECT_EQ(injektor.grund, f.grund);
    EXPECT_EQ(injektor.meldung, f.meldung);
    EXPECT_EQ(injektor.bilanz->soll, static_cast<std::int64_t>(text::utf8_length(f.text)));
    EXPECT_EQ(injektor.bilanz->ist, 0);
    EXPECT_TRUE(injektor.bilanz->geprueft);
    EXPECT_EQ(injektor.zustellstatus, "unbestaetigt");
    EXPECT_EQ(desk.text_of(feld), "Hallo ");
    EXPECT_EQ(desk.text_of(kennwort), "");
    EXPECT_EQ(desk.trace().count("key"), 0u);
    EXPECT_EQ(ablage_danach(), ablage);
  }
  TextInjector naechster;
  liefere(naechster, "weiter", formular);
  for (const auto& z : zeilen()) EXPECT_NE(z.rfind("BILANZ NIE ABGERECHNET", 0), 0u) << z;
}

// The guard's answer holds for the control it examined: a password field
// that takes the focus later, in the same window or by another window
// coming forward, stops the rest on every path. Nothing more is typed,
// pasted or left in the clipboard.
TEST_F(ZustellungTest, APasswordFieldTakingTheFocusStopsTheRestOnEveryPath) {
  struct Fall {
    const char* name;
    std::string weg;
    std::function<void()> stellen;
    std::size_t angekommen;  // characters of the text in the field
  };
  const auto im_fenster = [&] { desk.set_focus_child(formular, kennwort); };
  const auto anderes_fenster = [&] { desk.user_activates(anderes_kennwort); };
  // The guard's question is the second of its kind: the delivery proof asks first.
  const auto nach_der_frage = [&](std::function<void()> a) {
    return [this, a] { desk.after_message(platform::EM_GETPASSWORDCHAR, a, 2); };
  };
  const auto nach_dem_ersten_stueck = [&](std::function<void()> a) {
    return [this, a] { desk.after_message(platform::WM_NULL, a, 1); };
  };
  const auto vor_dem_strg_v = [&](std::function<void()> a) {
    return [this, a] { desk.clock().schedule_after(10ms, a); };
  };
  const Fall faelle[] = {
      {"paste, window, right after the check", "paste", nach_der_frage(im_fenster), 0},
      {"paste, other window, right after the check", "paste", nach_der_frage(anderes_fenster), 0},
      {"paste, window, before Ctrl+V", "paste", vor_dem_strg_v(im_fenster), 0},
      {"paste, other window, before Ctrl+V", "paste", vor_dem_strg_v(anderes_fenster), 0},
      {"blocks, window, right after the check", "sendinput", nach_der_frage(im_fenster), 0},
      {"blocks, other window, mid-text", "sendinput", nach_dem_ersten_stueck(anderes_fenster), 16},
      {"blocks, window, mid-text", "sendinput", nach_dem_ersten_stueck(im_fenster), 16},
      {"typing, other window, right after the check", "type", nach_der_frage(anderes_fenster), 0},
      {"typing, window, mid-text", "type", nach_dem_ersten_stueck(im_fenster), 16},
  };
  const auto ablage = desk.clipboard_contents();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    desk.user_activates(formular);
    desk.set_focus_child(formular, feld);
    desk.set_text(feld, "Hallo ");
    desk.trace().clear();
    TextInjector injektor({.method = f.weg});
    f.stellen();
    liefere(injektor, VIERZIG, formular);
    EXPECT_EQ(desk.text_of(feld), "Hallo " + VIERZIG.substr(0, f.angekommen));
    EXPECT_EQ(desk.text_of(kennwort), "");
    EXPECT_EQ(desk.text_of(anderes_kennwort), "");
    EXPECT_EQ(tasten("vk 0x56"), 0u);  // no V of a Ctrl+V
    EXPECT_TRUE(injektor.blocked);
    EXPECT_EQ(injektor.grund, "passwortfeld");
    EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(" + std::to_string(f.angekommen) + "/40)");
    EXPECT_EQ(injektor.zustellstatus, "unbestaetigt");
    EXPECT_TRUE(desk.keys_down().empty());
    EXPECT_EQ(ablage_danach(), ablage);
  }
}

// Typing that the target never confirms leaves its rest to the rescue; a
// password field that takes the focus while the rescue waits for a free
// clipboard gets no Ctrl+V, and the reason says why.
TEST_F(ZustellungTest, TheRescuesCtrlVStopsAtAPasswordField) {
  setze_ziel_holt_ab([this](Hwnd) -> Abholantwort {
    desk.clock().schedule_after(20ms, [this] { desk.set_focus_child(formular, kennwort); });
    return PUMPT_STUMM;
  });
  TextInjector injektor({.method = "type"});
  liefere(injektor, "Welt", formular);
  EXPECT_EQ(tasten("vk 0x56"), 0u);
  EXPECT_EQ(desk.text_of(kennwort), "");
  EXPECT_TRUE(injektor.blocked);
  EXPECT_EQ(injektor.grund, "passwortfeld");
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(0/4)");
  EXPECT_TRUE(desk.keys_down().empty());
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "Nutzertext");
}

// Targets that change, refuse or go away while the text goes out; the
// clipboard is the user's text in every case.
TEST_F(ZustellungTest, ATargetThatChangesOrFailsIsAccountedFor) {
  struct Fall {
    const char* name;
    std::string weg;
    bool streng;
    std::function<void()> szene;
    std::string im_feld;      // of the text, in the field of the chat window
    std::string im_anderen;   // of the text, in the other program's field
    std::int64_t ist;
    std::string grund;
    std::string meldung;
    std::string zustellstatus;
  };
  const std::string erste = VIERZIG.substr(0, 16);
  const std::string rest = VIERZIG.substr(16);
  const Fall faelle[] = {
      {"no strict target: a switch mid-block goes on at the new cursor", "sendinput", false,
       [&] { desk.after_message(platform::WM_NULL, [&] { desk.user_activates(anderes_feld); }); }, erste, rest,
       40, "", "", "nicht_pruefbar"},
      {"strict target lost mid-text: the typed part stays, the rest goes nowhere", "type", true,
       [&] { desk.after_message(platform::WM_NULL, [&] { desk.user_activates(anderes_feld); }); }, erste, "", 16,
       "ziel_gewechselt", fehlt(16, 40), "unbestaetigt"},
      {"the target runs with higher rights", "type", false,
       [&] {
         const Hwnd hoch = desk.add_window({.pid = desk.add_process({.integrity = platform::INTEGRITY_HIGH})});
         desk.user_activates(hoch);
       },
       "", "", 0, "rechte", fehlt(0, 40, MELDUNG_RECHTE), "unbestaetigt"},
      {"the target hangs", "paste", false, [&] {
         desk.set_pump(formular, platform::sim::Pump::hung);
         desk.set_pump(feld, platform::sim::Pump::hung);
       }, "", "", 0,
       "gescheitert", fehlt(0, 40), "unbestaetigt"},
      // Last: the chat window is gone from here on. It dies while it is asked
      // whether it took the keys so far: nothing it cannot confirm counts as
      // arrived, even what its field shows.
      {"the target dies mid-text", "type", false,
       [&] { desk.after_message(platform::WM_NULL, [&] { desk.close_window(formular); }); }, erste, "", 0,
       "gescheitert", fehlt(0, 40), "unbestaetigt"},
  };
  const auto ablage = desk.clipboard_contents();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    desk.set_pump(formular, platform::sim::Pump::answers);
    desk.set_pump(feld, platform::sim::Pump::answers);
    desk.user_activates(formular);
    desk.set_focus_child(formular, feld);
    desk.set_text(feld, "Hallo ");
    desk.set_text(anderes_feld, "");
    f.szene();
    TextInjector injektor({.method = f.weg});
    liefere(injektor, VIERZIG, formular, f.streng);
    EXPECT_EQ(desk.text_of(feld), "Hallo " + f.im_feld);
    EXPECT_EQ(desk.text_of(anderes_feld), f.im_anderen);
    EXPECT_EQ(injektor.bilanz->ist, f.ist);
    EXPECT_EQ(injektor.bilanz->soll, 40);
    EXPECT_EQ(injektor.blocked, !f.grund.empty());
    EXPECT_EQ(injektor.grund, f.grund);
    EXPECT_EQ(injektor.meldung, f.meldung);
    EXPECT_EQ(injektor.zustellstatus, f.zustellstatus);
    EXPECT_TRUE(desk.keys_down().empty());
    EXPECT_EQ(ablage_danach(), ablage);
  }
}

TEST_F(ZustellungTest, WithoutATargetTheTextWaitsInTheClipboardWithoutAKey) {
  const Hwnd eigen = desk.add_own_window({.class_name = "Pill", .takes_text = false});
  kopiert({});
  desk.user_activates(eigen);
  TextInjector injektor({.auto_enter = true});
  liefere(injektor, "Welt", std::nullopt);
  EXPECT_EQ(desk.trace().count("key"), 0u);
  EXPECT_TRUE(injektor.blocked);
  EXPECT_EQ(injektor.grund, "zwischenablage");
  EXPECT_EQ(injektor.meldung, "");
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(0/4)");
  EXPECT_EQ(desk.clipboard_text(), "Welt");
}

// The user keeps holding Shift (the keyboard repeats it through every
// release round before Ctrl+V): the paste gives way to typing, which puts
// its characters out between the release and the repeat, and afterwards
// only the user's key is down.
TEST_F(ZustellungTest, AModifierHeldThroughTheReleaseRoundsMakesThePasteGiveWayToTyping) {
  desk.set_key_repeat(30ms);
  desk.user_key(platform::VK_LSHIFT, true);
  TextInjector injektor;
  liefere(injektor, "Welt", formular);
  EXPECT_EQ(desk.text_of(feld), "Hallo Welt");
  EXPECT_EQ(tasten("vk 0x56"), 0u);
  EXPECT_EQ(desk.keys_down(), std::vector<std::uint16_t>{platform::VK_LSHIFT});
  EXPECT_EQ(injektor.grund, "");
  EXPECT_EQ(injektor.abweichung, (Abweichung{"einfuegen", "tippen", "taste_gehalten"}));
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(4/4)");
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "Nutzertext");
}

TEST_F(ZustellungTest, TheChainsLinesNameThePathChosenAndWhatItDelivered) {
  kopiert({});
  TextInjector injektor({.method = "sendinput", .strikt = true});
  desk.accept_only_first(18);  // nine characters of the first SendInput
  desk.before_send_input(2, [&] { desk.accept_only_first(std::nullopt); });
  liefere(injektor, "Hallo Leute!", formular);
  EXPECT_TRUE(hat_zeile("gewaehlt=block (Zwangsmodus), 12 Zeichen"));
  EXPECT_TRUE(hat_zeile("kette ab block: offen 9/12 Zeichen"));
  EXPECT_EQ(desk.text_of(feld), "Hallo Hallo Leu");
  // Forced-path mode forbids the rescue's own paste: the rest waits there.
  EXPECT_EQ(desk.clipboard_text(), "te!");
  EXPECT_EQ(injektor.grund, "zwischenablage");
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(9/12)");
  EXPECT_TRUE(desk.keys_down().empty());
}

// Characters are code points; typed text turns tabs into blanks and line
// breaks into Enter; an emoji makes the block path paste.
TEST_F(ZustellungTest, TextIsCountedInCharactersAndTypedAsTheFieldTakesIt) {
  struct Fall {
    std::string weg;
    std::string text;
    std::string im_feld;
    std::int64_t zeichen;
    std::optional<Abweichung> abweichung;
  };
  const Fall faelle[] = {
      {"paste", "Hi \xF0\x9F\x98\x80", "Hi \xF0\x9F\x98\x80", 4, std::nullopt},
      {"sendinput", "Hi \xF0\x9F\x98\x80", "Hi \xF0\x9F\x98\x80", 4, Abweichung{"block", "einfuegen", "sonderzeichen"}},
      {"type", "a\tb", "a b", 3, std::nullopt},
      {"type", "a\nb", "a\r\nb", 3, std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.weg + " " + f.text);
    desk.set_text(feld, "Hallo ");
    TextInjector injektor({.method = f.weg});
    liefere(injektor, f.text, formular);
    EXPECT_EQ(desk.text_of(feld), "Hallo " + f.im_feld);
    EXPECT_EQ(injektor.bilanz->soll, f.zeichen);
    EXPECT_EQ(injektor.bilanz->ist, f.zeichen);
    EXPECT_EQ(injektor.grund, "");
    EXPECT_EQ(injektor.abweichung, f.abweichung);
    EXPECT_TRUE(desk.keys_down().empty());
  }
}

// Enter follows only into the window that got the text and still stands
// in front, with no password field and the caller's conditions holding.
TEST_F(ZustellungTest, TheAutomaticEnterFollowsOnlyWhileEverythingStillHolds) {
  struct Fall {
    const char* name;
    std::function<void()> szene;          // before the delivery
    std::function<void()> waehrenddessen; // 1 s into the wait before Enter
    std::optional<Hwnd> ziel;
    bool streng;
    bool enter;
    std::string grund;
  };
  bool gueltig = true;
  const Fall faelle[] = {
      {"nothing changed", [] {}, [] {}, formular, false, true, ""},
      {"the user switched windows since the recording started", [] {}, [] {}, anderes, false, false, ""},
      {"another window came forward during the wait", [] {}, [&] { desk.user_activates(anderes_feld); }, formular,
       false, false, ""},
      {"a password field took the focus during the wait", [] {},
       [&] { desk.set_focus_child(formular, kennwort); }, formular, false, false, "passwortfeld"},
      {"the strict text arrived whole, then its condition failed", [&] { gueltig = false; }, [] {}, formular, true,
       false, "ziel_gewechselt"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    desk.user_activates(formular);
    desk.set_focus_child(formular, feld);
    desk.set_text(feld, "Hallo ");
    kopiert({ClipItem::text("Nutzertext")});
    desk.trace().clear();
    gueltig = true;
    // The condition fails once the whole text stands in the field.
    const auto bedingung = [&] { return gueltig || desk.text_of(feld) != "Hallo Welt"; };
    f.szene();
    desk.clock().schedule_after(1s, f.waehrenddessen);
    TextInjector injektor({.method = "type", .auto_enter = true});
    setze_ablage_wunsch_test(true);
    liefere(injektor, "Welt", f.ziel, f.streng, bedingung);
    setze_ablage_wunsch_test(std::nullopt);
    EXPECT_EQ(desk.text_of(feld), f.enter ? "Hallo Welt\r\n" : "Hallo Welt");
    EXPECT_EQ(tasten("vk 0x0D"), f.enter ? 2u : 0u);
    EXPECT_EQ(injektor.grund, f.grund);
    EXPECT_EQ(injektor.blocked, !f.grund.empty());
    EXPECT_EQ(injektor.meldung, "");
    EXPECT_TRUE(desk.keys_down().empty());
    // The ordered copy only follows a text that went out as asked.
    EXPECT_EQ(desk.clipboard_text(), f.grund == "ziel_gewechselt" ? "Nutzertext" : "Welt");
  }
}

TEST_F(ZustellungTest, AnInsertHoldsTheDeliveryGateUntilItIsAccountedFor) {
  std::optional<bool> frei_waehrenddessen;
  setze_ziel_holt_ab([&](Hwnd) -> Abholantwort {
    frei_waehrenddessen = warte_auf_freie_zustellung(0ms);
    return PUMPT_JA;
  });
  TextInjector injektor({.method = "type"});
  liefere(injektor, "Welt", formular);
  EXPECT_EQ(frei_waehrenddessen, false);
  EXPECT_TRUE(warte_auf_freie_zustellung(0ms));
}

// Without a simulated desktop this build has no input facility: the chain
// runs down to the rescue and nothing counts as delivered.
TEST(ZustellungOhneDesktopTest, NothingCountsAsDelivered) {
  std::vector<std::string> zeilen;
  setze_protokoll([&](const std::string& z) { zeilen.push_back(z); });
  TextInjector injektor;
  injektor.insert("Hallo", std::nullopt);
  setze_protokoll({});
  EXPECT_TRUE(injektor.blocked);
  EXPECT_EQ(injektor.bilanz->text(), "Zustellbilanz(0/5)");
  EXPECT_FALSE(injektor.meldung.empty());
  EXPECT_EQ(injektor.zustellstatus, "unbestaetigt");
  EXPECT_NE(std::find_if(zeilen.begin(), zeilen.end(),
                         [](const std::string& z) { return z.rfind("kette erschoepft: ", 0) == 0; }),
            zeilen.end());
}

}  // namespace
}  // namespace quorvel::injector
