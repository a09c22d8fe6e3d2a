#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/config_appdata.h"
#include "data_folders.h"
#include "overlays/zielrahmen/bindungen.h"
#include "overlays/zielrahmen/dauer.h"
#include "overlays/zielrahmen/schalter.h"
#include "overlays/zielrahmen/ziel.h"
#include "overlays/zielrahmen/zustand.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

// A simulated desktop with another program's window in front, the frame's
// gate open (the write lock stays armed) and its lines collected. Test
// actions run on the virtual clock, on whichever frame thread moves it, so
// they happen at exact moments of the frame's life; every frame thread has
// ended when the test does.
namespace quorvel::zielrahmen::testumgebung {

using platform::Micros;
using platform::RECT;
using platform::sim::Desktop;

// What a frame may leave behind.
struct Bestand {
  std::size_t gdi, klassen, hooks, wartbare, fenster;
  bool operator==(const Bestand&) const = default;
};

inline void PrintTo(const Bestand& b, std::ostream* os) {
  *os << "gdi " << b.gdi << ", classes " << b.klassen << ", hooks " << b.hooks << ", waitables " << b.wartbare
      << ", windows " << b.fenster;
}

class RahmenTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    config::config_path_neu_bestimmen();
    intern::setze_anzeige_tor(true);
    setze_protokoll_haken([this](const std::string& z) {
      std::lock_guard guard(zeilen_lock_);
      zeilen_.push_back(z);
    });
    setze_zielpruefung({.fenster_minimiert = [](Hwnd h) { return platform::window_api()->is_iconic(h).value; },
                        .ist_eigenes_fenster = [this](Hwnd h) { return desk->pid_of(h) == desk->own_pid(); },
                        .eigenes_eingabefeld_fokussiert = [](Hwnd) { return false; }});
    leer = bestand();
  }
  void TearDown() override {
    EXPECT_TRUE(beenden(std::chrono::seconds(60)));
    // As a fresh process has it: the last stop stays set until a start.
    intern::modul().dauer_stop_event = false;
    intern::setze_anzeige_tor(std::nullopt);
    intern::setze_wunsch_test(std::nullopt);
    setze_protokoll_haken({});
    setze_zielpruefung({});
    DataFolderTest::TearDown();
  }

  void einstellungen(const std::string& json) { std::ofstream(config::CONFIG_PATH(), std::ios::binary) << json; }

  // Another program's window at `r` with a focused text field, in front.
  Hwnd ziel(RECT r) {
    const Hwnd top = desk->add_window({.class_name = "Editor", .takes_text = false});
    desk->gui()->place(top, r);
    feld = desk->add_window({.pid = desk->pid_of(top), .parent = top});
    desk->set_focus_child(top, feld);
    desk->user_activates(feld);
    return top;
  }

  // Runs `aktion` when the virtual clock reaches `ms` from now.
  void um(double ms, std::function<void()> aktion) {
    desk->clock().schedule_after(Micros{static_cast<std::int64_t>(ms * 1000)}, std::move(aktion));
  }
  double jetzt_ms() const { return desk->clock().now().count() / 1000.0; }

  // Only a safety net against a hang, never a budget the frame must meet.
  static bool bis(const std::function<bool()>& bedingung) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!bedingung()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // Live windows of the frame's classes, in creation order.
  std::vector<Hwnd> rahmenfenster() const {
    const auto state = desk->state();
    std::lock_guard guard(state->mutex);
    std::vector<Hwnd> fenster;
    for (const auto& [h, w] : state->windows)
      if (w.alive && w.class_name.starts_with(u"QuorvelZielrahmen")) fenster.push_back(h);
    return fenster;
  }
  bool sichtbar(Hwnd h) const { return platform::window_api()->is_window_visible(h).value; }
  int sichtbare_rahmenfenster() const {
    int n = 0;
    for (const Hwnd h : rahmenfenster()) n += sichtbar(h);
    return n;
  }

  // Windows this process made since the test began: the frames'.
  std::size_t erzeugte_fenster() const {
    std::size_t n = 0;
    for (const auto& e : desk->trace().of_kind("window")) n += e.detail == "created";
    return n;
  }

  Bestand bestand() const {
    auto& gui = *desk->gui();
    return {gui.gdi_objects(), gui.classes(), gui.win_event_hooks(), gui.waitables(), rahmenfenster().size()};
  }

  std::vector<std::string> zeilen() const {
    std::lock_guard guard(zeilen_lock_);
    return zeilen_;
  }

  std::shared_ptr<Desktop> desk = std::make_shared<Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  Hwnd feld = 0;
  Bestand leer{};

 private:
  mutable std::mutex zeilen_lock_;
  std::vector<std::string> zeilen_;
};

}  // namespace quorvel::zielrahmen::testumgebung
