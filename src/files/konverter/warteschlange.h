#pragma once

#include "files/konverter/ausfuehrung.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Converter jobs one after the other on one worker thread ("konverter"),
// every change of a job reported as an event through one callback. The
// callback comes from the worker for most events and from the calling
// thread for "eingereiht" and the cancel of a waiting job; an interface
// moves the events to its own thread.
namespace quorvel::konverter::warteschlange {

enum class Status { WARTET, LAEUFT, FERTIG, FEHLER, ABGEBROCHEN };
// "wartet", "laeuft", "fertig", "fehler", "abgebrochen".
std::string_view wert(Status s);
inline bool operator==(Status s, std::string_view text) { return wert(s) == text; }

struct Ereignis {
  std::string art;  // "eingereiht", "start", "fortschritt", "phase", "fertig", "fehler", "abgebrochen"
  std::string auftrag_id;
  double wert = 0.0;
  double gesamt = 0.0;
  texte::T meldung;
  std::optional<ausfuehrung::Ergebnis> ergebnis;
  texte::T phase;
};

struct Eintrag {
  ausfuehrung::Auftrag auftrag;
  Status status = Status::WARTET;
  double fortschritt = 0.0;
  texte::T meldung;
  std::optional<ausfuehrung::Ergebnis> ergebnis;
  fehler::Abbruch abbruch;
  std::string phase;  // the plain text of the last phase
};

using EreignisFn = std::function<void(const Ereignis&)>;
using Umwandler = std::function<ausfuehrung::Ergebnis(const ausfuehrung::Auftrag&, const ausfuehrung::Fortschritt&,
                                                      const fehler::Abbruch&)>;

class Warteschlange {
 public:
  // Starts no thread; the first job does. Without `umwandler` jobs run
  // through ausfuehrung::umwandeln.
  explicit Warteschlange(EreignisFn ereignis = {}, Umwandler umwandler = {});
  // Ends the queue as beenden() does.
  ~Warteschlange();
  Warteschlange(const Warteschlange&) = delete;
  Warteschlange& operator=(const Warteschlange&) = delete;

  // Answers the job's id. "K-ENDE" after beenden, "K-DOPPELT" while a job of
  // that id waits or runs; both change nothing and send nothing.
  std::string hinzufuegen(const ausfuehrung::Auftrag& auftrag);
  // True when the job waited or ran; a waiting one ends at once.
  bool abbrechen(const std::string& auftrag_id);
  void alle_abbrechen();
  // For closing: no more jobs, every job cancelled, then up to `warten`
  // seconds for the worker (not when called on the worker itself). After
  // it no event is sent any more.
  void beenden(double warten = 10.0);

  std::optional<Eintrag> eintrag(const std::string& auftrag_id) const;
  std::vector<Eintrag> eintraege() const;
  double gesamtfortschritt() const;
  // Whether the queue became idle (nothing waits, nothing runs) in time.
  bool warte_bis_fertig(std::optional<double> timeout = std::nullopt) const;
  // Drops the finished, failed and cancelled entries.
  void aufraeumen();

  struct Zustand;

 private:
  std::shared_ptr<Zustand> z_;
  std::jthread faden_;
};

}  // namespace quorvel::konverter::warteschlange
