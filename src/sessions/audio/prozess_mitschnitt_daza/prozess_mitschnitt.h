#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sessions/audio/desktop_audio/quelle.h"

// The PC's sound without one process tree, or of one process tree only, on
// the sound server: one monitor stream per program stream whose process
// lies inside (or outside) the tree, summed by a pump thread of its own; a
// program that starts playing joins at the next poll. Bound to no output.
namespace quorvel::platform::pulse {
class Verbindung;
}

namespace quorvel::prozess_mitschnitt_daza {

// Whether `pid` is `wurzel` or one of its descendants (by /proc).
bool im_baum(std::uint32_t pid, std::uint32_t wurzel);

struct ProzessWunsch {
  std::uint32_t pid = 0;
  bool ausschliessen = true;  // true: everything but the tree; false: only it
  int rate = 48000;
  int kanaele = 2;
};

class ProzessMitschnitt : public desktop_audio::Mitschnitt {
 public:
  // Raises MitschnittFehler when the server does not answer.
  ProzessMitschnitt(std::shared_ptr<platform::pulse::Verbindung> v, const ProzessWunsch& wunsch);
  ~ProzessMitschnitt() override;

  desktop_audio_daza::QuellFormat format() const override;
  std::string name() const override { return "Prozess-Loopback"; }
  std::string geraet() const override { return {}; }
  bool endpunktfrei() const override { return true; }
  void start() override;
  std::vector<desktop_audio_daza::Paket> lies() override;
  // Halts the pump and waits for it at most `stopp_frist` (2 s); the pump
  // ends within a step or a server call's own deadline and is joined here
  // when it did in time, else in frei().
  void stop() noexcept override;
  // Joins the pump whatever it takes, then releases the streams: never
  // while the pump may still read them.
  void frei() noexcept override;

  // Program streams being captured now (for tests).
  std::size_t stroeme() const;
  // Whether the pump has been joined (for tests).
  bool verbunden() const;

  // Test seams: the caller's bound in stop(), and a call at the top of every
  // pump step (to hold the pump up).
  void setze_stopp_frist(std::chrono::milliseconds f) { stopp_frist_ = f; }
  void setze_schritt(std::function<void()> f) { schritt_ = std::move(f); }

 private:
  struct Strom;
  void pumpe(std::stop_token halt);
  void abgleichen();

  std::shared_ptr<platform::pulse::Verbindung> v_;
  ProzessWunsch wunsch_;
  mutable std::mutex lock_;
  std::condition_variable_any wecker_;
  std::vector<std::unique_ptr<Strom>> stroeme_;  // the pump's only
  std::vector<desktop_audio_daza::Paket> fertig_;
  std::exception_ptr fehler_;
  std::size_t anzahl_ = 0;
  std::chrono::milliseconds stopp_frist_{2000};
  std::function<void()> schritt_;
  std::mutex join_lock_;  // one caller waits and joins
  std::condition_variable ende_;
  bool beendet_ = false;  // under lock_
  std::jthread faden_;
};

}  // namespace quorvel::prozess_mitschnitt_daza
