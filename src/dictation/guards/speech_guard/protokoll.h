#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The discard log hook: every stage that drops recognised text reports it
// through one injected line writer, by size only, never with the words.
namespace quorvel::speech_guard {

using Schreiber = std::function<void(const std::string& bereich, const std::string& zeile)>;

// Installs the writer; an empty function switches logging off.
void setze_protokoll(Schreiber schreiber);

// Passes the line to the writer under the area "geist". A writer that throws
// is ignored: a logging failure never costs the text or stops a stage.
void _melde(const std::string& zeile) noexcept;

// "<characters> Zeichen": the only form in which discarded text may be logged.
std::string _protokoll_laenge(std::u32string_view text);

// The writer the application installs: a line on the program log under the
// area tag, e.g. "[geist] Emoticon verworfen: 3 Zeichen".
Schreiber logging_schreiber();

}  // namespace quorvel::speech_guard
