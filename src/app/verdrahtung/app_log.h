#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

// The two lines through which the dictation chain and the start write into
// quorvel.log: the program has no console. Neither raises, and neither tells
// its caller about a problem of the log file.
namespace quorvel::verdrahtung {

// "[----] <kontext>: <text>" (redacted) in quorvel.log of the app data folder.
void log_zeile(std::string_view kontext, std::string_view text = {}) noexcept;

// Records a caught failure without its message (provider, clipboard and
// recognition failures can carry dictated text or keys): the context, the
// type name and the place that caught it (file, line, function), under a
// six-digit identifier that is returned also when writing failed, so a
// user-visible text can name it. The place comes from the compiler, not
// from the debug information: an ordinary failure never loads the
// symboliser, which only reports that are really written (a crash, a
// report the user sends) need.
std::string log_internal(std::string_view kontext, std::exception_ptr fehler,
                         std::source_location ort = std::source_location::current()) noexcept;

// The identifier: BLAKE2s with a 3-byte digest over
// "<kontext>|<art>|<ort>|<ort>...", so it depends only on where and with what
// type a failure happened.
std::string fehler_kennung(std::string_view kontext, std::string_view art, const std::vector<std::string>& orte);

}  // namespace quorvel::verdrahtung
