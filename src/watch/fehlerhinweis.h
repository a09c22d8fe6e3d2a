#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// In-app error notices, each with the offer to send exactly its one report
// ("Fehler melden"). Plain logic: the interface registers an observer and a
// sender, reads the notice due with `aktuell` and answers with `melden` or
// `schliessen`. Braked: at most five notices a run, 20 s apart, three
// waiting; each identifier once a run. Nothing is stored.
namespace quorvel::fehlerhinweis {

struct Hinweis {
  std::string kennung;
  std::string code;
  // Already translated; only shown, never sent.
  std::string text;
  // A key the interface translates itself.
  std::string schluessel;
  // Whether "Fehler melden" is offered; fixed when the notice was accepted.
  bool senden = false;
  // "offen", "laeuft", "gesendet" or "spaeter".
  std::string status = "offen";
};

inline constexpr int MAX_JE_SITZUNG = 5;
inline constexpr double MIN_ABSTAND_S = 20.0;
inline constexpr std::size_t MAX_WARTEND = 3;
inline constexpr std::size_t MAX_TEXT = 240;

// The completion of one report: true when it arrived.
using Fertig = std::function<void(bool)>;
// Carries one report text; true when under way (then `fertig` follows once,
// from any thread); returns at once.
using Sender = std::function<bool(const std::string& bericht, Fertig fertig)>;

// Replaces both registrations; without arguments removes them.
void anmelden(std::function<void()> beobachter = {}, Sender sender = {});

// Queues the notice. True when it will be shown. Never raises, never
// blocks; any thread.
bool zeigen(const std::string& code, const std::string& text = "", bool senden_anbieten = true,
            const std::optional<std::string>& kennung = std::nullopt, const std::string& schluessel = "") noexcept;

// A copy of the notice due now (the oldest waiting), or none.
std::optional<Hinweis> aktuell();
// "Fehler melden" for this one notice: true when its report is under way.
bool melden(const std::string& kennung);
// Discards the notice, or clears it away after it was sent.
bool schliessen(const std::string& kennung);
// `senden` true: `melden`; otherwise `schliessen`, answering false.
bool antwort(const std::string& kennung, bool senden);
// Back to a fresh run; the registrations stay.
void zuruecksetzen();

// The report text of a notice: "Fehlerhinweis: <kennung>[ (<code>)]".
std::string berichtstext(const Hinweis& h);

// Test seams: the monotonic clock of the interval brake; taking the waiting
// notices; forgetting the run's notices.
void set_uhr(std::function<double()> uhr);
std::vector<Hinweis> abholen();
void vergessen();

}  // namespace quorvel::fehlerhinweis
