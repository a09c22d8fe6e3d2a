#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/rueckgabe_laeufer.h"
#include "dictation/triggers/zwischenablage/rueckgabe.h"
#include "sim_desktop.h"

// The clipboard scene of the injector's tests: the simulated desktop with
// its clipboard behind the read and the write-back interface, the delivery
// log and the late sentences caught, and every hand-back job ended before
// the desktop goes. A job's wait moves the virtual clock by itself, so a
// scene that acts after an order within the delay holds the runner
// (RueckgabenAngehalten) until it is set.
namespace quorvel::injector::testing {

class AblageSzene : public quorvel::testing::SimDesktopTest {
 protected:
  AblageSzene() {
    zwischenablage::setze_schnittstelle(std::make_shared<zwischenablage::WindowsAblage>(desk.clipboard()));
    zwischenablage::setze_schreib_schnittstelle(
        std::make_shared<zwischenablage::WindowsAblageRueckgabe>(desk.clipboard(), desk.windows()));
    setze_protokoll([this](const std::string& zeile) {
      std::lock_guard guard(mutex_);
      zeilen_.push_back(zeile);
    });
    setze_spaetmeldung([this](const std::string& satz) {
      std::lock_guard guard(mutex_);
      meldungen_.push_back(satz);
    });
  }

  ~AblageSzene() override {
    rueckgaben_abwarten();
    setze_spaetmeldung({});
    setze_protokoll({});
    zwischenablage::setze_schreib_schnittstelle(nullptr);
    zwischenablage::setze_schnittstelle(nullptr);
  }

  std::vector<std::string> zeilen() {
    std::lock_guard guard(mutex_);
    return zeilen_;
  }
  // The lines that begin with `anfang`.
  std::vector<std::string> zeilen(const std::string& anfang) {
    std::vector<std::string> treffer;
    for (const auto& z : zeilen()) {
      if (z.rfind(anfang, 0) == 0) treffer.push_back(z);
    }
    return treffer;
  }
  std::vector<std::string> meldungen() {
    std::lock_guard guard(mutex_);
    return meldungen_;
  }

  // A program of the user's that puts `items` on the clipboard.
  void kopiert(const std::vector<platform::sim::ClipItem>& items) {
    ASSERT_TRUE(desk.program_copy(quelle, items));
  }
  // The same, `nach` from now on the virtual clock.
  void kopiert_nach(platform::Micros nach, std::vector<platform::sim::ClipItem> items) {
    desk.clock().schedule_after(nach, [this, items] { desk.program_copy(quelle, items); });
  }

  platform::Hwnd quelle = desk.add_window({.class_name = "Quelle"});
  platform::Pid fremd = desk.add_process({});

 private:
  std::mutex mutex_;
  std::vector<std::string> zeilen_;
  std::vector<std::string> meldungen_;
};

}  // namespace quorvel::injector::testing
