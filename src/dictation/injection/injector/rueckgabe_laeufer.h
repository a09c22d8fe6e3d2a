#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/clock.h"

// The one owned job runner of the clipboard hand-backs. Jobs run one after
// the other on its thread, each waiting for its moment on the shutdown
// event, so an orderly end of the program hands back what is pending at
// once instead of losing it. Nothing is detached: the runner's thread is
// joined when the process ends.
namespace quorvel::injector {

inline constexpr double BEENDEN_WARTET_S = 2.0;

// Queues `arbeit` on the runner; when the runner's thread cannot be started
// the work runs in the calling thread instead (the clipboard exists once,
// so the caller pays the delay rather than give the hand-back up). Never
// fails. `wer` names the job in the log: "Text" or "Schnappschuss".
void _starte_rueckgabe(std::function<void()> arbeit, const std::string& wer);

// Waits on the shutdown event until the platform clock reaches `bis`; true
// when shutdown has started.
bool _warte_auf_beenden_bis(platform::Micros bis);
bool _warte_auf_beenden(double sekunden);
bool _beenden_gesetzt();

// Sets the shutdown event, so waiting jobs hand back now, waits for each job
// ordered so far at most max(0, warten_s) seconds, and clears the event
// again. Never fails.
void zwischenablage_zurueckgeben(double warten_s = BEENDEN_WARTET_S);

// A failure's kind and message, for the hand-backs' log lines.
std::string _fehlerbild(std::exception_ptr fehler);

// Where a hand-back that gave up tells the user (empty: the delivery log's
// late message, `_melde_spaet`, which reaches the receiver `setze_melder`
// installed).
using Spaetmeldung = std::function<void(const std::string&)>;
void setze_spaetmeldung(Spaetmeldung melder);
void _melde_rueckgabe_verloren();

// For tests: while one of these lives, the runner starts no job (unless the
// shutdown event is set), so a scene can be set on the virtual clock first.
class RueckgabenAngehalten {
 public:
  RueckgabenAngehalten();
  ~RueckgabenAngehalten();
  RueckgabenAngehalten(const RueckgabenAngehalten&) = delete;
  RueckgabenAngehalten& operator=(const RueckgabenAngehalten&) = delete;
};

// For tests: returns once every job ordered so far has ended.
void rueckgaben_abwarten();

}  // namespace quorvel::injector
