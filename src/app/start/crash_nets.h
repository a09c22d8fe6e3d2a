#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <string>

#include "app/anlauf/anwendung.h"
#include "app/start/fehler.h"

// The nets for errors nobody handled: on the interface thread (the start and
// every event handler, through NetzApplication) and on worker threads (which
// run their work through im_faden). Each error goes to the error reporter,
// into crash.log as one block, to standard error, and, once per process, into
// the crash window with A-105. The nets never end the process.
namespace quorvel::start {

inline constexpr const char* CODE_PROGRAMMFEHLER = "A-105";

// The application object whose event delivery hands escaping errors to the
// interface net and lets the event loop go on.
class NetzApplication : public anlauf::StartApplication {
 public:
  NetzApplication(int& argc, char** argv);
};

// The interface net as the event delivery calls it: sets it on an
// application the start program made.
void netz_einhaengen(anlauf::StartApplication& app) noexcept;

void install_crash_handler() noexcept;
// The interface thread's net (also the start sequence's).
void hook(const Fehler& fehler) noexcept;
void report(const Fehler& fehler) noexcept;

// Runs `arbeit` as a worker thread's body: an error that escapes it goes to
// report and ends only that work.
void im_faden(const std::function<void()>& arbeit) noexcept;

// The block appended to crash.log: separator, time line, full report.
std::string absturz_block(const Fehler& fehler);

// No window may open in a test or measurement run.
bool absturzfenster_erlaubt() noexcept;
// The send action of the crash window, or empty when nothing can send.
std::function<bool()> absturz_sendeweg(const std::string& code = CODE_PROGRAMMFEHLER) noexcept;
bool absturzfenster_qt(const std::string& titel, const std::string& text, const std::string& protokoll,
                       const std::string& code = CODE_PROGRAMMFEHLER) noexcept;
// Shows the notice without waiting for it to be closed. True when shown or
// when windows are not allowed; false when Qt failed.
bool flacher_hinweis(const std::string& titel, const std::string& text, const std::string& code = {}) noexcept;
void zeige_absturz(const std::string& protokoll = {}) noexcept;
// Whether a crash window has been attempted in this process.
bool absturz_gezeigt() noexcept;
// Test seam: forget that a crash window was attempted.
void absturz_gezeigt_vergessen() noexcept;

// The crash drill: with QUORVEL_TEST_ABSTURZ set, a real access violation
// after that many seconds. Only in a development run.
void absturz_testhaken() noexcept;
// The delay of the drill for a raw value; nullopt when it does not act.
std::optional<double> testhaken_frist(const std::string& roh, bool gepackt);
// The line the armed drill writes: the delay in its shortest decimal form,
// always with a fractional part ("5.0", "0.25").
std::string testhaken_zeile(double sekunden);

}  // namespace quorvel::start
