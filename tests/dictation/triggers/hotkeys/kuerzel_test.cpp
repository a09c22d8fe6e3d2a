#include "dictation/triggers/hotkeys/kuerzel.h"

#include <gtest/gtest.h>

#include "dictation/triggers/hotkeys/tastennamen.h"
#include "platform/sim/desktop.h"

namespace quorvel::hotkeys {
namespace {

using nlohmann::json;

TEST(Kuerzel, KeySetsOfStoredShortcuts) {
  struct Fall {
    json kombi;
    Tastensatz satz;
  };
  const std::vector<Fall> faelle{
      {"", {}},
      {"   ", {}},
      {json(), {}},
      {42, {}},
      {json::array({"ctrl", "a"}), {}},
      {"Left Windows + Left Alt", {"win", "alt"}},
      {"ctrl+strg+a", {"ctrl", "a"}},
      {"altgr+ctrl+q", {"altgr", "q"}},
      {"right alt+left ctrl+q", {"altgr", "q"}},
      {"mouse_left", {}},
      {"left click+mouse_back", {}},
      {"ctrl+mouse_left", {"ctrl", "mouse_left"}},
      {"mouse_right", {"mouse_right"}},
      {"hyperkey+F5+page_up", {"hyperkey", "f5", "page_up"}},
      {"caps lock", {"caps_lock"}},
      {"CapsLock+a", {"caps_lock", "a"}},
      // A "+" between two others is the "+" key; one at either end is nothing.
      {"ctrl++", {"ctrl", "plus"}},
      {"ctrl+ + a", {"ctrl", "plus", "a"}},
      {"ctrl+plus", {"ctrl", "plus"}},
      {"ctrl+", {"ctrl"}},
      {"+ctrl", {"ctrl"}},
      {"+", {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.kombi.dump());
    EXPECT_EQ(_parse(f.kombi), f.satz);
  }
}

TEST(Kuerzel, SameShortcutsAreTheSameKeySet) {
  EXPECT_TRUE(gleiche_kombi("", "  "));
  EXPECT_TRUE(gleiche_kombi("win+space", "left windows+space"));
  EXPECT_TRUE(gleiche_kombi("mouse_left", ""));
  EXPECT_TRUE(gleiche_kombi("caps lock", "caps_lock"));
  EXPECT_TRUE(gleiche_kombi("ctrl++", "ctrl+plus"));
  EXPECT_FALSE(gleiche_kombi("ctrl++", "ctrl"));
  EXPECT_FALSE(gleiche_kombi("ctrl+a", "ctrl+b"));
}

TEST(Kuerzel, DisplayTexts) {
  struct Fall {
    json kombi;
    bool gespeichert;
    std::optional<std::string> sprache;
    std::string anzeige;
  };
  const std::optional<std::string> en = "en";
  const std::vector<Fall> faelle{
      {"", false, en, ""},
      {"  ", true, en, ""},
      {7, true, en, ""},
      {"Left Windows + Left Alt", false, en, "Alt + Win"},
      {"Left Windows + Left Alt", true, en, "Win + Alt"},
      {"ctrl+alt+space", false, en, "Ctrl + Alt + Space"},
      {"space+alt+ctrl", false, en, "Ctrl + Alt + Space"},
      {"space+alt+ctrl", true, en, "Space + Alt + Ctrl"},
      {"altgr+ctrl+q", false, en, "Alt Gr + Q"},
      {"altgr+ctrl+q", true, en, "Alt Gr + Ctrl + Q"},
      {"ctrl+strg+a", true, en, "Ctrl + A"},
      {"mouse_left", false, en, ""},
      {"mouse_left", true, en, "Left click"},
      {"mouse_forward+shift+b+a+win+mouse_back", false, en, "Shift + Win + A + B + Mouse back + Mouse forward"},
      {"ctrl+mouse_back", false, en, "Ctrl + Mouse back"},
      {"ctrl+mouse_back", false, "de", "Ctrl + Maus zurück"},
      {"ctrl+mouse_back", false, "de-AT", "Ctrl + Maus zurück"},
      {"ctrl+mouse_back", false, "DE", "Ctrl + Mouse back"},
      {"ctrl+mouse_back", false, std::nullopt, "Ctrl + Mouse back"},
      {"ctrl+ß", false, en, "Ctrl + ß"},
      {"shift+ü", false, en, "Shift + Ü"},
      {"f13", false, en, "F13"},
      {"page_up+vk166", false, en, "PAGE_UP + VK166"},
      {"caps lock", false, en, "Caps Lock"},
      {"caps_lock", false, en, "Caps Lock"},
      {"ctrl++", true, en, "Ctrl + Plus"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.kombi.dump() + (f.gespeichert ? " stored" : ""));
    EXPECT_EQ(taste_anzeige(f.kombi, f.gespeichert, f.sprache), f.anzeige);
  }
}

TEST(Kuerzel, TheRecordedFormReadsBackAsTheSameKeys) {
  EXPECT_EQ(aufnahme_text({"shift", "a", "ctrl"}), "ctrl+shift+a");
  EXPECT_EQ(aufnahme_text({"mouse_back", "ctrl"}), "ctrl+mouse_back");
  EXPECT_EQ(aufnahme_text({"win", "alt"}), "alt+win");
  EXPECT_EQ(aufnahme_text({"mouse_forward", "x", "mouse_left"}), "x+mouse_left+mouse_forward");
  EXPECT_EQ(aufnahme_text({}), "");
  for (const Tastensatz& satz : {Tastensatz{"ctrl", "plus"}, Tastensatz{"caps_lock", "shift"},
                                 Tastensatz{"altgr", "7"}, Tastensatz{"ctrl", "mouse_forward", "ß"}}) {
    EXPECT_EQ(_parse(aufnahme_text(satz)), satz) << aufnahme_text(satz);
  }
}

TEST(Kuerzel, MouseNames) {
  EXPECT_TRUE(ist_maus("mouse_back"));
  EXPECT_TRUE(ist_maus("mouse_whatever"));
  EXPECT_FALSE(ist_maus("mouse back"));
  EXPECT_FALSE(ist_maus(json()));
  EXPECT_FALSE(ist_maus(3));
  EXPECT_EQ(maus_taste("x1"), "mouse_back");
  EXPECT_EQ(maus_taste("middle"), "mouse_middle");
  EXPECT_EQ(maus_taste(""), std::nullopt);
  EXPECT_EQ(maus_taste("x3"), std::nullopt);

  using Paar = std::optional<std::pair<std::string, bool>>;
  EXPECT_EQ(maus_meldung(523, 0x10000), Paar({"mouse_back", true}));
  EXPECT_EQ(maus_meldung(524, 0x20000), Paar({"mouse_forward", false}));
  EXPECT_EQ(maus_meldung(513, 0), Paar({"mouse_left", true}));
  EXPECT_EQ(maus_meldung(517, 0x10000), Paar({"mouse_right", false}));
  EXPECT_EQ(maus_meldung(520, 0), Paar({"mouse_middle", false}));
  EXPECT_EQ(maus_meldung(523, 0x30000), std::nullopt);
  EXPECT_EQ(maus_meldung(512, 0x10000), std::nullopt);  // a move
  EXPECT_EQ(maus_meldung(522, 0x780000), std::nullopt);  // the wheel
}

// Key events as the hook reports them on a German layout.
class Tastennamen : public ::testing::Test {
 protected:
  Tastennamen() {
    using namespace platform;
    desk_.user_activates(desk_.add_window({.pid = desk_.add_process({.layout = LAYOUT_GERMAN})}));
  }
  std::vector<std::string> namen(std::optional<std::uint32_t> vk, std::string zeichen) {
    return _tastennamen({vk, std::move(zeichen)}, desk_.input().get());
  }
  platform::sim::Desktop desk_;
};

TEST_F(Tastennamen, TheKeysOwnCharacterComesFirst) {
  using V = std::vector<std::string>;
  EXPECT_EQ(namen(0x37, "/"), (V{"7", "/"}));      // Shift + 7
  EXPECT_EQ(namen(0x37, "7"), (V{"7"}));
  EXPECT_EQ(namen(0x67, "7"), (V{"7"}));           // the keypad's 7
  EXPECT_EQ(namen(0x41, "A"), (V{"a"}));
  EXPECT_EQ(namen(0xDB, "ß"), (V{"ß"}));
  EXPECT_EQ(namen(0xDB, "?"), (V{"ß", "?"}));
  EXPECT_EQ(namen(0xDC, "â"), (V{"â"}));           // a dead key keeps only what it gave
  EXPECT_EQ(namen(0xBB, "+"), (V{"plus"}));        // the "+" key, as a stored shortcut names it
  EXPECT_EQ(namen(0xBB, "*"), (V{"plus", "*"}));
  EXPECT_EQ(namen(0x6B, "+"), (V{"plus"}));        // the keypad's +
  EXPECT_EQ(namen(0x14, ""), (V{"caps_lock"}));
  EXPECT_EQ(namen(0xA5, ""), (V{"altgr"}));
  EXPECT_EQ(namen(0x5C, ""), (V{"win"}));
  EXPECT_EQ(namen(0x87, ""), (V{"f24"}));
  EXPECT_EQ(namen(0xA6, ""), (V{"vk166"}));
  EXPECT_EQ(namen(std::nullopt, "x"), (V{"x"}));
  EXPECT_EQ(namen(std::nullopt, ""), (V{"?"}));
  EXPECT_EQ(_tastennamen({0x37, "/"}, nullptr), (V{"/"}));  // no input facility
}

// What the recorder stores from the hook's names, the listener finds again.
TEST_F(Tastennamen, EveryRecordedKeyCanFire) {
  for (auto [vk, zeichen] : std::vector<std::pair<std::uint32_t, std::string>>{
           {0xBB, "+"}, {0x14, ""}, {0x37, "/"}, {0xDB, "ß"}, {0x6B, "+"}}) {
    std::string erster = namen(vk, zeichen).front();
    auto satz = _parse(aufnahme_text({"ctrl", erster}));
    EXPECT_EQ(satz, (Tastensatz{"ctrl", erster})) << erster;
  }
}

}  // namespace
}  // namespace quorvel::hotkeys
