#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ablage_szene.h"
#include "dictation/injection/inject_guard.h"
#include "dictation/injection/injector/ablage_wunsch.h"
#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/text_injector.h"

// The scene of whole deliveries on the simulated desktop.
namespace quorvel::injector::testing {

using platform::sim::ClipItem;
using Ansicht = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;

inline const std::string VIERZIG = "Das Protokoll geht morgen an alle Leute.";  // 40 characters

// The shortfall sentence for `ist` of `soll` characters.
inline std::string fehlt(std::int64_t ist, std::int64_t soll, const std::string& vorlage = MELDUNG_UNVOLLSTAENDIG) {
  std::string s = vorlage;
  s.replace(s.find("{ist}"), 5, std::to_string(ist));
  s.replace(s.find("{soll}"), 6, std::to_string(soll));
  return s;
}

// A chat window of another program with a text field and a password field,
// a second program with the same, the user's text in the clipboard, and
// the real password guard asking the simulated desktop.
class ZustellSzene : public AblageSzene {
 protected:
  ZustellSzene() {
    _neue_bilanz("insert");
    desk.set_key_repeat(std::nullopt);
    desk.user_activates(formular);
    desk.set_focus_child(formular, feld);
    setze_passwortfeld_frage(inject_guard::is_password_field_focused);
    kopiert({ClipItem::text("Nutzertext")});
  }
  ~ZustellSzene() override {
    setze_ablage_wunsch_test(std::nullopt);
    setze_ziel_holt_ab({});
    setze_passwortfeld_frage({});
  }

  // Hand-back jobs wait until the delivery is over, so only the delivery
  // moves the virtual clock while it runs.
  template <typename... A>
  void liefere(TextInjector& injektor, A&&... a) {
    RueckgabenAngehalten halt;
    injektor.insert(std::forward<A>(a)...);
  }
  Ansicht ablage_danach() {
    rueckgaben_abwarten();
    return desk.clipboard_contents();
  }
  std::size_t tasten(const std::string& anfang) {
    std::size_t n = 0;
    for (const auto& e : desk.trace().of_kind("key")) n += e.detail.rfind(anfang, 0) == 0;
    return n;
  }
  bool hat_zeile(const std::string& z) {
    for (const auto& l : zeilen()) {
      if (l == z) return true;
    }
    return false;
  }

  Hwnd formular = desk.add_window({.class_name = "Chat", .takes_text = false});
  Hwnd feld = desk.add_window({.parent = formular, .style = platform::ES_MULTILINE, .text = "Hallo "});
  Hwnd kennwort = desk.add_window({.parent = formular, .style = platform::ES_PASSWORD});
  Hwnd anderes = desk.add_window({.class_name = "Notiz", .takes_text = false});
  Hwnd anderes_feld = desk.add_window({.parent = anderes});
  Hwnd anderes_kennwort = desk.add_window({.parent = anderes, .style = platform::ES_PASSWORD});
};

}  // namespace quorvel::injector::testing
