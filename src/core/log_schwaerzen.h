#pragma once

#include "core/logging.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Keeps dictated text and secrets out of every log line, as a second guard
// behind the rule that no code logs them. A value behind a known key
// (`text=...`, `'transcript': '...'`, `token=...`) is replaced by a marker
// that tells only its length and word count; texts registered with merken()
// are masked wherever they stand. Where a text cannot be judged, more is
// masked, never less. Nothing here raises.
namespace quorvel::log_schwaerzen {

inline constexpr std::size_t MERK_MIN_ZEICHEN = 12;
inline constexpr std::size_t MERK_MAX_EINTRAEGE = 64;

// The redacted text; invalid UTF-8 comes back as U+FFFD. Applied to its own
// result it changes nothing. On any inner failure "[geschwaerzt: nicht pruefbar]".
std::string schwaerzen(std::string_view text) noexcept;

// Registers a dictated text (at least MERK_MIN_ZEICHEN characters without its
// outer white space) to be masked from now on; the newest MERK_MAX_EINTRAEGE stay.
void merken(std::string_view text) noexcept;
void vergessen() noexcept;
std::size_t gemerkt_anzahl();

// Redacts each record in place before the handler writes it, so every later
// handler sees the redacted record too. Never drops a record.
class SchwaerzFilter : public logging::Filter {
 public:
  bool filter(logging::Record& record) override;
};

// Puts one SchwaerzFilter on `handler` unless one is there already.
std::shared_ptr<logging::Handler> an_handler_haengen(std::shared_ptr<logging::Handler> handler) noexcept;

}  // namespace quorvel::log_schwaerzen
