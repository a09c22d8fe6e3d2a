#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

// Where the errors caught in the shortcut hooks go. Every hook callback and
// hook thread catches what it raises and reports it here under a fixed
// context word, so a hook never dies of an error and the error is not lost.
namespace quorvel::hotkeys {

using Schreiber = std::function<void(std::string_view kontext, std::exception_ptr fehler)>;

// Makes `schreiber` the writer for the rest of the process; an empty one
// brings the default writer back. Called at start-up, before any hook runs.
void setze_protokoll(Schreiber schreiber);

// Hands the error to the current writer; whatever the writer raises is
// swallowed, so reporting never ends the reporting thread.
void _melde(std::string_view kontext, std::exception_ptr fehler) noexcept;

// The writer before start-up sets one: a line on standard error, then the
// reporting place's stack.
void _protokoll_vorgabe(std::string_view kontext, std::exception_ptr fehler) noexcept;

// The name of the error's type, which the program log keeps (never its text).
std::string fehler_art(std::exception_ptr fehler);

}  // namespace quorvel::hotkeys
