#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The delivery balance: characters handed in for delivery (`soll`) against
// characters whose arrival the target confirmed (`ist`), and the verdict
// that closes every dictation with it. A difference is never a detail: it
// blocks the dictation with a named reason and a sentence for the user, so
// no rest can disappear without a word. Counts are Unicode code points.
namespace quorvel::injector {

// The reasons in `grund` ("" while nothing is wrong). The dictation journal
// turns passwortfeld, zwischenablage, gescheitert, rechte and streng into its
// codes.
inline const std::string GRUND_PASSWORTFELD = "passwortfeld";
inline const std::string GRUND_ZWISCHENABLAGE = "zwischenablage";
inline const std::string GRUND_GESCHEITERT = "gescheitert";
inline const std::string GRUND_RECHTE = "rechte";
inline const std::string GRUND_STRENG = "streng";
inline const std::string GRUND_RECHTSBESTAETIGUNG = "rechtsbestaetigung";
inline const std::string GRUND_ZIEL_GEWECHSELT = "ziel_gewechselt";

// `{ist}` and `{soll}` are filled from the balance.
inline const std::string MELDUNG_UNVOLLSTAENDIG =
    "Es kamen nur {ist} von {soll} Zeichen im Fenster an. Dein Text ist nicht verloren: er steht "
    "vollständig in Quorvel unter „Letztes Diktat“ und lässt sich dort kopieren.";
inline const std::string MELDUNG_RECHTE =
    "Von deinem Text sind nur {ist} von {soll} Zeichen im Fenster angekommen. Das Fenster, in das "
    "du diktiert hast, läuft mit höheren Rechten als Quorvel. Starte Quorvel als Administrator, "
    "dann klappt es. Dein Text steht so lange vollständig in Quorvel unter „Letztes Diktat“.";

// The balance of one dictation. Only the delivery that holds the process's
// delivery gate counts into it; the controller and the next delivery read it
// from other threads.
struct Zustellbilanz {
  std::atomic<std::int64_t> soll{0};
  std::atomic<std::int64_t> ist{0};
  std::atomic<bool> geprueft{false};

  // A negative count counts as 0; nothing is ever taken off.
  void gefordert(std::int64_t n);
  void zugestellt(std::int64_t n);
  std::int64_t fehlend() const;  // never below 0
  bool stimmt() const;
  // "Zustellbilanz(ist/soll)", for log lines.
  std::string text() const;
};

// The process's current balance, shared by every injector object.
std::shared_ptr<Zustellbilanz> _bilanz();
// Starts the balance of a new delivery ("insert", "strom"), logging a
// replaced one that demanded characters and was never checked, and clears
// the outage reason.
std::shared_ptr<Zustellbilanz> _neue_bilanz(const std::string& grund = "");

// The first outage reason of the current dictation stays: what follows it
// is a consequence, not the cause.
void _merke_ausfall(const std::string& grund);
std::string _letzter_ausfall();
// The stop text of an output path for a pickup status other than "ja"; a
// rights barrier is also recorded as the outage reason.
std::string _ausfalltext(const std::string& status);

// The first path switch of a dictation, by display names; `genommen` is
// empty when forced-path mode refused the switch.
struct Abweichung {
  std::string gewaehlt;
  std::string genommen;
  std::string grund;
  bool operator==(const Abweichung&) const = default;
};

// What the controller reads after a delivery, and the one place that marks
// a dictation as not (fully) delivered. The injector object is one.
class Zustellausgang {
 public:
  bool blocked = false;
  std::string grund;
  std::string meldung;
  std::shared_ptr<Zustellbilanz> bilanz = _bilanz();
  std::optional<Abweichung> abweichung;
  bool rest_in_ablage() const { return _rest_in_ablage; }

  // The part that did not arrive lies in the clipboard, one paste away.
  bool rest_liegt_in_ablage() const { return _rest_in_ablage; }
  // Read by the controller's judge of a dictation without output.
  bool salat() const { return _salat; }
  bool kein_ziel() const { return _kein_ziel; }

 protected:
  bool _rest_in_ablage = false;  // the rest lies in the clipboard and nothing will overwrite it
  bool _salat = false;           // the garbled-text guard held the dictation back
  bool _kein_ziel = false;       // no target window: the text went the rescue way

  void _blockiere(const std::string& grund);
  // Closes the balance; returns the characters missing (0: all arrived).
  // May run more than once per dictation; each run logs again.
  std::int64_t _pruefe_bilanz();
};

}  // namespace quorvel::injector
