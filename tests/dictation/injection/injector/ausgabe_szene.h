#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "platform/backend.h"
#include "sim_desktop.h"

// An output scene on the simulated desktop: one edit field in front, the
// injector's lines collected, a fresh delivery, and the pickup probe
// replaced by one that notes how much text stood in the field when it was
// asked, costs `probe_kosten` of virtual time and answers from `antworten`
// ("ja" once they run out).
namespace quorvel::injector::szene {

class AusgabeSzene : public quorvel::testing::SimDesktopTest {
 protected:
  void SetUp() override {
    setze_protokoll([this](const std::string& z) { zeilen.push_back(z); });
    _neue_bilanz("insert");
    zeilen.clear();
    desk.set_key_repeat(std::nullopt);
    ziel = desk.add_window({.style = platform::ES_MULTILINE});
    desk.user_activates(ziel);
    setze_ziel_holt_ab([this](Hwnd) -> Abholantwort {
      proben.push_back(desk.units_of(ziel).size());
      desk.clock().advance(probe_kosten);
      if (auto it = bei_probe.find(proben.size()); it != bei_probe.end()) it->second();
      if (antworten.empty()) return PUMPT_JA;
      auto a = antworten.front();
      antworten.pop_front();
      return a;
    });
  }
  void TearDown() override {
    setze_protokoll({});
    setze_ziel_holt_ab({});
    setze_sende_roh({});
    setze_passwortfeld_frage({});
  }

  // Differences of the field's length between probes: the pieces sent.
  std::vector<std::size_t> stuecke() const {
    std::vector<std::size_t> s;
    std::size_t vorher = 0;
    for (auto p : proben) {
      s.push_back(p - vorher);
      vorher = p;
    }
    return s;
  }
  // Unicode units whose last key event was a key-down.
  std::vector<std::string> unicode_unten() const {
    std::map<std::string, bool> unten;
    for (const auto& e : desk.trace().of_kind("key")) {
      const auto at = e.detail.rfind(' ');
      if (e.detail.rfind("unicode ", 0) != 0) continue;
      unten[e.detail.substr(0, at)] = e.detail.substr(at + 1) == "down";
    }
    std::vector<std::string> offen;
    for (const auto& [taste, ist_unten] : unten) {
      if (ist_unten) offen.push_back(taste);
    }
    return offen;
  }
  // The password question as the password guard answers it: the style bit
  // of the focused control of the window in front.
  bool stilbit_passwortfeld() const {
    auto windows = platform::window_api();
    const auto owner = windows->get_window_thread_process_id(desk.foreground());
    platform::GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    windows->get_gui_thread_info(owner.value.thread, info);
    return (windows->get_window_long(info.hwndFocus, platform::GWL_STYLE).value & platform::ES_PASSWORD) != 0;
  }
  bool hat_zeile(const std::string& z) const {
    for (const auto& l : zeilen) {
      if (l == z) return true;
    }
    return false;
  }

  Hwnd ziel = 0;
  std::vector<std::string> zeilen;
  std::vector<std::size_t> proben;
  platform::Micros probe_kosten{0};
  std::deque<std::string> antworten;
  std::map<std::size_t, std::function<void()>> bei_probe;  // after the nth probe
};

}  // namespace quorvel::injector::szene
