#pragma once

#include <string>
#include <vector>

#include "sessions/sitzung/sitzung.h"

// The recording process: one session recorded in a process of its own that
// outlives the application. It connects back to the application that
// started it, takes the session parameters over that connection (the owner
// key never stands on a command line), publishes where a later application
// finds it (aufnahme.json) and records on alone when the application goes.
namespace quorvel::sitzung_kind {

// The role's entry: `argv` are the arguments after the executable, the
// switch included. Answers the exit code: 0 done, 2 a wrong call or no
// start command, 3 the session did not start. `vorgabe` replaces the
// session's sources and clocks in tests.
int kind_main(const std::vector<std::string>& argv, const sitzung::SitzungOptionen& vorgabe = {});

}  // namespace quorvel::sitzung_kind
