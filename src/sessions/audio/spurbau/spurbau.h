#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

// What every live track of a session does the same way, whatever it hears:
// a worker thread of its own that opens its source, builds the track from
// it until the source fails or goes, opens it again after a pause, and at
// the end fills the track with silence up to the session's length, so that
// every track of a session is as long as the session. A track says how it
// opens, builds and closes; this part owns the thread, the start and stop
// handshake, the retries and the filling.
namespace quorvel::spurbau {

// A block converter: takes source frames, gives frames at the target rate;
// `final` flushes what it holds back.
using Wandler = std::function<std::vector<float>(std::span<const float> block, bool final)>;

// The converter from `quelle_rate` to `ziel_rate` with `kanaele` interleaved
// channels: the dictation's own resampler where the target is its rate in
// mono, so a session track and a dictation of the same sound agree.
Wandler wandler_fuer(int quelle_rate, int ziel_rate, int kanaele);

// Calls `gib(k)` for pieces of at most `stueck` frames that add up to `n`.
void in_stuecken(std::int64_t n, std::int64_t stueck, const std::function<void(std::int64_t)>& gib);

// Frames a track at `rate` holds after `dauer` ticks of 100 ns (floor).
std::int64_t rahmen_in(std::int64_t dauer, int rate);

struct Konstanten {
  const char* log_kanal;
  const char* faden_name;   // fits the system's 15 bytes
  const char* fehler_text;  // the log line's start for a failed run
  const char* abbruch_text; // the log line's start for a worker that ended on an error
  double takt_s;            // one step of the worker
  double neuversuch_s;      // pause before the next opening
  int stille_stueck_s;      // silence is handed over in pieces of this length
};

class Spurbau {
 public:
  Spurbau(const Spurbau&) = delete;
  Spurbau& operator=(const Spurbau&) = delete;

  bool laeuft() const { return gestartet_ && !beendet_; }

 protected:
  // The track's counters the skeleton keeps: frames handed to the owner,
  // failed openings and runs, openings after the first.
  struct Zaehler {
    std::atomic<std::int64_t>& ausgabe;
    std::atomic<std::int64_t>& fehlversuche;
    std::atomic<std::int64_t>& wieder_geoeffnet;
  };

  Spurbau(Konstanten k, Zaehler z) : k_(k), z_(z) {}
  // A track's destructor calls `beenden()` first: the worker calls into the
  // track, so it must be gone before the track's members are.
  virtual ~Spurbau() = default;

  // True only for the first call: a track starts once.
  bool erstmals() { return !gestartet_.exchange(true); }
  // Starts the worker and waits until the first opening has been told.
  // Raises `zu_spaet()` when it is not told within `warte_s`, or the first
  // opening's error when `offen()` says nothing opened; stops first.
  void starte(double warte_s, const std::function<std::exception_ptr()>& zu_spaet);
  // From the worker itself only asks it to end; otherwise waits for it at
  // most 5 s (the bound is the caller's only).
  void stoppe() noexcept;
  // Ends and joins the worker without a bound.
  void beenden() noexcept;

  // The track's own steps, called on the worker.
  // Before the first opening; an error ends the worker without a track.
  virtual void anfangen() {}
  // The session clock (100 ns ticks) and the worker's sleep.
  virtual std::int64_t jetzt() = 0;
  virtual void schlafe(double sekunden) = 0;
  // Opens and starts the source: null, or the error of an opening that
  // failed in a way worth another try (the source closed again). Anything
  // it raises ends the worker.
  virtual std::exception_ptr oeffne() = 0;
  // Whether the opening the worker told about gave a source.
  virtual bool offen() const = 0;
  // Builds the track from the open source until it fails, goes or is halted.
  virtual void strecke(std::int64_t anfang) = 0;
  virtual void schliesse() noexcept = 0;
  // Hands `n` frames of silence to the owner (counting them in `ausgabe`).
  virtual void stille_geben(std::int64_t n) = 0;
  virtual void aufhoeren() noexcept {}

  // The target rate the filling counts in.
  virtual int ziel_rate() const = 0;

  // Sleeps in steps, waking for a halt.
  void warte(double sekunden);
  bool halt() const { return halt_; }
  void setze_fehler(std::exception_ptr e);
  std::exception_ptr fehler() const;
  // Where the track starts on the session clock; set before the first opening.
  void setze_anfang(std::optional<std::int64_t> anfang) { wunsch_anfang_ = anfang; }

  mutable std::mutex lage_;  // the skeleton's error, and what tracks keep beside it

 private:
  void lauf();
  void auffuellen(std::int64_t anfang);
  void offen_melden();

  Konstanten k_;
  Zaehler z_;
  std::optional<std::int64_t> wunsch_anfang_;
  std::exception_ptr fehler_;

  std::mutex signal_lock_;
  std::condition_variable signal_;
  bool gemeldet_ = false;
  std::atomic<bool> halt_{false};
  std::atomic<bool> gestartet_{false};
  std::atomic<bool> beendet_{false};
  std::mutex join_lock_;
  std::atomic<std::thread::id> faden_id_{};
  std::jthread faden_;
};

}  // namespace quorvel::spurbau
