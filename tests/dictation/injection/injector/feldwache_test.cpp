#include "dictation/injection/injector/feldwache.h"

#include <gtest/gtest.h>

#include "ausgabe_szene.h"
#include "dictation/injection/inject_guard.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "platform/backend.h"

namespace quorvel::injector {
namespace {

class FeldwacheTest : public szene::AusgabeSzene {
 protected:
  void SetUp() override {
    AusgabeSzene::SetUp();
    formular = desk.add_window({.class_name = "Formular", .takes_text = false});
    name = desk.add_window({.parent = formular, .style = platform::ES_MULTILINE});
    kennwort = desk.add_window({.parent = formular, .style = platform::ES_PASSWORD});
    fremd = desk.add_window({.class_name = "Login", .takes_text = false});
    fremd_kennwort = desk.add_window({.parent = fremd, .style = platform::ES_PASSWORD});
    desk.user_activates(name);
    setze_passwortfeld_frage([this] {
      ++gefragt;
      return stilbit_passwortfeld();
    });
  }
  Hwnd formular = 0, name = 0, kennwort = 0, fremd = 0, fremd_kennwort = 0;
  int gefragt = 0;
};

TEST_F(FeldwacheTest, FocusMovingOntoAPasswordFieldStopsEveryPathBeforeItsNextCharacter) {
  struct Fall {
    std::string name;
    std::string text;
    std::function<void()> inszenieren;
    std::size_t im_feld;
    int fragen;
    enum { tippen, block, strom } ebene = tippen;
  };
  const std::string lang(70, 'x');
  const Fall faelle[] = {
      {"within the window, between pieces", lang,
       [&] { bei_probe[2] = [&] { desk.set_focus_child(formular, kennwort); }; }, 8, 2},
      {"another window, between pieces", lang,
       [&] { bei_probe[2] = [&] { desk.user_activates(fremd_kennwort); }; }, 8, 2},
      {"before a line break typed as Enter", std::string(16, 'x') + "\ncd",
       [&] { bei_probe[1] = [&] { desk.set_focus_child(formular, kennwort); }; }, 16, 2},
      {"the block level, between pieces", lang,
       [&] { bei_probe[2] = [&] { desk.set_focus_child(formular, kennwort); }; }, 32, 2, Fall::block},
      {"a stream piece, between pieces", lang,
       [&] { bei_probe[2] = [&] { desk.set_focus_child(formular, kennwort); }; }, 8, 2, Fall::strom},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    _neue_bilanz("insert");
    desk.user_activates(name);
    for (Hwnd h : {name, kennwort, fremd_kennwort}) desk.set_text(h, "");
    desk.trace().clear();
    gefragt = 0;
    proben.clear();
    bei_probe.clear();
    TextInjector injektor;
    f.inszenieren();
    const std::string rest = f.ebene == Fall::block   ? injektor._sendinput_safe(f.text)
                             : f.ebene == Fall::strom ? injektor._emit(f.text)
                                                      : injektor._type(f.text);
    EXPECT_EQ(desk.text_of(name), f.text.substr(0, f.im_feld));
    EXPECT_EQ(rest, f.text.substr(f.im_feld));
    EXPECT_EQ(desk.text_of(kennwort), "");
    EXPECT_EQ(desk.text_of(fremd_kennwort), "");
    EXPECT_EQ(desk.trace().count("enter"), 0u);
    EXPECT_TRUE(injektor.blocked);
    EXPECT_EQ(injektor.grund, GRUND_PASSWORTFELD);
    EXPECT_EQ(gefragt, f.fragen);
    EXPECT_TRUE(unicode_unten().empty());
    // The rest of this delivery goes nowhere, on no path.
    EXPECT_EQ(injektor._ausweichen(rest, "block_gescheitert"), rest);
    EXPECT_EQ(injektor._sendinput_safe(rest), rest);
    EXPECT_FALSE(injektor.abweichung);
  }
}

TEST_F(FeldwacheTest, ANewDeliveryStartsUnstoppedAndTheGuardIsOnlyAskedForAnotherControl) {
  TextInjector injektor;
  desk.user_activates(kennwort);
  EXPECT_EQ(injektor._type("geheim"), "geheim");
  _neue_bilanz("insert");
  desk.user_activates(name);
  gefragt = 0;
  EXPECT_EQ(injektor._type(std::string(100, 'x')), "");
  EXPECT_EQ(gefragt, 1);
  EXPECT_EQ(desk.text_of(kennwort), "");
}

TEST_F(FeldwacheTest, WithTheGuardSwitchedOffOrAFailingQuestionNothingCountsAsAPasswordField) {
  desk.user_activates(kennwort);
  TextInjector aus({.password_guard = false});
  EXPECT_EQ(aus._type("a"), "");
  EXPECT_EQ(gefragt, 0);
  setze_passwortfeld_frage([]() -> bool { throw std::runtime_error("haengt"); });
  TextInjector ohne;
  EXPECT_EQ(ohne._type("c"), "");
  EXPECT_EQ(desk.text_of(kennwort), "ac");
  EXPECT_FALSE(ohne.blocked);
}

// A program part that delivers without having registered the question still
// never types into a password field: the guard answers for it.
TEST_F(FeldwacheTest, WithNoQuestionRegisteredTheGuardItselfStopsAPasswordField) {
  setze_passwortfeld_frage({});
  for (Hwnd fokus : {kennwort, fremd_kennwort}) {
    _neue_bilanz("insert");
    desk.user_activates(fokus);
    TextInjector injektor;
    EXPECT_EQ(injektor._type("geheim"), "geheim");
    EXPECT_EQ(desk.text_of(fokus), "");
    EXPECT_TRUE(injektor.blocked);
    EXPECT_EQ(injektor.grund, GRUND_PASSWORTFELD);
  }
  _neue_bilanz("insert");
  desk.user_activates(name);
  TextInjector injektor;
  EXPECT_EQ(injektor._type("offen"), "");
  EXPECT_EQ(desk.text_of(name), "offen");
}

// The real guard at the send points: its answer holds for the control it
// examined, also when the focus moves while it asks.
TEST_F(FeldwacheTest, WithTheRealGuardEveryPasswordFieldFoundBeforeTheFirstKeyStopsTheWholeText) {
  setze_passwortfeld_frage(inject_guard::is_password_field_focused);
  const Hwnd maske = desk.add_window({.parent = formular, .class_name = "RichEdit20W", .password_char = u'*'});
  struct Fall {
    std::string name;
    Hwnd fokus;
    std::function<void()> waehrend_der_frage;
    bool passwort;
  };
  const Fall faelle[] = {
      {"style bit", kennwort, {}, true},
      {"password character only", maske, {}, true},
      {"focus moved onto one within the window while asked", name,
       [&] { desk.set_focus_child(formular, kennwort); }, true},
      {"another window with one came to the front while asked", name,
       [&] { desk.user_activates(fremd_kennwort); }, true},
      {"a harmless field", name, {}, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    _neue_bilanz("insert");
    desk.user_activates(formular);
    desk.set_focus_child(formular, f.fokus);
    for (Hwnd h : {name, kennwort, maske, fremd_kennwort}) desk.set_text(h, "");
    if (f.waehrend_der_frage) desk.after_message(platform::EM_GETPASSWORDCHAR, f.waehrend_der_frage);
    TextInjector injektor;
    const std::string text = "geheim";
    EXPECT_EQ(injektor._type(text), f.passwort ? text : "");
    EXPECT_EQ(desk.text_of(name), f.passwort ? "" : text);
    for (Hwnd h : {kennwort, maske, fremd_kennwort}) EXPECT_EQ(desk.text_of(h), "");
    EXPECT_EQ(injektor.blocked, f.passwort);
    EXPECT_EQ(injektor.grund, f.passwort ? GRUND_PASSWORTFELD : "");
    EXPECT_TRUE(unicode_unten().empty());
  }
}

TEST_F(FeldwacheTest, AHungEditControlIsNoPasswordFieldAndTheTextGoesOut) {
  setze_passwortfeld_frage(inject_guard::is_password_field_focused);
  desk.set_pump(name, platform::sim::Pump::hung);
  TextInjector injektor;
  const auto start = desk.clock().now();
  EXPECT_EQ(injektor._type("abc"), "");
  EXPECT_LT(elapsed_since(start), platform::Micros{inject_guard::ANTWORT_ZEITGRENZE_MS * 1000});
  EXPECT_FALSE(injektor.blocked);
  EXPECT_EQ(injektor.grund, "");
}

}  // namespace
}  // namespace quorvel::injector
