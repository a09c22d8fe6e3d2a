#include "dictation/injection/injector/text_injector.h"

#include <gtest/gtest.h>

#include "ausgabe_szene.h"

namespace quorvel::injector {
namespace {

using json = nlohmann::ordered_json;

class TextInjectorTest : public szene::AusgabeSzene {
 protected:
  Hwnd putty() {
    const Hwnd h = desk.add_window({.pid = desk.add_process({.image = "C:\\Tools\\putty.exe"}), .class_name = "PuTTY"});
    desk.user_activates(h);
    return h;
  }
};

TEST_F(TextInjectorTest, ANewInjectorStartsWithTheDefaultsAndACleanOutcome) {
  TextInjector injektor;
  EXPECT_EQ(injektor.method, "paste");
  EXPECT_FALSE(injektor.strikt);
  EXPECT_TRUE(injektor.programmwege.empty());
  EXPECT_FALSE(injektor.abweichung);
  EXPECT_EQ(injektor.hinweis_key, "");
  EXPECT_FALSE(injektor.blocked);
  EXPECT_EQ(injektor.grund, "");
  EXPECT_EQ(injektor.meldung, "");
  EXPECT_EQ(injektor.zustellstatus, "");
  EXPECT_TRUE(injektor.restore_clipboard);
  EXPECT_FALSE(injektor.auto_enter);
  EXPECT_TRUE(injektor.password_guard);
  EXPECT_EQ(injektor.bilanz, _bilanz());
  EXPECT_TRUE(zeilen.empty());

  EXPECT_EQ(TextInjector({.method = " Type "}).method, "type");
  EXPECT_TRUE(zeilen.empty());
  EXPECT_EQ(TextInjector({.method = "block"}).method, "paste");
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0].rfind("EINSTELLUNG UNGUELTIG: inject_method=", 0), 0u);
}

TEST_F(TextInjectorTest, SettingThePathLogsOnlyAChange) {
  TextInjector injektor;
  EXPECT_EQ(injektor.setze_weg("paste"), "paste");
  EXPECT_TRUE(zeilen.empty());
  EXPECT_EQ(injektor.setze_weg("type"), "type");
  EXPECT_EQ(injektor.setze_weg("type", false), "type");
  EXPECT_EQ(injektor.setze_weg("type", true), "type");
  EXPECT_TRUE(injektor.strikt);
  EXPECT_EQ(injektor.setze_weg("type"), "type");
  EXPECT_TRUE(injektor.strikt);
  EXPECT_EQ(zeilen, (std::vector<std::string>{
                        "WEG GEAENDERT: einfuegen -> tippen (so steht es jetzt in der Einstellung)",
                        "Zwangsmodus an (inject_strict)"}));
}

TEST_F(TextInjectorTest, SettingTheProgramTableLogsOnlyAChange) {
  TextInjector injektor;
  EXPECT_TRUE(injektor.setze_programmwege("putty.exe").empty());
  EXPECT_TRUE(zeilen.empty());
  injektor.setze_programmwege(json{{"PuTTY.exe", "type"}, {"cmd.exe", "sendinput"}});
  injektor.setze_programmwege(json{{"putty.exe", "type"}, {"cmd.exe", "sendinput"}});
  injektor.setze_programmwege(42);
  EXPECT_EQ(zeilen, (std::vector<std::string>{"Wege je Programm: {'putty.exe': 'type', 'cmd.exe': 'sendinput'}",
                                              "Wege je Programm: keine"}));
}

TEST_F(TextInjectorTest, TheBuiltInTableOnlyImprovesTheDefaultPath) {
  putty();
  struct Fall {
    std::string method;
    bool strikt;
    Programmwege nutzer;
    std::string weg;
    bool zeile;
  };
  const Fall faelle[] = {
      {"paste", false, {}, "type", true},
      {"paste", true, {}, "paste", false},
      {"sendinput", false, {}, "sendinput", false},
      {"type", false, {}, "type", false},
      {"type", true, {{"putty.exe", "sendinput"}}, "sendinput", true},
  };
  for (const auto& f : faelle) {
    TextInjector injektor({.method = f.method, .strikt = f.strikt});
    injektor.programmwege = f.nutzer;
    zeilen.clear();
    EXPECT_EQ(injektor._weg_fuer_ziel(12), f.weg) << f.method;
    EXPECT_EQ(zeilen.size(), f.zeile ? 1u : 0u);
  }
  EXPECT_EQ(zeilen, std::vector<std::string>{
                        "WEG JE PROGRAMM: ziel=putty.exe/putty, gewaehlt=tippen, genommen=block (nutzer), 12 Zeichen"});
}

