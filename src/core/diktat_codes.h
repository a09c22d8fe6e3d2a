#pragma once

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>

// The dictation end codes: every dictation ends delivered (D-000) or with a
// code of this table, and the code keeps its meaning for ever. Besides the
// table: the code sets that tell the rest of the program how to treat an end,
// the codes of an empty delivery and of a recognition error, and the ids of
// dictations. Qt-free, so measurement probes and the crash path can use it.
namespace quorvel::diktat_codes {

struct Code {
  std::string_view code;
  std::string_view kurz;       // lower-case short word for log lines
  std::string_view bedeutung;  // what happened, in German
};

// In code order; the error-code catalogue copies every row in this order.
extern const std::array<Code, 31> CODES;

inline constexpr std::string_view OK = "D-000";

// A take shorter than this, without voice and without live text, is a brief
// tap (D-100), not a failure.
inline constexpr double KURZ_TIPP_S = 0.6;

// The short word of `code`; "unbekannt" for a code the table lacks, so such
// a code stays visible in the log line.
std::string_view ergebnis(std::string_view code);

// The code of a dictation that ended without typed text, from the
// injector's reason word; an unknown or empty reason is D-305.
std::string_view leer_code(std::string_view grund);

// The user's sentence with the code tag "[code]" behind it, never the code
// alone: the text trimmed of white space; unchanged when it already holds the
// tag; else the text, one blank and the tag (an empty text gives the tag).
std::string mit_code(std::string_view text, std::string_view code);

// Whether the audio of this end goes into the rescue store (true for every
// code outside the set of ends that keep no audio, unknown codes included).
bool ton_sichern(std::string_view code);
// Whether rescued audio of this end may be recognised and typed again
// without a preview.
bool direkter_neuversuch(std::string_view code);
// Ends whose recognised text stays in the history although nothing was typed.
bool text_im_verlauf(std::string_view code);
// Ends the controller may leave unshown (they are logged all the same).
bool still(std::string_view code);

// The code of an error raised by speech recognition. Errors are told apart by
// their exact type (a subclass of a mapped type is not mapped): the engines
// register theirs; an operating-system error counts by its error number; a
// missing file is D-405. An error nobody knows is D-401 and is reported once
// through the reporter set with `setze_melder`. No error at all is D-401.
std::string_view code_fuer_ausnahme(std::exception_ptr fehler) noexcept;

// Maps errors of exactly the type `typ` to `code` (D-402 time-out, D-403
// service unreachable, D-404 memory, D-405 missing file).
void registriere_ausnahme(std::type_index typ, std::string_view code);

// The code registered for exactly the type of `fehler` (std::bad_alloc is
// D-404 from the start); empty for any other error. Reports nothing.
std::string_view registrierter_code(std::exception_ptr fehler) noexcept;

// The short report of an unknown recognition error: the collective code and
// the error. Reached at call time; its failures are swallowed.
using Melder = std::function<bool(std::string_view code, std::exception_ptr fehler)>;
void setze_melder(Melder melder);

// A new dictation id: the local time of day "%H%M%S", a hyphen and a
// process-wide running number of at least three digits ("142530-001").
std::string neue_kennung();

}  // namespace quorvel::diktat_codes
