#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "files/eingaenge/explorer_umwandeln/anfrage.h"

// The collector of the headless conversion: the first process of one
// selection owns the channel and hands every request that arrives to its run;
// every later one hands its request over and ends. The collector receipts only
// what its run took, so a sender without receipt tries again or converts
// itself, and no file is left untaken.
namespace quorvel::eingaenge::explorer_umwandeln {

inline constexpr double QUITTUNG_S = 4.0;
inline constexpr double WARTE_AUF_NACHRICHT_S = 2.0;
inline constexpr int ABGABE_VERSUCHE = 40;
inline constexpr double ABGABE_PAUSE_S = 0.25;
inline constexpr double ABGABE_FRIST_S = 25.0;
inline constexpr std::size_t MAX_QUITTUNG = 16;
inline constexpr std::size_t MAX_BEDIENER = 64;

class Sammelstelle {
 public:
  using BeiAnfrage = std::function<bool(const Anfrage&)>;

  Sammelstelle(std::string name, BeiAnfrage bei_anfrage);
  // Closes and waits for its threads; each of them ends within its own
  // deadlines.
  ~Sammelstelle();
  Sammelstelle(const Sammelstelle&) = delete;
  Sammelstelle& operator=(const Sammelstelle&) = delete;

  const std::string& name() const { return name_; }
  // Takes the name and starts listening; false when another process holds
  // it or the system refuses. Once only.
  bool starten();
  // From now on nothing is receipted; the name is given up. Never fails.
  void schliessen() noexcept;

  // The owner's end of collecting: true, and closed for good, when nothing is
  // being taken at this moment, no request came in the last `nachlauf_s`
  // seconds and `fertig` still holds under the collector's lock; otherwise
  // it stays open.
  bool zu_wenn(double nachlauf_s, const std::function<bool()>& fertig);
  // Seconds on the monotonic clock of the last request that reached the run.
  double zuletzt() const;

  struct Zustand;

 private:
  std::string name_;
  std::shared_ptr<Zustand> z_;
};

// One hand-over attempt on a thread of its own: true only for the receipt
// "ok" within `quittung_s`; the attempt is given up after `quittung_s` + 2 s.
bool abgeben(const Anfrage& anfrage, const std::string& name, double quittung_s = QUITTUNG_S);
// The same on the calling thread, without the outer bound.
bool abgeben_roh(const Anfrage& anfrage, const std::string& name, double quittung_s = QUITTUNG_S);

struct AbgabeOptionen {
  int versuche = ABGABE_VERSUCHE;
  double pause_s = ABGABE_PAUSE_S;
  std::function<void(double)> schlaf;  // none: the plain sleep
  double frist_s = ABGABE_FRIST_S;
  double quittung_s = QUITTUNG_S;
};

// (true, none): handed over; (false, collector): this process collects;
// (false, none): neither worked, this process converts its own files alone.
std::pair<bool, std::unique_ptr<Sammelstelle>> sammeln_oder_abgeben(const Anfrage& anfrage, const std::string& name,
                                                                    Sammelstelle::BeiAnfrage bei_anfrage,
                                                                    const AbgabeOptionen& opt = {});

// The channel name behind a pipe name: the text itself, or for one too long
// for the system a short form derived from it.
std::string kanal_name(const std::string& pipe);

}  // namespace quorvel::eingaenge::explorer_umwandeln
