#include <gtest/gtest.h>

#include "ablage_szene.h"
#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/fokus_wache.h"
#include "dictation/injection/injector/text_injector.h"

namespace quorvel::injector {
namespace {

using namespace std::chrono_literals;

struct Injektor : TextInjector {
  using TextInjector::_kein_ziel;
  using TextInjector::_rest_in_ablage;
};

class ZielfensterTest : public testing::AblageSzene {
 protected:
  void SetUp() override {
    desk.user_activates(gemerkt);
    fokus_melden("QObject", false);
  }
  void TearDown() override { fokus_melden("QObject", false); }
  // The lines after the start of the case, without the focus watch's own.
  std::vector<std::string> ziel_zeilen() {
    std::vector<std::string> z;
    for (const auto& l : zeilen()) {
      if (l.rfind("eigenes Eingabefeld", 0) != 0) z.push_back(l);
    }
    return z;
  }

  Hwnd gemerkt = desk.add_window({.class_name = "Edit"});
  Hwnd haupt = desk.add_own_window({.class_name = "Main", .takes_text = false});
  Hwnd pille = desk.add_own_window({.class_name = "Pill", .takes_text = false});
  Injektor injektor;
};

TEST_F(ZielfensterTest, AForeignWindowInFrontKeepsTheTextWithoutAWord) {
  const Hwnd anderes = desk.add_window({});
  desk.user_activates(anderes);
  EXPECT_EQ(injektor._ziel_freimachen(gemerkt), TextInjector::ZIEL_FREI);
  EXPECT_EQ(desk.foreground(), anderes);
  EXPECT_EQ(injektor._ziel_haelt(gemerkt), std::make_pair(true, std::optional<Hwnd>(anderes)));
  EXPECT_TRUE(zeilen().empty());

  desk.set_locked(true);  // no foreground can be read
  EXPECT_EQ(injektor._ziel_freimachen(gemerkt), TextInjector::ZIEL_FREI);
  EXPECT_EQ(injektor._ziel_haelt(gemerkt), std::make_pair(true, std::optional<Hwnd>()));
  EXPECT_TRUE(zeilen().empty());
}

TEST_F(ZielfensterTest, TheProgramsOwnWindowInFrontDecidesByFieldAndRememberedWindow) {
  const std::string kein = "kein Einfuegeziel: ";
  struct Fall {
    const char* name;
    bool feld;
    bool maskiert;
    std::function<std::optional<Hwnd>()> ziel;
    std::string lage;
    std::string zeile;
  };
  const Fall faelle[] = {
      {"field of its own", true, false, [&] { return gemerkt; }, TextInjector::ZIEL_EIGENES_FELD,
       "Ziel ist ein Eingabefeld von Quorvel selbst - dort steht der Cursor, dort wird eingefuegt" },
      {"masked field, window back", true, true, [&] { return gemerkt; }, TextInjector::ZIEL_GEHOLT,
       "eigenes Fenster stand vorn - das beim Aufnahmestart gemerkte Zielfenster ist wieder vorn, es wird "
       "dort eingefuegt"},
      {"none remembered", false, false, [] { return std::nullopt; }, TextInjector::ZIEL_KEINS,
       kein + "Quorvels eigenes Fenster steht vorn, und beim Aufnahmestart wurde keines gemerkt" },
      {"own remembered", false, false, [&] { return pille; }, TextInjector::ZIEL_KEINS,
       kein + "gemerkt war Quorvels eigenes Fenster, und dort hat jetzt kein Eingabefeld den Fokus" },
      {"closed", false, false, [&] { desk.close_window(gemerkt); return gemerkt; }, TextInjector::ZIEL_KEINS,
       kein + "das beim Aufnahmestart gemerkte Fenster gibt es nicht mehr oder es ist unsichtbar" },
      {"hidden", false, false, [&] { desk.set_visible(gemerkt, false); return gemerkt; },
       TextInjector::ZIEL_KEINS,
       kein + "das beim Aufnahmestart gemerkte Fenster gibt es nicht mehr oder es ist unsichtbar" },
      {"minimised", false, false, [&] { desk.set_iconic(gemerkt, true); return gemerkt; },
       TextInjector::ZIEL_KEINS,
       kein + "das gemerkte Fenster liegt minimiert in der Leiste, dort steht kein Cursor" },
      {"does not come forward", false, false, [&] { desk.set_foreground_delay(1s); return gemerkt; },
       TextInjector::ZIEL_KEINS,
       kein + "das gemerkte Fenster liess sich nicht nach vorn holen, Quorvel steht weiter vorn" },
      {"dies while brought forward", false, false,
       [&] {
         desk.set_foreground_delay(100ms);
         desk.clock().schedule_after(60ms, [&] { desk.close_window(gemerkt); });
         return gemerkt;
       },
       TextInjector::ZIEL_KEINS,
       kein + "das gemerkte Fenster liess sich nicht nach vorn holen, Quorvel steht weiter vorn" },
      {"hung, comes forward", false, false, [&] { desk.set_pump(gemerkt, platform::sim::Pump::hung); return gemerkt; },
       TextInjector::ZIEL_GEHOLT,
       "eigenes Fenster stand vorn - das beim Aufnahmestart gemerkte Zielfenster ist wieder vorn, es wird "
       "dort eingefuegt"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    gemerkt = desk.add_window({.pid = desk.add_process({.integrity = platform::INTEGRITY_HIGH})});
    desk.set_foreground_delay(0us);
    desk.user_activates(haupt);
    fokus_melden("QLineEdit", f.feld, f.maskiert, haupt);
    const auto ziel = f.ziel();
    const auto vorher = static_cast<long>(ziel_zeilen().size());
    EXPECT_EQ(injektor._ziel_freimachen(ziel), f.lage);
    const auto z = ziel_zeilen();
    EXPECT_EQ(std::vector<std::string>(z.begin() + vorher, z.end()), std::vector<std::string>{f.zeile});
    EXPECT_EQ(desk.foreground(), f.lage == TextInjector::ZIEL_GEHOLT ? gemerkt : haupt);
    desk.clock().advance(1s);  // pending scene timers fire here
  }
}

TEST_F(ZielfensterTest, OnlyTheOwnWindowWithoutAFieldBetweenFetchAndFirstCharacterSaysNo) {
  const Hwnd dritter = desk.add_window({});
  desk.user_activates(pille);
  EXPECT_EQ(injektor._ziel_freimachen(gemerkt), TextInjector::ZIEL_GEHOLT);
  EXPECT_EQ(injektor._ziel_haelt(gemerkt), std::make_pair(true, std::optional<Hwnd>(gemerkt)));

  desk.user_activates(dritter);  // a foreign window keeps the text; Enter is the caller's matter
  EXPECT_EQ(injektor._ziel_haelt(gemerkt), std::make_pair(true, std::optional<Hwnd>(dritter)));
  desk.user_activates(haupt);
  fokus_melden("QLineEdit", true, false, haupt);
  EXPECT_EQ(injektor._ziel_haelt(gemerkt), std::make_pair(true, std::optional<Hwnd>(haupt)));
  fokus_melden("QObject", false);
  const auto vorher = zeilen().size();
  EXPECT_EQ(injektor._ziel_haelt(gemerkt), std::make_pair(false, std::optional<Hwnd>(haupt)));
  EXPECT_EQ(zeilen().size(), vorher + 1);
  EXPECT_EQ(zeilen().back(),
            "kein Einfuegeziel: zwischen dem Holen und dem ersten Zeichen kam Quorvels eigenes Fenster wieder "
            "nach vorn");
}

TEST_F(ZielfensterTest, ATextWithoutTargetLiesInTheClipboardWithoutAKeystroke) {
  desk.user_activates(pille);
  desk.set_iconic(gemerkt, true);
  const std::string text = "Grüße an alle";
  injektor.bilanz = _neue_bilanz("insert");
  injektor.bilanz->gefordert(13);
  ASSERT_EQ(injektor._ziel_freimachen(gemerkt), TextInjector::ZIEL_KEINS);
  injektor._kein_ziel_retten(text);

  EXPECT_TRUE(injektor._kein_ziel);
  EXPECT_TRUE(injektor._rest_in_ablage);
  EXPECT_EQ(desk.clipboard_text(), text);
  EXPECT_TRUE(desk.trace().of_kind("key").empty());
  EXPECT_EQ(desk.text_of(gemerkt), "");
  EXPECT_TRUE(injektor.blocked);
  EXPECT_EQ(injektor.grund, GRUND_ZWISCHENABLAGE);
  EXPECT_EQ(injektor.meldung, "");
  EXPECT_TRUE(injektor.bilanz->geprueft);
  EXPECT_EQ(zeilen("BILANZ: "),
            std::vector<std::string>{"BILANZ: kein Einfuegeziel, 13 Zeichen liegen zum Einfuegen bereit - "
                                     "gemeldet wird 'zwischenablage'"});
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), text);
}

}  // namespace
}  // namespace quorvel::injector
