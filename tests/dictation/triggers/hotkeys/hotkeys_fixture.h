#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/sim/desktop.h"
#include "qt_app.h"

namespace quorvel::hotkeys::test {

// The listener on the simulated desktop's hooks and virtual clock; its
// signals arrive queued on the test's thread, as on the interface thread.
class HotkeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { quorvel::testing::qt_app<QCoreApplication>(); }

  HotkeysTest() { desk.user_activates(desk.add_window({})); }
  ~HotkeysTest() override { hk.reset(); }

  Umgebung umgebung() {
    Umgebung u;
    u.input = eingabe ? eingabe : desk.input();
    u.clock = desk.state()->clock;
    u.tap_beginnt = [this] {
      std::lock_guard guard(tap_mutex);
      ++taps_begonnen;
    };
    u.tap_endet = [this] {
      std::lock_guard guard(tap_mutex);
      ++taps_beendet;
      tap_cv.notify_all();
    };
    return u;
  }

  GlobalHotkeys& mache(const std::string& ptt, const std::string& tog, bool starten = true) {
    hk = std::make_unique<GlobalHotkeys>(ptt, tog, umgebung());
    auto merke = [this](std::string s) { return [this, s] { signale.push_back(s); }; };
    QObject::connect(hk.get(), &GlobalHotkeys::ptt_pressed, &empfaenger, merke("ptt_pressed"));
    QObject::connect(hk.get(), &GlobalHotkeys::ptt_released, &empfaenger, merke("ptt_released"));
    QObject::connect(hk.get(), &GlobalHotkeys::toggle, &empfaenger, merke("toggle"));
    QObject::connect(hk.get(), &GlobalHotkeys::storm_detected, &empfaenger, merke("storm"));
    QObject::connect(hk.get(), &GlobalHotkeys::zusatz_gedrueckt, &empfaenger,
                     [this](const QString& n) { signale.push_back("zusatz+ " + n.toStdString()); });
    QObject::connect(hk.get(), &GlobalHotkeys::zusatz_losgelassen, &empfaenger,
                     [this](const QString& n) { signale.push_back("zusatz- " + n.toStdString()); });
    QObject::connect(hk.get(), &GlobalHotkeys::erkannt, &empfaenger, [this](const QString& was, bool an) {
      signale.push_back("erkannt " + was.toStdString() + (an ? " an" : " aus"));
    });
    if (starten) hk->start();
    return *hk;
  }

  // The signals that arrived since the last call.
  std::vector<std::string> abholen() {
    QCoreApplication::sendPostedEvents();
    return std::exchange(signale, {});
  }
  // Only the signals that are not the settings page's feedback.
  std::vector<std::string> ohne_erkannt() {
    std::vector<std::string> s;
    for (auto& e : abholen()) {
      if (!e.starts_with("erkannt")) s.push_back(e);
    }
    return s;
  }

  void druck(std::uint16_t vk) { desk.user_key(vk, true); }
  void los(std::uint16_t vk) { desk.user_key(vk, false); }
  void tipp(std::uint16_t vk) {
    druck(vk);
    los(vk);
  }
  void warte(double s) { desk.clock().advance(platform::Micros(static_cast<long>(s * 1e6))); }

  // Waits for our own Ctrl taps to have been sent.
  void taps_abwarten(int n) {
    std::unique_lock lock(tap_mutex);
    tap_cv.wait(lock, [&] { return taps_beendet >= n; });
  }
  int begonnen() {
    std::lock_guard guard(tap_mutex);
    return taps_begonnen;
  }

  platform::sim::Desktop desk;
  std::shared_ptr<platform::InputApi> eingabe;  // none: the desktop's own
  QObject empfaenger;
  std::vector<std::string> signale;
  std::unique_ptr<GlobalHotkeys> hk;
  std::mutex tap_mutex;
  std::condition_variable tap_cv;
  int taps_begonnen = 0;
  int taps_beendet = 0;
};

using Signale = std::vector<std::string>;

inline Signale operator+(Signale a, const Signale& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline constexpr std::uint16_t F5 = 0x74, F6 = 0x75, F7 = 0x76, F8 = 0x77;

}  // namespace quorvel::hotkeys::test
