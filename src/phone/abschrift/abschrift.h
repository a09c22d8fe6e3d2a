#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "phone/ablage/ablage.h"

// Background transcription of stored phone notes: one worker takes note ids
// from a queue, decodes the audio, cuts it into pieces of about 30 s at quiet
// spots and recognises piece by piece, each under the recognition lock taken
// with secondary priority, so a dictation always gets through between two
// pieces. A watchdog ends a hanging recognition (putting a fresh worker in
// place) and picks up notes nobody queued. Every thread belongs to this
// object's shared state and is joined with a bound when it ends.
// Qt-free; may include core and the phone modules, never app.
namespace quorvel::handy::abschrift {

inline constexpr const char* KEINE_SPRACHE = "Keine Sprache erkannt";
inline constexpr double STUECK_SEKUNDEN = 30.0;
inline constexpr double SUCHFENSTER_SEKUNDEN = 3.0;
inline constexpr std::size_t RAHMEN = 1600;
inline constexpr double ERKENNUNG_ZEIT = 600.0;
inline constexpr double VERWAIST_ZEIT = 120.0;
inline constexpr double WACHE_TAKT = 5.0;

// The recognition lock's secondary door, as the controller hands it down.
class Sperre {
 public:
  virtual ~Sperre() = default;
  // Never blocks; true obliges one release.
  virtual bool acquire_nachrang() = 0;
  virtual void release() = 0;
};

// One piece of mono float samples at 16 kHz to text; none counts as empty.
using Erkenne = std::function<std::optional<std::string>(std::span<const float>)>;

struct Optionen {
  std::function<bool()> diktat_aktiv{};
  std::shared_ptr<Sperre> sperre{};
  std::function<void()> bei_aenderung{};
  double stueck_sekunden = STUECK_SEKUNDEN;
  double warte_sekunden = 0.5;
  double max_sekunden = 1200;
  std::function<std::string(const std::string&)> aufbereite{};
  double erkennung_zeit = ERKENNUNG_ZEIT;
  double verwaist_zeit = VERWAIST_ZEIT;
  std::function<double()> uhr{};  // monotonic seconds
  // The decoder; the FFmpeg one unless a test passes its own.
  std::function<std::vector<float>(const std::filesystem::path&, double max_sekunden)> dekodiere{};
};

// Consecutive views that together are exactly `audio`; each cut in the
// middle of the quietest 0.1 s frame of the 3 s before the border.
std::vector<std::span<const float>> teile(std::span<const float> audio, double stueck_sekunden = STUECK_SEKUNDEN);

// The queue was stopped while a caller waited for its turn at the recogniser.
class Angehalten : public std::runtime_error {
 public:
  Angehalten() : std::runtime_error("Abschrift angehalten") {}
};

// A short stable name of an error's kind, never its text.
std::string kurzname(const std::exception_ptr& fehler);

class Abschrift {
 public:
  Abschrift(std::shared_ptr<ablage::Ablage> ablage, Erkenne erkenne, Optionen optionen = {});
  // Stops and joins every thread, waiting at most `ende_warte` for one still
  // inside a recognition.
  ~Abschrift();
  Abschrift(const Abschrift&) = delete;
  Abschrift& operator=(const Abschrift&) = delete;

  bool laeuft() const;
  // Starts the worker (and the watchdog where none runs) and queues every
  // waiting entry; the number queued, 0 while running.
  int start();
  // Asks the worker to end, waits at most `warte`; the entries stay as they
  // are, a note cut off stays waiting.
  void stop(double warte = 10.0);
  bool einreihen(const std::string& notiz_id);
  // The user's retry of a failed note.
  bool erneut(const std::string& notiz_id);

  // One piece through the queue's own recogniser, the way the queue does it:
  // after any running dictation, under the recognition lock's secondary
  // door, so other callers never compete with a dictation. Raises
  // Angehalten when the queue is stopped while waiting.
  std::optional<std::string> erkenne_nachrangig(std::span<const float> stueck);

  // One watchdog pass: the number of interventions.
  int pruefe();
  std::optional<std::string> aktuell() const;
  // Worker threads that exist now, including replaced ones still finishing.
  std::size_t faeden() const;

  // How long the destructor waits for a worker still in a recognition.
  double ende_warte = 2.0;

  struct Zustand;

 private:
  std::shared_ptr<Zustand> z_;
};

}  // namespace quorvel::handy::abschrift
