#pragma once

#include <string>
#include <vector>

#include "app/anlauf/modul.h"

// The interactive start: crash nets, single-instance guard, clean-up after
// earlier runs, the Qt application with its watchdogs, settings, splash and
// look, the version gate, the controller, the first window, the hand-over to
// the native starter and the event loop. Runs once, on the thread that
// becomes the interface thread.
namespace quorvel::start {

inline constexpr const char* CODE_LAEUFT_SCHON = "S-201";
inline constexpr const char* CODE_FERNGESPERRT = "S-102";

// The exit code: 0 for the two orderly early ends (another instance runs,
// this version is blocked), else the event loop's; 1 when an error escaped.
// `argc` and `argv` must outlive the call (the Qt application keeps them).
// The start program's application and splash in `uebergabe` are used in
// place of new ones; the splash is this call's to close.
int main_start(int& argc, char** argv, const anlauf::Uebergabe& uebergabe = {});

// Whether the command line carries Windows' restart argument.
bool nach_absturz_flag(const std::vector<std::string>& argv) noexcept;

// The start's note of a blocked version.
std::string ferngesperrt_text(const std::string& version);

}  // namespace quorvel::start
