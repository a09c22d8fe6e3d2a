#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The protection of the account client's small files for the current user:
// one call of the system's data protection, whether it exists here at all,
// and the reader of the three forms a protected file can lie in. Texts are
// byte strings. Nothing here logs, and no plain content goes into an error.
namespace quorvel::account::geraete_schutz {

// The form a file was found in, beside its opened content; the empty text:
// data present but unreadable.
inline constexpr const char* DPAPI_NEU = "neu";            // under the application entropy
inline constexpr const char* DPAPI_ALT = "alt";            // without entropy (earlier versions)
inline constexpr const char* DPAPI_KLARTEXT = "klartext";  // readable JSON, unprotected

// This system has no data protection at all. A refusal (an answer of none)
// is another outcome: something is broken, and treating it like this one
// would leave an account file open.
class KeinDpapi : public std::runtime_error {
 public:
  KeinDpapi() : std::runtime_error("no data protection on this system") {}
};

// The application's own entropy: only this program opens what it protects.
std::string_view _entropie();

// One protect (`encrypt`) or unprotect call for the current user, with
// `entropy` or, as only the older form needs, without one. None when the
// protection refuses; raises KeinDpapi when the system has none.
std::optional<std::string> _dpapi_ruf(std::string_view data, bool encrypt,
                                      std::optional<std::string_view> entropy);

// Whether the protection works here; probed once, then remembered for the
// process, a negative answer too.
bool dpapi_verfuegbar();

// The plain content of a file's bytes and its form: under the application
// entropy, then without one, then readable JSON (after leading ASCII
// white space a "{", the bytes given back unchanged); else none and the
// empty form. Never raises.
std::pair<std::optional<std::string>, std::string> _entschluessele(std::string_view roh);

// Protect: the blob under the application entropy, or none when nothing may
// be written (a refusal, or no protection here). Open: the content as
// _entschluessele gives it, or none.
std::optional<std::string> _dpapi(std::string_view data, bool encrypt);

// Test seam: forgets the remembered availability.
void _verfuegbarkeit_vergessen();

}  // namespace quorvel::account::geraete_schutz
