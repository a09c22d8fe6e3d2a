#include "dictation/injection/injector/block_ausgabe.h"

#include <gtest/gtest.h>

#include "ausgabe_szene.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/fluss.h"
#include "dictation/injection/injector/tippen.h"

namespace quorvel::injector {
namespace {

using platform::Micros;

class BlockAusgabeTest : public szene::AusgabeSzene {
 protected:
  // Runs the block output and returns the characters it counted.
  std::size_t zustellen(std::u32string_view text, std::string* grund = nullptr) {
    try {
      _sendinput(text);
      return text.size();
    } catch (const TeilweiseGesendet& e) {
      if (grund) *grund = e.grund;
      return e.zeichen;
    }
  }
};

TEST_F(BlockAusgabeTest, PiecesGrowWhileProbesAreExpensiveAndFallBackAfterACheapOne) {
  struct Fall {
    std::vector<Micros> kosten;  // per probe, the last one repeating
    std::vector<std::size_t> stuecke;
  };
  const Fall faelle[] = {
      {{Micros(200)}, {16, 32, 52}},
      {{Micros(0)}, {16, 16, 16, 16, 16, 16, 4}},
      {{Micros(300), Micros(0)}, {16, 32, 16, 16, 16, 4}},
  };
  for (const auto& f : faelle) {
    desk.set_text(ziel, "");
    proben.clear();
    setze_ziel_holt_ab([&](Hwnd) -> Abholantwort {
      proben.push_back(desk.units_of(ziel).size());
      desk.clock().advance(f.kosten[std::min(proben.size(), f.kosten.size()) - 1]);
      return true;
    });
    EXPECT_EQ(zustellen(std::u32string(100, U'x')), 100u);
    EXPECT_EQ(stuecke(), f.stuecke);
  }
}

TEST_F(BlockAusgabeTest, EveryStopLeavesThePieceOpenThatWasNotConfirmed) {
  const Hwnd anderes = desk.add_window({});
  struct Fall {
    std::string name;
    std::function<void()> inszenieren;
    std::size_t zeichen;
    std::string zeile;
  };
  const Fall faelle[] = {
      {"window switch before the third piece", [&] { bei_probe[2] = [&] { desk.user_activates(anderes); }; }, 32,
       "weg=block gestoppt nach 32/60 Zeichen: Fenster gewechselt"},
      {"third probe mute", [&] { antworten = {"ja", "ja", PUMPT_STUMM}; }, 32,
       "weg=block gestoppt nach 32/60 Zeichen: Zielfenster holt nichts ab"},
      {"five of sixteen taken", [&] { desk.before_send_input(2, [&] { desk.accept_only_first(10); }); }, 21,
       "weg=block offen nach 21/60 Zeichen (Win32-Fehler 5)"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    desk.user_activates(ziel);
    desk.set_text(ziel, "");
    desk.accept_only_first(std::nullopt);
    proben.clear();
    bei_probe.clear();
    zeilen.clear();
    f.inszenieren();
    EXPECT_EQ(zustellen(std::u32string(60, U'x')), f.zeichen);
    EXPECT_EQ(zeilen, std::vector<std::string>{f.zeile});
  }
  // The partly taken piece had no probe.
  EXPECT_EQ(proben.size(), 1u);
}

TEST_F(BlockAusgabeTest, APieceSentIntoAWindowThatDiedIsNeverConfirmed) {
  setze_ziel_holt_ab({});  // the real probe
  desk.before_send_input(2, [&] { desk.close_window(ziel); });
  EXPECT_EQ(zustellen(std::u32string(40, U'x')), 16u);
}

// Keys sent while no window stands in front reach nobody: none go out, and
// none are booked.
TEST_F(BlockAusgabeTest, NoForegroundAtTheStartSendsAndBooksNothing) {
  desk.close_window(ziel);
  const Hwnd neu = desk.add_window({});
  ASSERT_FALSE(_vordergrund_hwnd());
  EXPECT_EQ(zustellen(std::u32string(40, U'x')), 0u);
  desk.user_activates(neu);
  EXPECT_EQ(desk.text_of(neu), "");
  EXPECT_EQ(zeilen, std::vector<std::string>{"weg=block offen nach 0/40 Zeichen: kein Fenster vorn, das sie bekaeme"});
}

TEST_F(BlockAusgabeTest, TheWindowsEditorGetsSingleKeysWithPauses) {
  const Hwnd editor = desk.add_window(
      {.pid = desk.add_process({.image = "C:\\Program Files\\WindowsApps\\Microsoft.WindowsNotepad\\Notepad.exe"}),
       .class_name = "Notepad"});
  desk.user_activates(editor);
  antworten = {"ja", "ja", "ja", PUMPT_STUMM};
  const Micros start = desk.clock().now();
  EXPECT_EQ(zustellen(std::u32string(50, U'x')), 48u);
  EXPECT_EQ(elapsed_since(start), Micros(50 * 12'000));
  EXPECT_EQ(zeilen.front(), "weg=block: Ziel ist der Windows-Editor, 50 Zeichen einzeln mit Pause statt im Block");
}

TEST_F(BlockAusgabeTest, AModifierHeldThroughTheReleaseRoundsStopsBeforeTheNextPiece) {
  desk.set_key_repeat(Micros(30'000));
  bei_probe[1] = [&] { desk.user_key(platform::VK_LSHIFT, true); };
  std::string grund;
  EXPECT_EQ(zustellen(std::u32string(40, U'x'), &grund), 16u);
  EXPECT_EQ(grund, "taste_gehalten");
  EXPECT_EQ(desk.text_of(ziel), std::string(16, 'x'));
}

TEST_F(BlockAusgabeTest, AnAstralCharacterIsOneCharacterOfItsPiece) {
  std::u32string text(20, U'x');
  text[3] = U'\U0001F600';
  EXPECT_EQ(zustellen(text), 20u);
  EXPECT_EQ(stuecke(), (std::vector<std::size_t>{17, 4}));  // UTF-16 units in the field
  EXPECT_TRUE(unicode_unten().empty());
}

TEST_F(BlockAusgabeTest, WithAPlanAPieceEndsAfterABlankAndASlowProbeDropsThePlan) {
  _strom_merker().an = true;
  {
    Flussrahmen rahmen(72);  // group 4, word-wise in a stream
    ASSERT_TRUE(_fluss_jetzt());
    EXPECT_EQ(zustellen(U"abcdefg hij klmnopqrstuvwxyz"), 28u);
  }
  EXPECT_EQ(stuecke(), (std::vector<std::size_t>{8, 4, 4, 4, 4, 4}));

  _strom_merker() = {};
  desk.set_text(ziel, "");
  proben.clear();
  probe_kosten = Micros(6'000);
  const Micros start = desk.clock().now();
  {
    Flussrahmen rahmen(72);
    EXPECT_EQ(zustellen(std::u32string(72, U'x')), 72u);
  }
  // Without the plan only the probes took time.
  EXPECT_EQ(elapsed_since(start), Micros(6'000) * static_cast<int>(proben.size()));
}

TEST_F(BlockAusgabeTest, AnEmptyTextSendsNothingAndNoWindowsInputRaises) {
  EXPECT_EQ(zustellen(U""), 0u);
  EXPECT_EQ(desk.trace().count("key"), 0u);
  platform::SimulatedDesktopScope ohne(nullptr);
  EXPECT_THROW(_sendinput(U"x"), std::system_error);
}

}  // namespace
}  // namespace quorvel::injector