TEST_F(TextInjectorTest, ASwitchIsLoggedEveryTimeAndRecordedOnceAndStrictModeRefusesIt) {
  TextInjector injektor;
  EXPECT_TRUE(injektor._weiche("type", "bild_in_ablage", 5));
  EXPECT_TRUE(injektor._weiche("paste", "rettung", 3));
  EXPECT_EQ(injektor.abweichung, (Abweichung{"einfuegen", "tippen", "bild_in_ablage"}));
  EXPECT_EQ(injektor.hinweis_key, "inject.weg.bild");
  EXPECT_EQ(zeilen, (std::vector<std::string>{
                        "WEGWECHSEL: gewaehlt=einfuegen, genommen=tippen, grund=bild_in_ablage, 5 Zeichen - die "
                        "Einstellung bleibt unveraendert, das naechste Diktat versucht wieder einfuegen",
                        "WEGWECHSEL: gewaehlt=einfuegen, genommen=einfuegen, grund=rettung, 3 Zeichen - die "
                        "Einstellung bleibt unveraendert, das naechste Diktat versucht wieder einfuegen"}));
  injektor._wahl_zuruecksetzen();
  EXPECT_FALSE(injektor.abweichung);
  EXPECT_EQ(injektor.hinweis_key, "");
  EXPECT_TRUE(injektor._weiche("type", "ziel_gewechselt"));
  EXPECT_EQ(injektor.hinweis_key, "");

  TextInjector streng({.method = "sendinput", .strikt = true});
  zeilen.clear();
  EXPECT_FALSE(streng._weiche("paste", "sonderzeichen", 7));
  EXPECT_EQ(streng.abweichung, (Abweichung{"block", "", "sonderzeichen"}));
  EXPECT_EQ(streng.hinweis_key, STRENG_TEXT);
  EXPECT_EQ(zeilen, std::vector<std::string>{"WEGWECHSEL VERWEIGERT (Zwangsmodus): gewaehlt=block, "
                                             "vorgeschlagen=einfuegen, grund=sonderzeichen, 7 Zeichen offen"});
}

TEST_F(TextInjectorTest, FallingBackTypesWhatIsLeftUnlessTheTargetIsLostOrStrictModeRefuses) {
  TextInjector injektor;
  const Hwnd anderes = desk.add_window({});
  {
    StrikteBindung bindung(anderes, true, {});
    EXPECT_EQ(injektor._ausweichen("abc", "strg_v_abgelehnt"), "abc");
  }
  EXPECT_TRUE(zeilen.empty());
  EXPECT_FALSE(injektor.abweichung);

  EXPECT_EQ(injektor._ausweichen("abc", "strg_v_abgelehnt"), "");
  EXPECT_EQ(desk.text_of(ziel), "abc");
  EXPECT_EQ(injektor.hinweis_key, "inject.weg.fenster");

  TextInjector streng({.strikt = true});
  EXPECT_EQ(streng._ausweichen("def", "taste_gehalten"), "def");
  EXPECT_EQ(desk.text_of(ziel), "abc");
}

TEST_F(TextInjectorTest, TheWindowInFrontIsNoneRatherThanZero) {
  EXPECT_EQ(TextInjector::vordergrund_hwnd(), ziel);
  desk.close_window(ziel);
  EXPECT_EQ(TextInjector::vordergrund_hwnd(), std::nullopt);
  platform::SimulatedDesktopScope ohne(nullptr);
  EXPECT_EQ(TextInjector::vordergrund_hwnd(), std::nullopt);
}

}  // namespace
}  // namespace quorvel::injector
