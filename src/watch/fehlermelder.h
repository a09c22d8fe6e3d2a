#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The error reporter's queue side: places of the program's own code, and
// report identifiers queued in `fehler_ausstehend.json` for the sending side,
// which sends nothing without the user's diagnostic consent. An identifier
// carries codes and places only, never a path or a message text.
namespace quorvel::fehlermelder {

// The place of one stack frame of the program's own code,
// "<module stem>.<function>:<line>"; the empty text for any other frame.
std::string stelle(std::string_view datei, std::string_view funktion, int zeile);

// A demangled function's own name, without scope, template arguments,
// parameters or blanks: "quorvel::qtwache::melde(std::string_view, int)"
// gives "melde".
std::string funktionsname(std::string_view name);

// Whether a source path belongs to the program's own code.
bool eigene_datei(std::string_view datei);

// Whether `kennung` keeps the receiving server's form rule.
bool kennung_ok(std::string_view kennung) noexcept;

// Queues `kennung` (counting one that is queued already) and wakes the
// writer; refuses an identifier that breaks the server's form rule with a
// warning. Returns at once; true when queued. Never raises.
bool melden(std::string_view kennung, const std::map<std::string, double>& zahlen = {}) noexcept;

// The short report of an error that a collective code ("D-401", "E-901")
// stands for: "ausnahme:", the code without hyphens, ":" and the error's
// class, never its text. C++ errors carry no call chain of their throw, so
// the report names no place. Each error object is reported once: false for
// none, for one reported already (also when its report was refused), else
// what `melden` answers. Never raises.
bool melden_ausnahme_kurz(std::string_view code, std::exception_ptr fehler) noexcept;

// One frame of a call chain: source path, function, line.
struct Rahmen {
  std::string datei;
  std::string funktion;
  int zeile = 0;
};

// The frames of a call chain written one a line as
// `File "<path>", line <n>, in <function>` (outermost first); other lines
// are skipped.
std::vector<Rahmen> rahmen_aus_text(std::string_view text);

// The place of the innermost own frame of a call chain given outermost
// first; the empty text when none is own.
std::string eigene_stelle(const std::vector<Rahmen>& kette) noexcept;

// The end code of a dictation as "diktat:<code>"; nothing for success
// ("D-000") or an empty code. What `melden` answers, else false.
bool melden_diktat(std::string_view code) noexcept;

// An error that escaped to the crash nets: "prog:<class>" and, when one is
// own, ":" and the innermost own place of its call chain. `hinweis` asks for
// the in-app notice as well (false when the crash window follows for this
// error). The error's text is never used. What `melden` answers.
bool melden_ausnahme(std::string_view klasse, const std::vector<Rahmen>& kette, bool hinweis = true) noexcept;

// One section of an identifier made of any name: split at underscores,
// later pieces capitalised, everything but ASCII letters and digits removed,
// at most `laenge` characters ("_apply_leaderboard_home" gives
// "applyLeaderboardHome").
std::string teil(std::string_view text, std::size_t laenge = 40);

// What the hang watchdog left in crash.log during a run.
struct HaengerFund {
  std::optional<long long> haenger_anzahl;
  std::optional<long long> haenger_s;
  std::optional<std::string> gui_stelle;
  bool operator==(const HaengerFund&) const = default;
};

// The hang headers of crash.log from `seit_ts` on (seconds since the epoch,
// less 5 s; 0 takes all): how many, the seconds of the last, and the
// interface thread's innermost own place in the stacks after it. Never
// raises; an unreadable file finds nothing.
HaengerFund haenger_stelle(const std::filesystem::path& crash_log, double seit_ts) noexcept;

// What the last fault dump of crash.log says: the crashed thread's
// innermost own place, whether it was collecting garbage, and the interface
// thread's innermost own place.
struct AbsturzFund {
  std::optional<std::string> stelle;
  std::optional<std::string> gui_stelle;
  std::optional<int> gc;
  bool operator==(const AbsturzFund&) const = default;
};

// The last fault dump of crash.log, unless the stamp before it lies more
// than 5 s before `seit_ts` (0: no limit). Never raises.
AbsturzFund absturz_stelle(const std::filesystem::path& crash_log, double seit_ts) noexcept;

// Queues the reports of the start report's crash record: the crash itself
// with its numbers, and the own places crash.log names. Never raises.
void melden_absturz(const nlohmann::ordered_json& ergebnis,
                    const std::optional<std::filesystem::path>& crash_log = std::nullopt) noexcept;

// Where the queue lives: `appdata`/fehler_ausstehend.json instead of the
// app data folder's (tests; read again at the next use).
bool einrichten(const std::filesystem::path& appdata) noexcept;
// Drops every queued report (the diagnostic consent was switched off); the
// file then holds an empty queue.
void leeren() noexcept;
// Writes the queue, stops the writer and the sender within their bounds
// and forgets the loaded queue (quit sequence).
void beenden() noexcept;
// Waits until the writer has stored every change made so far.
void sichern() noexcept;

struct Ausstehend {
  std::string kennung;
  std::int64_t anzahl = 1;
  std::map<std::string, double> zahlen;
  double erste = 0;
  double letzte = 0;
  std::string konto;
};
std::vector<Ausstehend> ausstehend();

// Sending: at most twelve identifiers a round, the oldest first, only
// while an account is signed in with diagnostic consent and only what was
// collected under that account after the consent. Returns how many went.
int runde() noexcept;
// At start: wakes the sender when reports are pending.
void jetzt_senden() noexcept;
// Whether the send gate is open: signed in, a token held, consent allowed.
bool _darf() noexcept;

// The clocks of the queue and the sender (tests: a virtual one). `schlafen`
// waits the seconds given or until `halt`; false when stopped.
struct Takt {
  std::function<double()> wand;
  std::function<bool(double, std::stop_token)> schlafen;
};
void set_takt(Takt takt);

// The folder that counts as the program's own code (default: the source tree
// the program was built from).
void set_eigener_ordner(std::string ordner);

}  // namespace quorvel::fehlermelder
