#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "ausgabe_szene.h"
#include "core/paths.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/weg_wahl.h"

namespace quorvel::injector {
namespace {

using namespace std::chrono_literals;
using platform::VK_LSHIFT;

struct Injektor : TextInjector {
  using TextInjector::_auto_enter_hwnd;
  using TextInjector::TextInjector;
};

class AutoEnterTest : public szene::AusgabeSzene {
 protected:
  void SetUp() override {
    AusgabeSzene::SetUp();
    formular = desk.add_window({.class_name = "Chat", .takes_text = false});
    feld = desk.add_window({.parent = formular, .style = platform::ES_MULTILINE});
    kennwort = desk.add_window({.parent = formular, .style = platform::ES_PASSWORD});
    desk.user_activates(feld);
    setze_passwortfeld_frage([this] { return stilbit_passwortfeld(); });
    injektor._auto_enter_hwnd = formular;
    _neue_bilanz("insert");
  }
  void TearDown() override {
    paths::set_frozen_for_tests(std::nullopt);
    AusgabeSzene::TearDown();
  }
  std::vector<std::string> enter_tasten() const {
    std::vector<std::string> t;
    for (const auto& e : desk.trace().of_kind("key")) {
      if (e.detail.rfind("vk 0x0D ", 0) == 0) t.push_back(e.detail);
    }
    return t;
  }

  Hwnd formular = 0, feld = 0, kennwort = 0;
  bool rechtlich_frei = true;
  Injektor injektor{{.legal_guard = [this] { return rechtlich_frei; }}};
};

TEST_F(AutoEnterTest, EnterGoesOnlyWhenNothingChangedDuringTheWait) {
  struct Fall {
    const char* name;
    std::function<void()> waehrenddessen;  // 1 s into the wait
    bool enter;
    std::string grund;
  };
  bool gueltig = true;
  const Hwnd eigen = desk.add_own_window({.class_name = "Pill", .takes_text = false});
  const Fall faelle[] = {
      {"nothing changed", [] {}, true, ""},
      {"user switched windows", [&] { desk.user_activates(ziel); }, false, ""},
      {"own window came forward", [&] { desk.user_activates(eigen); }, false, ""},
      {"target died", [&] { desk.close_window(formular); }, false, ""},
      {"focus moved onto a password field", [&] { desk.set_focus_child(formular, kennwort); }, false,
       GRUND_PASSWORTFELD},
      {"legal terms withdrawn", [&] { rechtlich_frei = false; }, false, GRUND_RECHTSBESTAETIGUNG},
      {"strict target no longer valid", [&] { gueltig = false; }, false, ""},
      {"no window was in front before the first character", [&] { injektor._auto_enter_hwnd.reset(); }, false,
       ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    formular = desk.add_window({.class_name = "Chat", .takes_text = false});
    feld = desk.add_window({.parent = formular, .style = platform::ES_MULTILINE});
    kennwort = desk.add_window({.parent = formular, .style = platform::ES_PASSWORD});
    desk.user_activates(feld);
    _neue_bilanz("insert");  // a fresh delivery for the password binding
    injektor._auto_enter_hwnd = formular;
    injektor.blocked = false;
    injektor.grund.clear();
    rechtlich_frei = true;
    gueltig = true;
    desk.trace().clear();
    StrikteBindung bindung(formular, true, [&] { return gueltig; });
    desk.clock().schedule_after(1s, f.waehrenddessen);
    const auto start = desk.clock().now();
    TextInjector::_enter_druecken([&] { return injektor._auto_enter_noch_erlaubt(); });
    EXPECT_EQ(desk.clock().now() - start, 1500ms);
    const std::vector<std::string> erwartet =
        f.enter ? std::vector<std::string>{"vk 0x0D down", "vk 0x0D up"} : std::vector<std::string>{};
    EXPECT_EQ(enter_tasten(), erwartet);
    EXPECT_EQ(injektor.grund, f.grund);
    EXPECT_EQ(injektor.blocked, !f.grund.empty());
    EXPECT_TRUE(desk.keys_down().empty());
  }
}

TEST_F(AutoEnterTest, AHeldModifierMeansNoEnterAndNoError) {
  desk.set_key_repeat(30ms);
  desk.user_key(VK_LSHIFT, true);  // held last: the keyboard repeats it through every release
  EXPECT_NO_THROW(TextInjector::_enter_druecken());
  EXPECT_TRUE(enter_tasten().empty());
  EXPECT_EQ(desk.keys_down(), std::vector<std::uint16_t>{VK_LSHIFT});
  EXPECT_TRUE(hat_zeile("auto-Enter angehalten: Umschalt wird gehalten, weitere Zeichen waeren Tastenkuerzel"));
}

TEST_F(AutoEnterTest, AModifierReleasedForEnterIsPutBackWhileTheUserHoldsIt) {
  desk.user_key(VK_LSHIFT, true);  // without repeat the release frees it for the key
  TextInjector::_enter_druecken();
  EXPECT_EQ(enter_tasten(), (std::vector<std::string>{"vk 0x0D down", "vk 0x0D up"}));
  EXPECT_EQ(desk.keys_down(), std::vector<std::uint16_t>{VK_LSHIFT});
  EXPECT_EQ(desk.keys_held(), std::vector<std::uint16_t>{VK_LSHIFT});
}

TEST_F(AutoEnterTest, AFailedKeyDownStillSendsTheKeyUp) {
  desk.accept_only_first(0);
  desk.before_send_input(2, [&] { desk.accept_only_first(std::nullopt); });
  EXPECT_THROW(TextInjector::_enter_druecken(), std::runtime_error);
  EXPECT_EQ(enter_tasten(), std::vector<std::string>{"vk 0x0D up"});
  EXPECT_TRUE(desk.keys_down().empty());
}

TEST_F(AutoEnterTest, TheLegalGate) {
  struct Fall {
    const char* name;
    std::function<bool()> guard;
    bool gepackt;
    bool frei;
  };
  const Fall faelle[] = {
      {"owner says yes", [] { return true; }, true, true},
      {"owner says no", [] { return false; }, false, false},
      {"owner cannot answer", []() -> bool { throw std::runtime_error("x"); }, false, false},
      {"development run", {}, false, true},
      {"packaged, no account state", {}, true, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    paths::set_frozen_for_tests(f.gepackt);
    TextInjector i({.legal_guard = f.guard});
    EXPECT_EQ(i._legal_allowed(), f.frei);
  }
}

}  // namespace
}  // namespace quorvel::injector
